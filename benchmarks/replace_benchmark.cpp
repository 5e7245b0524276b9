// Cost of the whole-path replacements on typical project file fields: a field that does not hold
// the search text, one that is rewritten and echoed, one that holds the replacement already, the
// five path pairs of the rewrite applied to a mix of fields, and a self-similar directory
// searched in lines that nearly hold it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_support.h"
#include "text/whole_paths.h"

namespace {

const std::string kDir = "/tmp/projdup-compare.Xk3u9Q/ws/big";
const std::string kNewDir = "/tmp/projdup-compare.Xk3u9Q/ws/big2";

enum class Case { absent, replaced, standing };

std::string fieldFor(Case which) {
  switch (which) {
    case Case::absent:
      return "-Ocpu=2600a:24 -nologo -debug -listfile=\"$(CONFIGDIR)/$(FILELEAF).lst\"";
    case Case::replaced:
      return bench::fillerLine(0, kDir);
    case Case::standing:
      break;
  }
  return bench::fillerLine(0, kNewDir);
}

// The same field, restored before every call, replaced with the directory pair.
void replaceWholePathField(benchmark::State& state, Case which) {
  bench::discardConsole();
  const std::string original = fieldFor(which);
  const PathRule rule = pathRule(kDir, kNewDir, PathEnd::edgeOrSeparator);
  Text line;
  for (auto _ : state) {
    line.assign(original);
    replaceWholePaths(line, rule, Occurrences::every);
    benchmark::DoNotOptimize(line.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(original.size()));
}

// The rewrite's path pairs in their order (project file, session file, startup file, main C
// file, directory) over the header lines and the filler lines of a generated project file.
void pathPairs(benchmark::State& state) {
  bench::discardConsole();
  auto in = [](const std::string& dir, const char* name) { return dir + "/" + name; };
  const std::string pairs[5][2] = {
      {in(kDir, "big.hwp"), in(kNewDir, "big2.hwp")},
      {in(kDir, "defaultsession.hsf"), in(kNewDir, "defaultsession.hsf")},
      {in(kDir, "bigstart.src"), in(kNewDir, "big2start.src")},
      {in(kDir, "big.c"), in(kNewDir, "big2.c")},
      {kDir, kNewDir},
  };
  std::vector<std::string> fields = {
      "[PROJECT_DETAILS]",
      "\"big\" \"" + kDir + "\" \"" + pairs[0][0] + "\" \"H8S/2600 Advanced, big endian\"",
      "[FILES]",
      "\"" + pairs[2][0] + "\" \"Assembly source\"",
      "\"" + pairs[3][0] + "\" \"C source\"",
      "\"" + pairs[1][0] + "\"",
  };
  for (std::size_t index = 0; index < 1000; ++index) {
    fields.push_back(bench::fillerLine(index, kDir));
  }
  std::int64_t bytes = 0;
  for (const std::string& field : fields) bytes += static_cast<std::int64_t>(field.size());
  std::vector<PathRule> rules;
  for (const auto& pair : pairs) {
    rules.push_back(
        pathRule(pair[0], pair[1], rules.size() == 4 ? PathEnd::edgeOrSeparator : PathEnd::edge));
  }
  Text line;
  for (auto _ : state) {
    for (const std::string& field : fields) {
      line.assign(field);
      for (const PathRule& rule : rules) replaceWholePaths(line, rule, Occurrences::every);
      benchmark::DoNotOptimize(line.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["fields"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(fields.size()),
      benchmark::Counter::kIsRate);
}

// A directory of `size` bytes made of "/a" pairs with one "/b" in its middle.
std::string selfSimilarDirectory(std::size_t size) {
  std::string directory;
  for (std::size_t pair = 0; pair < size / 2; ++pair) directory += pair == size / 4 ? "/b" : "/a";
  return directory;
}

// A 64 KiB line of "/a" pairs searched for the self-similar directory of range(0) bytes: every
// other start holds the directory's first and last bytes and much of it, but never all.
void selfSimilarSearch(benchmark::State& state) {
  bench::discardConsole();
  const std::string directory = selfSimilarDirectory(static_cast<std::size_t>(state.range(0)));
  std::string original;
  while (original.size() < 64 * 1024) original += "/a";
  const PathRule rule = pathRule(directory, "/c", PathEnd::edgeOrSeparator);
  Text line;
  for (auto _ : state) {
    line.assign(original);
    replaceWholePaths(line, rule, Occurrences::every);
    benchmark::DoNotOptimize(line.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(original.size()));
}

BENCHMARK_CAPTURE(replaceWholePathField, absent, Case::absent);
BENCHMARK_CAPTURE(replaceWholePathField, replaced, Case::replaced);
BENCHMARK_CAPTURE(replaceWholePathField, standing, Case::standing);
BENCHMARK(pathPairs)->Unit(benchmark::kMicrosecond);
BENCHMARK(selfSimilarSearch)->Arg(16)->Arg(16 * 1024)->Unit(benchmark::kMicrosecond);

}  // namespace
