// A file the run reads, read whole, or the failure told.
#pragma once

#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"

// Reads `path` whole into `bytes` (readWholeFile). A file that cannot be opened or read is
// reported with its path and the reason; one that another program holds for longer than
// retryWhileHeld waits is told as held (reportFailure).
inline bool readFileOrTell(const Text& path, FileBytes& bytes) {
  Status read = readWholeFile(path, bytes);
  if (!read.ok) reportFailure(read.call == platform::Call::open ? kCannotOpen : kCannotRead, read);
  return read.ok;
}
