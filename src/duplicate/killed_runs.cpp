// What a run that was interrupted, killed or cut off by a power loss can leave, and what keeps it
// from leaving more: the marker of an unfinished copy, the sync of the directories a run made,
// and the clearing of another run's leftovers under the workspace lock.
#include <string>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/paths.h"
#include "duplicate/steps.h"
#include "platform/platform.h"
#include "textfile/temporary_file.h"

namespace {

// Removes `path` and all it holds. A link is removed, never followed: a file's link and a
// POSIX link to a directory go as files do, and a Windows link to a directory (a junction)
// as an empty directory does; only a real directory is listed and emptied.
Status removeTree(const Text& path) {
  bool there = true;
  Status deleted = platform::deleteFile(path);
  if (deleted.ok || (pathExists(path, &there).ok && !there)) return platform::success();
  if (platform::removeDirectory(path).ok) return platform::success();
  // A file that cannot go is told with its own reason.
  platform::PathKind kind = platform::PathKind::nothing;
  if (!platform::lookUpPath(path, &kind).ok || kind != platform::PathKind::directory) {
    return deleted;
  }
  std::vector<Text> names;
  if (Status listed = platform::listDirectory(path,
                                              [&](std::string_view name) {
                                                names.emplace_back(name);
                                                return true;
                                              });
      !listed.ok) {
    return listed;
  }
  for (const Text& name : names) {
    // On Windows a short name lists an entry once more; it is gone by then.
    if (Status removed = removeTree(pathInDirectory(path, name)); !removed.ok) return removed;
  }
  return platform::removeDirectory(path);
}

}  // namespace

Text unfinishedMarkerIn(std::string_view directory) {
  return pathInDirectory(directory, kUnfinishedMarker);
}

bool clearKilledRunLeftovers(const DuplicationRun& run) {
  const Text directory = workspaceDirectoryOf(run.workspacePath);
  const Text newDir = joinText(directory, run.newName);
  // A dry run removes nothing; it tells the directory that the real run says it removed.
  if (run.dryRun) {
    bool marked = false;
    if (pathExists(unfinishedMarkerIn(newDir), &marked).ok && marked) {
      tellUndone(kDryRunRemoveLeftover, newDir);
    }
    return true;
  }
  // A killed run's temporary files (whole or partial copies of the workspace) and folders (a new
  // directory before it got its name). A directory that cannot be listed is left as it is; the
  // run finds out soon enough whether it can work there.
  std::vector<Text> temporaries;
  (void)platform::listDirectory(directory.empty() ? Text(".") : directory,
                                [&](std::string_view name) {
                                  if (isTemporaryName(name)) {
                                    temporaries.push_back(joinText(directory, name));
                                  }
                                  return true;
                                });
  for (const Text& temporary : temporaries) {
    if (Status removed = removeTree(temporary); !removed.ok) {
      printFailure(kCannotDelete, removed);
      return false;
    }
  }

  bool marked = false;
  if (!pathExists(unfinishedMarkerIn(newDir), &marked).ok || !marked) return true;
  if (Status removed = removeTree(newDir); !removed.ok) {
    printFailure(kCannotDelete, removed);
    return false;
  }
  printWarning({ownText(kUnfinishedCopyRemoved), ownText(": "), fileText(newDir), ownText("\r\n")});
  return true;
}

bool syncNewProject(const DuplicationRun& run) {
  // A dry run made none.
  if (run.dryRun) return true;
  // One sync of the file system, where the system has one, makes the copies durable too.
  if (platform::kSyncsWholeFileSystems) {
    if (Status synced = platform::syncDirectory(run.plan.newDir, platform::Sync::fileSystem);
        !synced.ok) {
      printFailure(kCannotWrite, synced);
      return false;
    }
    return true;
  }
  for (auto made = run.made.rbegin(); made != run.made.rend(); ++made) {
    if (!made->directory) continue;
    if (Status synced = platform::syncDirectory(made->path); !synced.ok) {
      printFailure(kCannotWrite, synced);
      return false;
    }
  }
  return true;
}
