// The part of the platform layer that is the same on every system: the status texts, the file
// handle's ownership, the table in force and its guard, and the device names.
#include "platform/platform.h"

#include <algorithm>
#include <utility>

namespace platform {

Status Status::failure(Call call, std::string_view path, std::string_view reason) {
  return {false, call, std::string(path), std::string(reason)};
}

std::string Status::describe() const {
  if (path.empty()) return reason;
  return path + ": " + reason;
}

FileHandle::~FileHandle() { (void)closeFile(*this); }

FileHandle::FileHandle(FileHandle&& other) noexcept
    : native_(std::exchange(other.native_, kNone)), path_(std::move(other.path_)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    (void)closeFile(*this);
    native_ = std::exchange(other.native_, kNone);
    path_ = std::move(other.path_);
  }
  return *this;
}

void FileHandle::adopt(std::intptr_t native, std::string path) {
  native_ = native;
  path_ = std::move(path);
}

void FileHandle::release() { native_ = kNone; }

void writeJoined(std::span<const ConsolePiece> pieces, void (*write)(std::string_view)) {
  if (pieces.size() == 1) {
    write(pieces.front().bytes);
    return;
  }
  std::string joined;
  for (const ConsolePiece& piece : pieces) joined += piece.bytes;
  write(joined);
}

namespace {

// Never destroyed, so that handles closed during the process's own teardown still find it.
Platform& table() {
  static Platform* installed = new Platform(nativePlatform());
  return *installed;
}

}  // namespace

const Platform& installedPlatform() { return table(); }

void installPlatform(Platform replacement) { table() = std::move(replacement); }

ScopedPlatform::ScopedPlatform() : previous_(installedPlatform()), table_(previous_) {}

ScopedPlatform::~ScopedPlatform() { installPlatform(std::move(previous_)); }

void ScopedPlatform::install() { installPlatform(table_); }

bool isDeviceName(std::string_view name) {
  auto equalsIgnoringCase = [](std::string_view left, std::string_view right) {
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(), [](char a, char b) {
             return (a >= 'a' && a <= 'z' ? a - 'a' + 'A' : a) == b;
           });
  };
  const std::string_view stem = name.substr(0, name.find('.'));
  // CONIN$ and CONOUT$ open the console's input and output wherever they stand.
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (equalsIgnoringCase(stem, device)) return true;
  }
  if (stem.size() < 4 || !isDeviceNumber(stem.substr(3))) return false;
  const std::string_view prefix = stem.substr(0, 3);
  return equalsIgnoringCase(prefix, "COM") || equalsIgnoringCase(prefix, "LPT");
}

}  // namespace platform
