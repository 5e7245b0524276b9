// What is at the paths that the selected project file names in its directory, each looked up
// once.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/platform.h"

// The kinds of the paths looked up so far, by platform::fileNameKey.
class PathKinds {
 public:
  // Tells in `*kind` what is at `path`: as found before, or looked up now. A look-up that fails
  // is returned and nothing is kept of it.
  platform::Status kindOf(std::string_view path, platform::PathKind* kind);

 private:
  std::unordered_map<std::string, platform::PathKind> kinds_;
};
