// The run's steps as tests and benchmarks take them one at a time, in the run's order.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "duplicate/duplicate.h"
#include "duplicate/steps.h"

namespace steps_testing {

// Plans the destination and makes the new directory (appended to `made`) once the checks that
// the copies of `copies` leave pass; false when a step refused or failed.
inline bool makeDestination(DuplicationRun& run, MadePaths& made, const CopyLookUps& copies = {}) {
  planDestination(run);
  const std::optional<Text> workspaceFile = resolveWorkspaceFile(run);
  return workspaceFile && checkBeforeMaking(run, copies, *workspaceFile) == CheckEnd::passed &&
         makeNewDirectory(run, made);
}

// Registers the new project in the file that the workspace path names, as the run does.
inline Registration registerProject(const DuplicationRun& run, const RewrittenProject& rewritten) {
  const std::optional<Text> workspaceFile = resolveWorkspaceFile(run);
  if (!workspaceFile) return {};
  return ::registerProject(run, rewritten, *workspaceFile);
}

// Looks up and copies the named files of the project file `project`, appending what it makes to
// `made` and giving those the review takes in `namedFiles`.
inline bool copyNamedFiles(const DuplicationRun& run, std::string_view project, MadePaths& made,
                           std::vector<CopyPair>& namedFiles) {
  const CopyLookUps copies = lookUpCopies(run, project);
  namedFiles = copies.namedFiles;
  return ::copyNamedFiles(run, copies, made);
}

// Copies the seven files, looked up now, appending them to `made`.
inline bool copyProjectFiles(const DuplicationRun& run, MadePaths& made) {
  return ::copyProjectFiles(run, lookUpCopies(run, {}), made);
}

}  // namespace steps_testing
