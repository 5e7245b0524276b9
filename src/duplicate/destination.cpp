// The new project's paths, the checks made before anything is created, and the new
// directory made with its unfinished marker.
#include <initializer_list>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/messages.h"
#include "duplicate/paths.h"
#include "duplicate/steps.h"
#include "platform/platform.h"
#include "textfile/temporary_file.h"

namespace {

// True when `path` (a directory's, with `directory`) is within the system's limits; otherwise
// refused, with the path: nothing is made, and a shorter name or folder would do.
bool fitsLimits(const Text& path, bool directory) {
  if (platform::withinLimits(path,
                             directory ? platform::Limit::directory : platform::Limit::file)) {
    return true;
  }
  printRefusal(kPathTooLong, path);
  return false;
}

// True when every path that the run makes is within the system's limits, refused otherwise.
bool everyPathFits(const DuplicationRun& run, const CopyLookUps& copies, const Text& workspace,
                   const Text& backup) {
  const FilePlan& plan = run.plan;
  // The new directory is made under a temporary name first (see makeNewDirectory).
  const Text staging = temporaryPathFor(plan.newDir);
  for (const Text& folder : {plan.newDir, staging}) {
    if (!fitsLimits(folder, true)) return false;
  }
  for (const Text& file :
       {unfinishedMarkerIn(staging), plan.newProjectFile, unfinishedMarkerIn(plan.newDir), backup,
        temporaryPathFor(workspace), temporaryPathFor(backup)}) {
    if (!fitsLimits(file, false)) return false;
  }
  for (const CopyPair& pair : plan.copies) {
    if (!fitsLimits(pair.destination, false)) return false;
  }
  for (const NamedFileStep& step : copies.namedSteps) {
    if (step.kind != NamedFileStep::Kind::copy) continue;
    const Text& destination = step.pair.destination;
    if (!forEachFolderBelow(destination, plan.newDir,
                            [](const Text& folder) { return fitsLimits(folder, true); }) ||
        !fitsLimits(destination, false)) {
      return false;
    }
  }
  return true;
}

// The checks that end the run in a failure, made before anything is created, so that what the
// system can tell now does not end the run half-way.
bool backupCanBeWritten(const Text& workspace, const Text& backup) {
  const Text workspaceDirectory = directoryOf(workspace);
  const Text backupDirectory = directoryOf(backup);
  bool backupExists = false;
  if (!passes(kCannotReplace, pathExists(backup, &backupExists))) return false;
  if (backupExists && !passes(kCannotReplace, platform::checkReplaceable(backup))) return false;
  // Each directory that gets a temporary file must take a new file now.
  if (!passes(kCannotWrite, checkDirectoryTakesFiles(workspaceDirectory))) return false;
  return backupDirectory == workspaceDirectory ||
         passes(kCannotWrite, checkDirectoryTakesFiles(backupDirectory));
}

}  // namespace

CheckEnd checkWorkspaceReplaceable(const Text& workspace) {
  // A program that holds the workspace file may let it go in a moment, as at every open of it.
  const Status replaceable = retryWhileHeld([&] { return platform::checkReplaceable(workspace); });
  if (replaceable.ok) return CheckEnd::passed;
  if (replaceable.readOnly) {
    printRefusal(kWorkspaceReadOnly, workspace);
    return CheckEnd::refused;
  }
  reportFailure(kCannotReplace, replaceable);
  return CheckEnd::failed;
}

void planDestination(DuplicationRun& run) {
  const ProjectEntry& project = selectedProject(run);
  const Text& n = run.newName;
  FilePlan& plan = run.plan;
  plan.workspaceDir = directoryOf(run.workspacePath);
  plan.newDir = joinText(plan.workspaceDir, n);
  plan.newProjectFile = pathInDirectory(plan.newDir, joinText(n, ".hwp"));
  // A file of the old project's directory and its copy's name in the new one.
  auto fromOldDirectory = [&](std::string_view file, std::string_view copy) {
    return CopyPair{pathInDirectory(project.directory, file), pathInDirectory(plan.newDir, copy)};
  };
  plan.copies = {{
      fromOldDirectory("defaultsession.hsf", "defaultsession.hsf"),
      fromOldDirectory(joinText(project.name, ".tps"), joinText(n, ".tps")),
      fromOldDirectory(joinText(project.name, ".nav"), joinText(n, ".nav")),
      {plan.sourceSrc, pathInDirectory(plan.newDir, joinText(n, "start.src"))},
      {plan.sourceC, pathInDirectory(plan.newDir, joinText(n, ".c"))},
      fromOldDirectory("types_beep.c", "types_beep.c"),
      fromOldDirectory("types_beep.h", "types_beep.h"),
  }};
}

CheckEnd checkBeforeMaking(const DuplicationRun& run, const CopyLookUps& copies,
                           const Text& workspace) {
  const Text backup = joinText(run.workspacePath, ".bak");
  if (!everyPathFits(run, copies, workspace, backup)) return CheckEnd::refused;
  return backupCanBeWritten(workspace, backup) ? CheckEnd::passed : CheckEnd::failed;
}

bool makeNewDirectory(const DuplicationRun& run, MadePaths& made) {
  const Text& newDir = run.plan.newDir;
  // A dry run tells the new directory, and notes it with its marker as made, as the real run has
  // them by now.
  if (run.dryRun) {
    printAbout(kDryRunMakeDirectory, newDir);
    made.push_back({newDir, true});
    made.push_back({unfinishedMarkerIn(newDir), false});
    return true;
  }
  // Both are made under a temporary name that is then renamed to the new directory once the
  // marker is on the disk (flushed, its folder synced), so that the new directory is never there
  // without the marker, whenever the run is killed or the power fails; what a killed run leaves
  // under the temporary name is cleared by the next run as its temporary files are.
  const Text staging = temporaryPathFor(newDir, platform::uniqueNumber());
  if (!passes(kCannotMakeDirectory, platform::makeDirectory(staging))) return false;
  const std::size_t directoryEntry = made.size();
  made.push_back({staging, true});
  const Text marker = unfinishedMarkerIn(staging);
  made.push_back({marker, false});
  FileWriter file;
  if (!passes(kCannotWrite, platform::openFile(marker, platform::FileMode::createNew, file.file)) ||
      !passes(kCannotWrite, file.close(true)) ||
      !passes(kCannotWrite, platform::syncDirectory(staging)) ||
      !passes(kCannotMakeDirectory,
              platform::rename(staging, newDir, platform::Existing::refused))) {
    return false;
  }
  // The rename took both to the new directory's name.
  made[directoryEntry].path = newDir;
  made[directoryEntry + 1].path = unfinishedMarkerIn(newDir);
  return true;
}
