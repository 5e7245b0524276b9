// The new project's paths, the checks made before anything is created, and the new
// directory made with its unfinished marker.
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/messages.h"
#include "duplicate/paths.h"
#include "duplicate/steps.h"
#include "platform/platform.h"
#include "textfile/temporary_file.h"

namespace {

// Fails, reported, when `status` did.
bool passes(std::string_view what, const Status& status) {
  if (!status.ok) printFailure(what, status);
  return status.ok;
}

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
  if (!fitsLimits(plan.newDir, true) || !fitsLimits(staging, true) ||
      !fitsLimits(unfinishedMarkerIn(staging), false) || !fitsLimits(plan.newProjectFile, false) ||
      !fitsLimits(unfinishedMarkerIn(plan.newDir), false) || !fitsLimits(backup, false) ||
      !fitsLimits(temporaryPathFor(workspace), false) ||
      !fitsLimits(temporaryPathFor(backup), false)) {
    return false;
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
  const Text workspaceDirectory = workspaceDirectoryOf(workspace);
  const Text backupDirectory = workspaceDirectoryOf(backup);
  bool backupExists = false;
  if (!passes(kCannotReplace, pathExists(backup, &backupExists))) return false;
  if (backupExists && !passes(kCannotReplace, platform::checkReplaceable(backup))) return false;
  // Each directory that gets a temporary file must take a new file now.
  if (!passes(kCannotWrite, checkDirectoryTakesFiles(workspaceDirectory))) return false;
  return backupDirectory == workspaceDirectory ||
         passes(kCannotWrite, checkDirectoryTakesFiles(backupDirectory));
}

// Makes the new directory with its unfinished marker inside. Both are made under a temporary
// name that is then renamed to the new directory once the marker is on the disk (flushed, its
// folder synced), so that the new directory is never there without the marker, whenever the run
// is killed or the power fails; what a killed run leaves under the temporary name is cleared by
// the next run as its temporary files are.
bool makeDirectoryWithMarker(const DuplicationRun& run, MadePaths& made) {
  const Text& newDir = run.plan.newDir;
  const Text staging = temporaryPathFor(newDir, platform::uniqueNumber());
  if (Status created = platform::makeDirectory(staging); !created.ok) {
    printFailure(kCannotMakeDirectory, created);
    return false;
  }
  const std::size_t directoryEntry = made.size();
  made.push_back({staging, true});
  const Text marker = unfinishedMarkerIn(staging);
  made.push_back({marker, false});
  platform::FileHandle file;
  if (Status marked = platform::openFile(marker, platform::FileMode::createNew, file); !marked.ok) {
    printFailure(kCannotWrite, marked);
    return false;
  }
  Status flushed = platform::flushFile(file);
  Status closed = platform::closeFile(file);
  if (!flushed.ok || !closed.ok) {
    printFailure(kCannotWrite, flushed.ok ? closed : flushed);
    return false;
  }
  if (Status synced = platform::syncDirectory(staging); !synced.ok) {
    printFailure(kCannotWrite, synced);
    return false;
  }
  if (Status renamed = platform::rename(staging, newDir, platform::Existing::refused);
      !renamed.ok) {
    printFailure(kCannotMakeDirectory, renamed);
    return false;
  }
  // The rename took both to the new directory's name.
  made[directoryEntry].path = newDir;
  made[directoryEntry + 1].path = unfinishedMarkerIn(newDir);
  return true;
}

// A dry run tells the new directory, and notes it with its marker as made, as the real run has
// them by now.
void planNewDirectory(const DuplicationRun& run, MadePaths& made) {
  const Text& newDir = run.plan.newDir;
  tellUndone(kDryRunMakeDirectory, newDir);
  made.push_back({newDir, true});
  made.push_back({unfinishedMarkerIn(newDir), false});
}

}  // namespace

CheckEnd checkWorkspaceReplaceable(const DuplicationRun& run) {
  Text workspace;
  if (!passes(kCannotOpen, resolvePath(run.workspacePath, &workspace))) {
    return CheckEnd::failed;
  }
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
  plan.workspaceDir = workspaceDirectoryOf(run.workspacePath);
  plan.newDir = joinText(plan.workspaceDir, n);
  plan.newProjectFile = pathInDirectory(plan.newDir, joinText(n, ".hwp"));
  plan.copies = {{
      {pathInDirectory(project.directory, "defaultsession.hsf"),
       pathInDirectory(plan.newDir, "defaultsession.hsf")},
      {pathInDirectory(project.directory, joinText(project.name, ".tps")),
       pathInDirectory(plan.newDir, joinText(n, ".tps"))},
      {pathInDirectory(project.directory, joinText(project.name, ".nav")),
       pathInDirectory(plan.newDir, joinText(n, ".nav"))},
      {plan.sourceSrc, pathInDirectory(plan.newDir, joinText(n, "start.src"))},
      {plan.sourceC, pathInDirectory(plan.newDir, joinText(n, ".c"))},
      {pathInDirectory(project.directory, "types_beep.c"),
       pathInDirectory(plan.newDir, "types_beep.c")},
      {pathInDirectory(project.directory, "types_beep.h"),
       pathInDirectory(plan.newDir, "types_beep.h")},
  }};
}

CheckEnd checkBeforeMaking(const DuplicationRun& run, const CopyLookUps& copies) {
  Text workspace;
  if (!passes(kCannotOpen, resolvePath(run.workspacePath, &workspace))) return CheckEnd::failed;
  const Text backup = joinText(run.workspacePath, ".bak");
  if (!everyPathFits(run, copies, workspace, backup)) return CheckEnd::refused;
  return backupCanBeWritten(workspace, backup) ? CheckEnd::passed : CheckEnd::failed;
}

bool makeNewDirectory(const DuplicationRun& run, MadePaths& made) {
  if (run.dryRun) {
    planNewDirectory(run, made);
    return true;
  }
  return makeDirectoryWithMarker(run, made);
}
