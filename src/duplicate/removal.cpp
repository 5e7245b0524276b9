// Taking back what a run made when it cannot finish, so that a rerun with the same name works.
#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/steps.h"
#include "platform/platform.h"

void removeMadePaths(const DuplicationRun& run, MadePaths& made) {
  // What a dry run noted as made was never there.
  if (run.dryRun) {
    made.clear();
    return;
  }
  if (made.empty()) return;
  bool removedAll = true;
  // The last made first: the files, then the directory that holds them.
  for (auto path = made.rbegin(); path != made.rend(); ++path) {
    Status removed =
        path->directory ? platform::removeDirectory(path->path) : platform::deleteFile(path->path);
    // A file noted before a step that failed ahead of making it was never there.
    bool there = true;
    if (removed.ok || (pathExists(path->path, &there).ok && !there)) continue;
    printFailure(kCannotDelete, removed);
    removedAll = false;
  }
  made.clear();
  if (removedAll) printLine(kNewProjectRemoved);
}
