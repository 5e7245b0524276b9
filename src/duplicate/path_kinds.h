// What is at the paths that the selected project file names in its directory, each looked up
// once.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/platform.h"

// The kinds of the paths below one directory looked up so far, by platform::fileNameKey of what
// follows the directory.
class PathKinds {
 public:
  // Tells in `*kind` what is at `path`, a path below `directory`: as found before, or looked up
  // now. A path in a folder below `directory` that is not there is not there either, and only
  // its folder is looked up. A look-up that fails is returned and nothing is kept of it.
  platform::Status kindOf(std::string_view path, std::string_view directory,
                          platform::PathKind* kind);

 private:
  std::unordered_map<std::string, platform::PathKind> kinds_;
};
