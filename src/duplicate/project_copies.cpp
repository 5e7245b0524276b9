// The seven files copied into the new directory under their new names: the first of the copies.
#include "console/console.h"
#include "console/messages.h"
#include "duplicate/steps.h"
#include "platform/platform.h"

bool copyProjectFiles(DuplicationRun& run) {
  bool copiedAll = true;
  for (const CopyPair& pair : run.plan.copies) {
    // After an interruption nothing more is copied; the run is taken back.
    if (platform::interruption() != 0) return false;
    if (pair.source.empty()) {
      // The scan found no such file and said so; no path names it, so its kind is told.
      const bool startup = &pair == &run.plan.copies[kStartupCopy];
      printWarning({ownText(kCopySkipped), ownText(": "),
                    ownText(startup ? kStartupFile : kMainCFile), ownText("\r\n")});
      continue;
    }
    bool sourceExists = true;
    bool missing = false;
    Status copied = platform::success();
    if (run.dryRun) {
      copied = pathExists(pair.source, &sourceExists);
      missing = copied.ok && !sourceExists;
    } else {
      // Noted before the copy: one that fails half-way may leave its destination.
      run.made.push_back({pair.destination, false});
      copied = copyFile(pair.source, pair.destination);
      // The copy's own open tells a missing source: only a copy that failed at its source looks
      // the path up, to tell a missing file from one that is there and cannot be read.
      if (!copied.ok && copied.call == platform::Call::copyFrom &&
          pathExists(pair.source, &sourceExists).ok && !sourceExists) {
        missing = true;
        run.made.pop_back();
      }
    }
    if (missing) {
      printWarning({ownText(kCopySkipped), ownText(": "), fileText(pair.source), ownText("\r\n")});
      continue;
    }
    if (copied.ok && run.dryRun) {
      run.made.push_back({pair.destination, false});
      tellUndoneCopy(pair);
    }
    if (!copied.ok) {
      if (platform::interruption() == 0) printFailure(kCannotCopy, copied);
      copiedAll = false;
    }
  }
  return copiedAll;
}
