#include "duplicate/path_kinds.h"

#include <utility>

#include "textfile/textfile.h"

platform::Status PathKinds::kindOf(std::string_view path, std::string_view directory,
                                   platform::PathKind* kind) {
  // Every path lies below the directory, so only the rest of it is kept: most are short.
  std::string key = platform::fileNameKey(path.substr(directory.size()));
  if (auto known = kinds_.find(key); known != kinds_.end()) {
    *kind = known->second;
    return platform::success();
  }
  // A folder whose look-up fails says nothing of what is in it: the path is looked up itself.
  if (const std::size_t folderEnd = directoryLength(path); folderEnd > directory.size() + 1) {
    platform::PathKind folder = platform::PathKind::nothing;
    if (kindOf(path.substr(0, folderEnd - 1), directory, &folder).ok &&
        folder == platform::PathKind::nothing) {
      *kind = platform::PathKind::nothing;
      return platform::success();
    }
  }
  if (platform::Status looked = platform::lookUpPath(std::string(path), kind); !looked.ok) {
    return looked;
  }
  kinds_.emplace(std::move(key), *kind);
  return platform::success();
}
