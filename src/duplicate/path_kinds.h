// What is at the paths that the selected project file names in its directory, looked up once
// for the scan and the copy of the named files together.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "text/text.h"

// True when `path` begins with `directory` followed by a path separator.
inline bool liesIn(std::string_view path, std::string_view directory) {
  // The separator is looked at first: it rules out most paths at one byte.
  return path.size() > directory.size() && platform::isPathSeparator(path[directory.size()]) &&
         path.starts_with(directory);
}

// The kinds of the paths looked up so far, up to a bound so that memory stays flat, and the last
// few folders found missing: a project file that names many paths in a folder that is not there
// asks the system about the folder once.
class PathKinds {
 public:
  // Tells in `*kind` what is at `path`, a path below `directory`: as found before, or looked up
  // now. A look-up that fails is returned and nothing is kept of it.
  platform::Status kindOf(const Text& path, std::string_view directory, platform::PathKind* kind);

 private:
  static constexpr std::size_t kMostKinds = 1 << 16;
  static constexpr std::size_t kMissingFolders = 16;

  bool liesInMissingFolder(std::string_view path);
  void keep(const Text& path, platform::PathKind kind);

  std::unordered_map<std::string, platform::PathKind> kinds_;  // by platform::fileNameKey
  std::vector<Text> missingFolders_;                           // the last found first
};
