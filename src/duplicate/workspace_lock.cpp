// The lock that keeps two runs from registering their projects in one workspace at once.
#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/paths.h"
#include "duplicate/steps.h"
#include "platform/platform.h"

bool lockWorkspace(const DuplicationRun& run, platform::FileHandle& lock) {
  const Text directory = directoryOf(run.workspacePath);
  const Status locked =
      retryWhileHeld([&] { return platform::openFile(directory, platform::FileMode::lock, lock); });
  if (locked.ok) return true;
  const bool busy = locked.heldElsewhere;
  // A wait that the user interrupted tells nothing: the run is taken back.
  if (busy && platform::interruption() != 0) return false;
  printFailure(busy ? kWorkspaceInUse : kCannotOpen, locked);
  return false;
}
