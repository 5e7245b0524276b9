// How the fault tests count their runs against the promises and report them: each run that broke
// one fails the test with its description and the promises broken, and the outcomes of the runs
// that kept them all are printed. Header-only, over GoogleTest.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace faults {

struct Tally {
  std::size_t runs = 0;
  std::size_t kept = 0;                         // the runs that kept every promise
  std::map<std::string, std::size_t> outcomes;  // of those, by outcome
};

// Counts a run whose checks gave `broken` and `outcome`; a run that broke a promise fails the
// test, named by `describe()`.
inline void count(Tally& tally, const std::vector<std::string>& broken, const std::string& outcome,
                  const std::function<std::string()>& describe) {
  ++tally.runs;
  if (broken.empty()) {
    ++tally.kept;
    ++tally.outcomes[outcome];
    return;
  }
  std::string report = describe() + " broke:";
  for (const std::string& sentence : broken) report += "\n  " + sentence;
  ADD_FAILURE() << report;
}

// The outcomes of the runs that duplicate: "N completed, N failed and said so, N refused an
// answer".
inline std::string outcomesOf(const Tally& tally) {
  auto of = [&](const char* outcome) {
    const auto found = tally.outcomes.find(outcome);
    return std::to_string(found == tally.outcomes.end() ? 0 : found->second);
  };
  return of("completed") + " completed, " + of("failed") + " failed and said so, " + of("refused") +
         " refused an answer";
}

// Prints how many runs kept every promise, under `label`, and expects all of them to.
inline void expectAllKept(const Tally& tally, std::string_view label) {
  std::cout << label << ": " << tally.kept << " of " << tally.runs << " runs kept every promise\n";
  EXPECT_EQ(tally.kept, tally.runs);
}

}  // namespace faults
