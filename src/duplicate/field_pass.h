// The shape every reading pass of the run shares: the file in slot 1, read field by field into
// run.currentField until its end.
#pragma once

#include "console/messages.h"
#include "duplicate/duplicate.h"

inline constexpr FileSlot kPassSlot = 1;

// Opens `path` for reading in the pass slot; a failure is reported with the path and reason.
inline bool openPass(const Text& path) {
  Status opened = openFile(path, OpenMode::read, kPassSlot);
  if (!opened.ok) reportFailure(kCannotOpen, path, opened);
  return opened.ok;
}

// Reads the file open in the pass slot to its end and closes the slot. After every read, field
// or not (the bytes it consumed are in run.fieldRead), `take(outcome)` runs; it returns false
// to end the pass as failed, having reported why. A read that fails is reported with `path`.
template <typename TakeRead>
bool readEachField(DuplicationRun& run, const Text& path, TakeRead take) {
  bool ok = true;
  do {
    ReadOutcome outcome = readField(kPassSlot, run.currentField, &run.fieldRead);
    if (outcome == ReadOutcome::failed) {
      reportFailure(kCannotRead, path, platform::failure(run.fieldRead.reason));
      ok = false;
    } else {
      ok = take(outcome);
    }
  } while (ok && !atEnd(kPassSlot));
  (void)closeFile(kPassSlot);
  return ok;
}

// As readEachField, for a pass that looks at fields only.
template <typename TakeField>
bool readEachFieldOnly(DuplicationRun& run, const Text& path, TakeField take) {
  return readEachField(run, path, [&](ReadOutcome outcome) {
    if (outcome == ReadOutcome::field) take();
    return true;
  });
}
