// The seven files copied into the new directory under their new names: the first of the copies.
#include "console/console.h"
#include "console/messages.h"
#include "duplicate/steps.h"
#include "platform/platform.h"

bool copyProjectFiles(const DuplicationRun& run, const CopyLookUps& copies, MadePaths& made) {
  bool copiedAll = true;
  for (std::size_t copy = 0; copy < kCopyPairs; ++copy) {
    // After an interruption nothing more is copied; the run is taken back.
    if (platform::interruption() != 0) return false;
    const CopyPair& pair = run.plan.copies[copy];
    Status copied = copies.sourceLookUps[copy];
    if (pair.source.empty() || (copied.ok && !copies.sourceThere[copy])) {
      // A file the scan did not find, which it said, has no path: its kind is told.
      const platform::ConsolePiece skipped =
          pair.source.empty() ? ownText(copy == kStartupCopy ? kStartupFile : kMainCFile)
                              : fileText(pair.source);
      printWarning({ownText(kCopySkipped), ownText(": "), skipped, ownText("\r\n")});
      continue;
    }
    if (copied.ok) {
      // Noted before the copy: one that fails half-way may leave its destination.
      made.push_back({pair.destination, false});
      if (run.dryRun) {
        tellUndoneCopy(pair);
      } else {
        copied = copyFile(pair.source, pair.destination);
      }
    }
    if (!copied.ok) {
      if (platform::interruption() == 0) printFailure(kCannotCopy, copied);
      copiedAll = false;
    }
  }
  return copiedAll;
}
