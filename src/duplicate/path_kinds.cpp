#include "duplicate/path_kinds.h"

#include <algorithm>

#include "textfile/textfile.h"

using platform::PathKind;

bool PathKinds::liesInMissingFolder(std::string_view path) {
  auto found = std::find_if(missingFolders_.begin(), missingFolders_.end(),
                            [&](const Text& folder) { return liesIn(path, folder); });
  if (found == missingFolders_.end()) return false;
  std::rotate(missingFolders_.begin(), found, found + 1);
  return true;
}

void PathKinds::keep(std::string_view path, PathKind kind) {
  if (kinds_.size() < kMostKinds) kinds_.emplace(platform::fileNameKey(path), kind);
}

platform::Status PathKinds::kindOf(std::string_view path, std::string_view directory,
                                   std::string_view changing, PathKind* kind) {
  if (liesInMissingFolder(path) || (!liesIn(path, changing) && listings_.showAbsent(path))) {
    *kind = PathKind::nothing;
    return platform::success();
  }
  const std::string key = platform::fileNameKey(path);
  if (auto known = kinds_.find(key); known != kinds_.end()) {
    *kind = known->second;
    return platform::success();
  }
  if (platform::Status looked = platform::lookUpPath(Text(path), kind); !looked.ok) return looked;
  keep(path, *kind);
  if (*kind != PathKind::nothing) return platform::success();
  // Nothing there: when its folder is missing too, so is everything else in it. The folder's
  // look-up only saves later ones, so a failure of it is passed over.
  Text folder = directoryOf(path);
  if (folder.size() <= directory.size() + 1) return platform::success();
  folder.pop_back();
  PathKind folderKind = PathKind::nothing;
  if (kindOf(folder, directory, changing, &folderKind).ok && folderKind == PathKind::nothing &&
      !liesInMissingFolder(folder)) {
    if (missingFolders_.size() == kMissingFolders) missingFolders_.pop_back();
    missingFolders_.insert(missingFolders_.begin(), std::move(folder));
  }
  return platform::success();
}
