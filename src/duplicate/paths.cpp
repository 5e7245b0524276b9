#include "duplicate/paths.h"

#include <vector>

bool hasDotPart(std::string_view rest) {
  std::size_t start = 0;
  auto isDots = [&](std::size_t end) {
    const std::string_view part = rest.substr(start, end - start);
    start = end + 1;
    return part == "." || part == "..";
  };
  const bool separatorsClean =
      forEachSeparator(rest, [&](std::size_t end) { return !isDots(end); });
  return !separatorsClean || isDots(rest.size());
}

bool isInDirectory(std::string_view path, std::string_view directory) {
  return path.size() >= directory.size() &&
         platform::namesEqualAsFileNames(path.substr(0, directory.size()), directory) &&
         (path.size() == directory.size() || platform::isPathSeparator(path[directory.size()]));
}

Text foldedBelow(std::string_view path, std::string_view directory) {
  std::vector<std::string_view> parts;
  const std::string_view rest = path.substr(directory.size());
  std::size_t start = 0;
  for (std::size_t pos = 0;; pos = platform::nextCharacter(rest, pos)) {
    const bool end = pos >= rest.size();
    if (!end &&
        !(platform::nextCharacter(rest, pos) == pos + 1 && platform::isPathSeparator(rest[pos]))) {
      continue;
    }
    const std::string_view part = rest.substr(start, pos - start);
    if (part == "..") {
      if (parts.empty()) return {};
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (end) break;
    start = pos + 1;
  }
  Text folded(directory);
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
