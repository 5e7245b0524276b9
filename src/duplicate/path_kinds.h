// What is at the paths that the selected project file names in its directory, each asked of the
// system at most once: most are answered by one listing of their folder.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/platform.h"

// The kinds of the paths below one directory told so far, and the listings of their folders.
class PathKinds {
 public:
  // Tells in `*kind` what is at `path`, a path below `directory`. A path in a folder below
  // `directory` that is not there is not there either, and only its folder is asked. The first
  // path asked in a folder is looked up itself, which tells that the folder's names can be
  // looked up; the folder's listing then answers for the others where it holds their names
  // (platform::kListingsHoldEveryName), and a folder that cannot be listed, or that finds names
  // in another letter case where the system's do not, has each path looked up itself. A look-up
  // that fails is returned and nothing is kept of it.
  platform::Status kindOf(std::string_view path, std::string_view directory,
                          platform::PathKind* kind);

  // True when every folder between `directory` and `path`, which kindOf has told, was told to be
  // a real directory, no link: `path` then lies in `directory` however links are followed.
  bool reachedThroughDirectories(std::string_view path, std::string_view directory) const;

 private:
  // How the paths in one folder are answered: looked up, until one is; then by the listing.
  enum class Listing { notSearched, searched, listed, unlistable };
  // One folder below the directory, or the directory itself.
  struct Folder {
    bool told = false;  // its own kind is known
    platform::PathKind kind = platform::PathKind::nothing;
    Listing listing = Listing::notSearched;
    std::unordered_map<std::string, platform::PathKind> names;  // listed, by fileNameKey
  };

  // Looks `path` up itself, as found before or now; `rest` is what follows the directory.
  platform::Status lookUp(std::string_view path, std::string_view rest, platform::PathKind* kind);
  // Lists `folder`, at `path`; false when it cannot be, or when the folder finds names that its
  // listing does not give although the system's listings hold every name.
  static bool list(const std::string& path, Folder& folder);

  std::unordered_map<std::string, Folder> folders_;            // by fileNameKey below directory
  std::unordered_map<std::string, platform::PathKind> kinds_;  // looked up, by the same key
};
