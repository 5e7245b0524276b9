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

// The names that listings of a few folders showed, which answer for the paths in those folders
// that are not there. A listing only ever saves lookups: one that fails, or that shows a name
// beyond printable ASCII (which the file system may fold in ways of its own) or with a "?" (what
// Windows shows for a character that its code page lacks), decides nothing, and a name that it
// shows is looked up as before. Names are kept with their ASCII letters folded, since the file
// system may match them without regard to case; only a few listings of a bounded size are kept, so
// memory stays flat.
class FolderListings {
 public:
  // True when the listing of the folder that holds `path` shows no entry by `path`'s last part.
  bool showAbsent(std::string_view path);

 private:
  struct Listing {
    Text folder;
    bool decides = false;
    std::vector<Text> names;  // folded and sorted
  };

  // The listing of `folder`, made now when it is not kept; it becomes the most recently used.
  const Listing& listingOf(std::string_view folder);
  static Listing list(std::string_view folder);

  std::vector<Listing> listings_;  // the most recently used first
};

// The kinds of the paths looked up so far, up to a bound so that memory stays flat, the last few
// folders found missing, and the listings of a few folders: a project file that names many paths
// that are not there, in a folder that is there or not, asks the system about the folder once.
class PathKinds {
 public:
  // Tells in `*kind` what is at `path`, a path below `directory`: as found before, or looked up
  // now. A look-up that fails is returned and nothing is kept of it. What the folder `changing`
  // holds changes as the run goes (it is the new directory), so no listing of it is kept.
  platform::Status kindOf(std::string_view path, std::string_view directory,
                          std::string_view changing, platform::PathKind* kind);

 private:
  static constexpr std::size_t kMostKinds = 4096;
  static constexpr std::size_t kMissingFolders = 16;

  bool liesInMissingFolder(std::string_view path);
  // Keeps the kind of the path whose platform::fileNameKey is `key`, while there is room.
  void keep(std::string key, platform::PathKind kind);

  std::unordered_map<std::string, platform::PathKind> kinds_;  // by platform::fileNameKey
  std::vector<Text> missingFolders_;                           // the last found first
  FolderListings listings_;
};
