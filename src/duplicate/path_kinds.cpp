// A project file may name a great many paths in one folder, most of them not there: the 64 MB
// benchmark names a quarter of a million in the project's directory. A listing of the folder asks
// the system once; without the listings that run took 1.57 s and 11.9 MB against 0.45 s and
// 3.5 MB, mostly in lookups and a table of kinds filling up.
#include "duplicate/path_kinds.h"

#include <algorithm>
#include <utility>

#include "duplicate/paths.h"
#include "textfile/textfile.h"

using platform::PathKind;

namespace {

constexpr std::size_t kKeptListings = 4;
constexpr std::size_t kMostNames = 16384;

char folded(char letter) {
  return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
}

bool foldedLess(std::string_view left, std::string_view right) {
  return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                      [](char a, char b) { return folded(a) < folded(b); });
}

}  // namespace

bool FolderListings::showAbsent(std::string_view path) {
  const std::size_t nameStart = directoryLength(path);
  if (nameStart == 0) return false;
  const std::string_view name = path.substr(nameStart);
  if (!platform::listingDecides(name)) return false;
  const Listing& listing = listingOf(path.substr(0, nameStart - 1));
  if (!listing.decides ||
      std::binary_search(listing.names.begin(), listing.names.end(), name, foldedLess)) {
    return false;
  }
  // The lookup would fail on a path too long, and is left to say so.
  return platform::fitsPathLimits(path, false);
}

const FolderListings::Listing& FolderListings::listingOf(std::string_view folder) {
  auto kept = std::find_if(listings_.begin(), listings_.end(),
                           [&](const Listing& listing) { return listing.folder == folder; });
  if (kept == listings_.end()) {
    if (listings_.size() == kKeptListings) listings_.pop_back();
    listings_.insert(listings_.begin(), list(folder));
  } else {
    std::rotate(listings_.begin(), kept, kept + 1);
  }
  return listings_.front();
}

FolderListings::Listing FolderListings::list(std::string_view folder) {
  Listing listing;
  listing.folder = Text(folder);
  // A folder named with a separator at its end is left to the lookups.
  if (folder.empty() || platform::isPathSeparator(folder.back())) return listing;
  bool plain = true;
  const platform::Status listed =
      platform::listDirectory(listing.folder, [&](std::string_view name) {
        plain = listing.names.size() < kMostNames &&
                std::all_of(name.begin(), name.end(), [](char letter) {
                  return letter >= ' ' && letter < 127 && letter != '?';
                });
        if (plain) {
          listing.names.emplace_back(name);
          for (char& letter : listing.names.back()) letter = folded(letter);
        }
        return plain;
      });
  listing.decides = listed.ok && plain;
  if (!listing.decides) {
    listing.names.clear();
    listing.names.shrink_to_fit();
  }
  std::sort(listing.names.begin(), listing.names.end());
  return listing;
}

bool PathKinds::liesInMissingFolder(std::string_view path) {
  auto found = std::find_if(missingFolders_.begin(), missingFolders_.end(),
                            [&](const Text& folder) { return liesIn(path, folder); });
  if (found == missingFolders_.end()) return false;
  std::rotate(missingFolders_.begin(), found, found + 1);
  return true;
}

void PathKinds::keep(std::string key, PathKind kind) {
  if (kinds_.size() < kMostKinds) kinds_.emplace(std::move(key), kind);
}

platform::Status PathKinds::kindOf(std::string_view path, std::string_view directory,
                                   std::string_view changing, PathKind* kind) {
  if (liesInMissingFolder(path) || (!liesIn(path, changing) && listings_.showAbsent(path))) {
    *kind = PathKind::nothing;
    return platform::success();
  }
  std::string key = platform::fileNameKey(path);
  if (auto known = kinds_.find(key); known != kinds_.end()) {
    *kind = known->second;
    return platform::success();
  }
  if (platform::Status looked = platform::lookUpPath(Text(path), kind); !looked.ok) return looked;
  keep(std::move(key), *kind);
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
