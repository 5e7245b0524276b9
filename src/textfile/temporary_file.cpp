#include "textfile/temporary_file.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/platform.h"

namespace {

// Every temporary name: the prefix, a number in sixteen hex digits, the suffix.
constexpr std::string_view kNamePrefix = ".projdup-";
constexpr std::string_view kNameSuffix = ".tmp";
constexpr int kNameDigits = 16;
constexpr char kHexDigits[] = "0123456789abcdef";

// A failure of the temporary file reported under the name of the file it stands for.
Status forTarget(Status status, const TemporaryFile& file) {
  if (!status.ok) status.path = file.target;
  return status;
}

// ".projdup-", the number in sixteen hex digits, and ".tmp", in `directory`: short, so that a
// deep workspace directory still takes it.
Text temporaryName(std::string_view directory, std::uint64_t number) {
  Text name(directory);
  name += kNamePrefix;
  for (int shift = 4 * (kNameDigits - 1); shift >= 0; shift -= 4) {
    name += kHexDigits[(number >> shift) & 0xF];
  }
  name += kNameSuffix;
  return name;
}

}  // namespace

bool isTemporaryName(std::string_view name) {
  return name.size() == kNamePrefix.size() + kNameDigits + kNameSuffix.size() &&
         name.starts_with(kNamePrefix) && name.ends_with(kNameSuffix) &&
         name.substr(kNamePrefix.size(), kNameDigits).find_first_not_of(kHexDigits) ==
             std::string_view::npos;
}

Text temporaryPathFor(std::string_view target, std::uint64_t number) {
  return temporaryName(directoryOf(target), number);
}

Status checkDirectoryTakesFiles(std::string_view directory) {
  Text folder(directory);
  if (!folder.empty() && !platform::isPathSeparator(folder.back())) {
    folder += platform::kPathSeparator;
  }
  // A fresh name each time, so that a probe left behind by a process that was killed never stands
  // in the way, and is cleared with the temporary files.
  Status checked = platform::checkCreatable(temporaryName(folder, platform::uniqueNumber()));
  if (!checked.ok) checked.path = directory.empty() ? "." : directory;
  return checked;
}

// The last resort of an owner that did not discard it; the owner, not the file, tells the user.
TemporaryFile::~TemporaryFile() { (void)discardTemporaryFile(*this); }

Status createTemporaryFile(std::string_view target, std::string_view propertiesFrom,
                           TemporaryFile& file) {
  file.target = target;
  file.propertiesFrom = propertiesFrom;
  constexpr int kAttempts = 16;
  for (int attempt = 1;; ++attempt) {
    Text name = temporaryPathFor(target, platform::uniqueNumber());
    // The exclusive open itself tells a name that is taken, which is passed over for another; the
    // last one's failure, or any other, says why none could be had.
    if (Status created = platform::openFile(name, platform::FileMode::createNew, file.out.file);
        !created.ok) {
      if (created.nameTaken && attempt < kAttempts) continue;
      return forTarget(std::move(created), file);
    }
    file.path = std::move(name);
    return Status::success();
  }
}

Status commitTemporaryFile(TemporaryFile& file, bool* replaced) {
  *replaced = false;
  // Every byte is handed to the system, then the properties are given before the flush, which
  // makes them durable with the bytes (and no later write can clear a mode bit).
  Status written = file.out.flush();
  Status copied =
      written.ok ? copyFileProperties(file.propertiesFrom, file.path) : Status::success();
  Status closed = file.out.close(written.ok && copied.ok);
  if (!written.ok) return forTarget(std::move(written), file);
  if (!copied.ok) return forTarget(std::move(copied), file);
  if (!closed.ok) return forTarget(std::move(closed), file);
  if (Status renamed = platform::rename(file.path, file.target, platform::Existing::replaced);
      !renamed.ok) {
    return forTarget(std::move(renamed), file);
  }
  file.path.clear();
  *replaced = true;
  return platform::syncDirectory(directoryOf(file.target));
}

Status discardTemporaryFile(TemporaryFile& file) {
  if (file.path.empty()) return Status::success();
  file.out.pending.clear();
  (void)platform::closeFile(file.out.file);
  Status deleted = platform::deleteFile(file.path);
  file.path.clear();
  return deleted;
}
