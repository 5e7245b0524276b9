// The run's steps as tests and benchmarks take them one at a time, in the run's order.
#pragma once

#include <string_view>
#include <vector>

#include "duplicate/duplicate.h"
#include "duplicate/steps.h"

namespace steps_testing {

// Plans the destination and makes the new directory once the checks that the copies of
// `copies` leave pass; false when a step refused or failed.
inline bool makeDestination(DuplicationRun& run, const CopyLookUps& copies = {}) {
  planDestination(run);
  return checkBeforeMaking(run, copies) == CheckEnd::passed && makeNewDirectory(run);
}

// Looks up and copies the named files of the project file `project`, giving those the review
// takes in `namedFiles`.
inline bool copyNamedFiles(DuplicationRun& run, std::string_view project,
                           std::vector<CopyPair>& namedFiles) {
  const CopyLookUps copies = lookUpCopies(run, project);
  namedFiles = copies.namedFiles;
  return ::copyNamedFiles(run, copies);
}

// Copies the seven files, looked up now.
inline bool copyProjectFiles(DuplicationRun& run) {
  return ::copyProjectFiles(run, lookUpCopies(run, {}));
}

}  // namespace steps_testing
