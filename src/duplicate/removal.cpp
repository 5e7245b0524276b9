// Taking back what a run made when it cannot finish, so that a rerun with the same name works.
#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/steps.h"
#include "platform/platform.h"

void removeMadePaths(DuplicationRun& run) {
  // What a dry run noted as made was never there.
  if (run.dryRun) {
    run.made.clear();
    return;
  }
  // A workspace that names the new project keeps it: removing it would leave the name dangling.
  if (run.made.empty() || run.registered) return;
  bool removedAll = true;
  // The last made first: the files, then the directory that holds them.
  for (auto made = run.made.rbegin(); made != run.made.rend(); ++made) {
    Status removed =
        made->directory ? platform::removeDirectory(made->path) : platform::deleteFile(made->path);
    // A file noted before a step that failed ahead of making it was never there.
    bool there = true;
    if (!removed.ok && pathExists(made->path, &there).ok && !there) continue;
    if (!removed.ok) {
      printFailure(kCannotDelete, removed);
      removedAll = false;
    }
  }
  run.made.clear();
  if (removedAll) printLine(kNewProjectRemoved);
}
