// Where one path stands against another: in a directory or not, the same file or not, and the
// path joined or folded as the run names its files.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "text/text.h"
#include "textfile/textfile.h"

// True when `path` begins with `directory` followed by a path separator, byte for byte.
inline bool liesIn(std::string_view path, std::string_view directory) {
  // The separator is looked at first: it rules out most paths at one byte.
  return path.size() > directory.size() && platform::isPathSeparator(path[directory.size()]) &&
         path.starts_with(directory);
}

// True when `path` is `directory` or lies in it, as file names compare.
bool isInDirectory(std::string_view path, std::string_view directory);

// Calls `take(end)` for each path separator of `rest` (a path below a directory), by the
// position it stands at, walking whole characters so that the second byte of a double-byte
// character is never taken for one; returns false as soon as `take` does.
template <typename Take>
bool forEachSeparator(std::string_view rest, Take take) {
  for (std::size_t pos = 0; pos < rest.size();) {
    const auto lead = static_cast<unsigned char>(rest[pos]);
    if (platform::isPathSeparator(rest[pos]) && !take(pos)) return false;
    // A byte below 0x80 is a character of its own in every code page; only others may lead two.
    pos = lead < 0x80 ? pos + 1 : platform::nextCharacter(rest, pos);
  }
  return true;
}

// Calls `take(folder)` for each folder between `directory` and `path`, a path below it, the
// outermost first; an empty part ("a//b") names the folder before it again and is passed over.
// Returns false as soon as `take` does.
template <typename Take>
bool forEachFolderBelow(std::string_view path, std::string_view directory, Take take) {
  const std::size_t restStart = directory.size() + 1;
  const std::string_view rest = path.substr(restStart);
  return forEachSeparator(rest, [&](std::size_t end) {
    if (end == 0 || platform::isPathSeparator(rest[end - 1])) return true;
    return take(Text(path.substr(0, restStart + end)));
  });
}

// True when a part of `rest` (a path below a directory) is "." or "..", which would name a place
// other than the one its text shows.
bool hasDotPart(std::string_view rest);

// `path`, which begins with `directory` (a path that ends in a separator), with its parts after
// `directory` joined by the system's separator and each "." and empty part left out and each
// ".." taking the part before it away; empty when a ".." would leave `directory`. Whole
// characters are read, so that the second byte of a double-byte character is no separator.
Text foldedBelow(std::string_view path, std::string_view directory);

// `name` in `directory` (a path without a trailing separator), joined by the system's separator.
Text pathInDirectory(std::string_view directory, std::string_view name);
