// The slots the run's steps use, and the shape every reading pass of the run shares: a file read
// field by field into run.currentField until its end.
#pragma once

#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"

// The file a reading pass reads.
inline constexpr FileSlot kReadSlot = 1;
// The file a pass writes: the new project file, then the workspace file's new version.
inline constexpr FileSlot kWriteSlot = 2;
// The workspace file's backup, written beside its new version.
inline constexpr FileSlot kBackupSlot = 3;

// Reads `path` in the read slot to its end. After every read (the bytes it consumed besides the
// field are in run.fieldRead) `take(outcome)` runs; it returns false to end the pass as failed,
// having reported why. A file that cannot be opened or read is reported with its path and the
// reason; one that another program holds for longer than retryWhileHeld waits is told as held
// (printHeldElsewhere). The slot is closed at the end.
template <typename TakeRead>
bool readPass(DuplicationRun& run, const Text& path, TakeRead take) {
  bool taken = true;
  Status read = readEachField(path, kReadSlot, run.currentField, run.fieldRead,
                              [&](const FieldRead& account) {
                                taken = take(account.outcome);
                                return taken;
                              });
  if (!read.ok) reportFailure(read.call == platform::Call::open ? kCannotOpen : kCannotRead, read);
  return read.ok && taken;
}

// As readPass, for a pass that looks at fields only.
template <typename TakeField>
bool readFieldsOf(DuplicationRun& run, const Text& path, TakeField take) {
  return readPass(run, path, [&](ReadOutcome outcome) {
    if (outcome == ReadOutcome::field) take();
    return true;
  });
}
