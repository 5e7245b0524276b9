// The lock that keeps two runs from registering their projects in one workspace at once.
#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/paths.h"
#include "duplicate/steps.h"
#include "platform/platform.h"

namespace {

// Another run holds the lock for well under a second; a few seconds cover a slow disk.
constexpr int kLockAttempts = 50;
constexpr std::uint32_t kLockPauseMilliseconds = 100;

}  // namespace

bool lockWorkspace(const DuplicationRun& run, platform::FileHandle& lock) {
  const Text directory = workspaceDirectoryOf(run.workspacePath);
  for (int attempt = 1;; ++attempt) {
    bool busy = false;
    Status locked = platform::tryLockDirectory(directory, lock, &busy);
    if (locked.ok) return true;
    if (!busy || attempt == kLockAttempts) {
      printFailure(busy ? kWorkspaceInUse : kCannotOpen, locked);
      return false;
    }
    platform::sleepMilliseconds(kLockPauseMilliseconds);
    if (platform::interruption() != 0) return false;
  }
}
