#include "textfile/file_operations.h"

#include <utility>

using platform::Call;
using platform::FileHandle;
using platform::FileInfo;
using platform::FileMode;
using platform::Status;

namespace {

// The bytes a copy moves at a time: between two of them it looks for an interruption.
constexpr std::size_t kCopyBlock = 1 << 18;

// `status` as a failure of `call`, its file and reason kept.
Status as(Call call, Status status) {
  status.call = call;
  return status;
}

// Copies what is left of `input` to `copy` block by block, inside the system where it can,
// through one buffer for the whole run where it cannot, until `size` bytes are copied (until the
// end of the input when `size` is 0), stopping at an interruption.
Status copyBlocks(FileHandle& input, FileHandle& copy, std::uint64_t size) {
  static char* const buffer = new char[kCopyBlock];
  // An empty file is read once all the same: some file systems tell no size for files that have
  // bytes, and they give nothing to a copy inside the system either.
  bool inSystem = size != 0;
  std::uint64_t copied = 0;
  while (size == 0 || copied < size) {
    // Never shown: the run tells nothing of a copy that the user stopped.
    if (platform::interruption() != 0)
      return Status::failure(Call::copyTo, copy.path(), "interrupted");
    std::size_t count = 0;
    if (inSystem) {
      if (Status moved = platform::copyRange(input, copy, kCopyBlock, &count); !moved.ok) {
        return moved;
      }
      if (count > 0) {
        copied += count;
        continue;
      }
      // Nothing more inside the system: the end of the input, or a way the system refuses.
      if (copied > 0) return Status::success();
      inSystem = false;
    }
    if (Status read = platform::readFile(input, buffer, kCopyBlock, &count); !read.ok) {
      return as(Call::copyFrom, std::move(read));
    }
    if (count == 0) break;
    if (Status written = platform::writeFile(copy, {buffer, count}); !written.ok) {
      return as(Call::copyTo, std::move(written));
    }
    copied += count;
  }
  return Status::success();
}

}  // namespace

Status retryWhileHeld(const std::function<Status()>& attempt) {
  for (std::uint32_t waited = 0;; waited += kHeldRetryMilliseconds) {
    Status outcome = attempt();
    if (outcome.ok || !outcome.heldElsewhere || waited >= kHeldWaitMilliseconds) return outcome;
    platform::sleepMilliseconds(kHeldRetryMilliseconds);
    if (platform::interruption() != 0) return outcome;
  }
}

Status pathExists(const std::string& path, bool* exists) {
  platform::PathKind kind = platform::PathKind::nothing;
  Status looked = platform::lookUpPath(path, &kind);
  *exists = kind != platform::PathKind::nothing;
  return looked;
}

Status copyNewFile(const std::string& source, const std::string& destination, FileHandle& copy) {
  (void)platform::closeFile(copy);
  // As on Windows, a file that a handle holds cannot be copied: the open refuses it.
  FileHandle input;
  FileInfo info;
  if (Status opened = platform::openFile(source, FileMode::readShared, input, &info); !opened.ok) {
    return as(Call::copyFrom, std::move(opened));
  }
  // A new file, never one that is there in any form: nothing of anyone's is overwritten, and the
  // source cannot be its own destination.
  if (Status created = platform::openFile(destination, FileMode::createNew, copy, &info);
      !created.ok) {
    return as(Call::copyTo, std::move(created));
  }
  Status copied = copyBlocks(input, copy, info.size);
  if (copied.ok) copied = platform::setFileProperties(copy, info, platform::Properties::ofACopy);
  if (!copied.ok) (void)platform::closeFile(copy);
  return copied;
}

Status copyFileProperties(const std::string& from, const std::string& to) {
  FileInfo info;
  if (Status read = platform::pathInfo(from, &info); !read.ok) {
    return as(Call::copyPropertiesFrom, std::move(read));
  }
  FileHandle file;
  if (Status opened = platform::openFile(to, FileMode::properties, file); !opened.ok) {
    return as(Call::copyPropertiesTo, std::move(opened));
  }
  Status carried = platform::setFileProperties(file, info, platform::Properties::ofAReplacement);
  // Nothing was written through the handle: its close loses nothing.
  (void)platform::closeFile(file);
  return carried;
}

Status absolutePath(const std::string& path, std::string* absolute) {
  if (Status made = platform::fullPath(path, false, absolute); !made.ok) return made;
  std::string& full = *absolute;
  for (std::size_t dot; (dot = full.find("/./")) != std::string::npos;) full.erase(dot + 1, 2);
  if (full.ends_with("/.")) full.pop_back();
  return Status::success();
}

Status resolvePath(const std::string& path, std::string* resolved) {
  return platform::fullPath(path, true, resolved);
}
