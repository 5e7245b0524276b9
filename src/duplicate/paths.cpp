/*
 * Compares, checks, folds and joins paths by their text alone, without asking the file system what
 * is there. The dot check and the folding share one splitter, whose callback ends the walk by
 * returning false.
 */
#include "duplicate/paths.h"

#include <vector>

namespace {

// Calls `take(part)` for each part of `rest` (a path below a directory) between its separators,
// the last one too; returns false as soon as `take` does.
template <typename Take>
bool forEachPart(std::string_view rest, Take take) {
  std::size_t start = 0;
  const bool separatorsTaken = forEachSeparator(rest, [&](std::size_t end) {
    const std::string_view part = rest.substr(start, end - start);
    start = end + 1;
    return take(part);
  });
  // The last part has no separator after it; "a/" so gives "a" and then an empty part.
  return separatorsTaken && take(rest.substr(start));
}

}  // namespace

bool hasDotPart(std::string_view rest) {
  return !forEachPart(rest, [](std::string_view part) { return part != "." && part != ".."; });
}

// The byte after the prefix decides: "/ws2/a" is not in "/ws", since "2" is no separator.
bool isInDirectory(std::string_view path, std::string_view directory) {
  return path.size() >= directory.size() &&
         platform::namesEqualAsFileNames(path.substr(0, directory.size()), directory) &&
         (path.size() == directory.size() || platform::isPathSeparator(path[directory.size()]));
}

Text foldedBelow(std::string_view path, std::string_view directory) {
  std::vector<std::string_view> parts;
  const bool staysBelow = forEachPart(path.substr(directory.size()), [&](std::string_view part) {
    if (part != "..") {
      if (!part.empty() && part != ".") parts.push_back(part);
      return true;
    }
    // With nothing left to take away, ".." would climb above `directory`.
    if (parts.empty()) return false;
    parts.pop_back();
    return true;
  });
  if (!staysBelow) return {};
  Text folded(directory);
  // `directory` brings its own trailing separator, so none precedes the first part: "/ws/" with
  // "a/./b/../c" gives "/ws/a/c".
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) folded += platform::kPathSeparator;
    folded += parts[i];
  }
  return folded;
}

Text pathInDirectory(std::string_view directory, std::string_view name) {
  Text path(directory);
  path += platform::kPathSeparator;
  path += name;
  return path;
}
