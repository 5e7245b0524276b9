// The files that the project file names besides the seven copies: each one in the project's
// directory is copied to the path where the new project file names it, which the rewrite's own
// replacements give, so that the new project file never names a file that was left behind.
#include <algorithm>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/field_pass.h"
#include "platform/platform.h"

namespace {

// True when `path` begins with `directory` followed by a path separator.
bool liesIn(std::string_view path, std::string_view directory) {
  // The separator is looked at first: it rules out most paths at one byte.
  return path.size() > directory.size() && platform::isPathSeparator(path[directory.size()]) &&
         path.starts_with(directory);
}

// True when two paths name the same file as the file system compares names.
bool samePath(std::string_view left, std::string_view right) {
  return platform::namesEqualAsFileNames(left, right);
}

// Calls `take(end)` for each path separator of `rest` (a path below a directory), by the
// position it stands at, walking whole characters so that the second byte of a double-byte
// character is never taken for one; returns false as soon as `take` does.
template <typename Take>
bool forEachSeparator(std::string_view rest, Take take) {
  for (std::size_t pos = 0; pos < rest.size();) {
    const auto byte = static_cast<unsigned char>(rest[pos]);
    if (platform::isPathSeparator(rest[pos]) && !take(pos)) return false;
    // A byte below 0x80 is a character of its own in every code page; only others may lead two.
    pos = byte < 0x80 ? pos + 1 : platform::nextCharacter(rest, pos);
  }
  return true;
}

// True when a part of `rest` is "." or "..", which would name a place other than the one its
// text shows.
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

// The items of a field: each double-quoted stretch without its quotes, and each stretch between
// blanks or tabs outside double quotes. No second byte of a double-byte character is a blank, a
// tab or a double quote, so the bytes are looked at one by one.
// Calls `take(item)` for each item in turn; returns false as soon as `take` does.
template <typename Take>
bool forEachItem(std::string_view field, Take take) {
  std::size_t pos = 0;
  while (pos < field.size()) {
    const char byte = field[pos];
    if (byte == ' ' || byte == '\t') {
      ++pos;
    } else if (byte == '"') {
      std::size_t close = field.find('"', pos + 1);
      if (close == std::string_view::npos) close = field.size();
      if (!take(field.substr(pos + 1, close - pos - 1))) return false;
      pos = close + 1;
    } else {
      std::size_t end = pos + 1;
      while (end < field.size() && field[end] != ' ' && field[end] != '\t' && field[end] != '"') {
        ++end;
      }
      if (!take(field.substr(pos, end - pos))) return false;
      pos = end;
    }
  }
  return true;
}

// The items of `field` in `items`, in order.
void splitItems(std::string_view field, std::vector<std::string_view>& items) {
  items.clear();
  (void)forEachItem(field, [&](std::string_view item) {
    items.push_back(item);
    return true;
  });
}

// The paths last found to name nothing, and the folders last found to be there, each most
// recently used first, so that a project file naming many paths in a few folders asks the system
// about each folder once. A path in a folder that is not there names nothing either. Only a few
// are kept, so memory stays flat.
class LookUpCache {
 public:
  // True when `path` was found to name nothing, or lies in a folder that was.
  bool knowsAbsent(std::string_view path) {
    return find(absent_, [&](const Text& known) { return path == known || liesIn(path, known); });
  }
  // True when `folder` was found to be there.
  bool knowsPresent(std::string_view folder) {
    return find(presentFolders_, [&](const Text& known) { return folder == known; });
  }
  // Keeps what a lookup found, dropping the entry used longest ago when the cache is full.
  void noteAbsent(std::string_view path) { note(absent_, path); }
  void notePresent(std::string_view folder) { note(presentFolders_, folder); }

 private:
  static constexpr std::size_t kKept = 16;

  // True when an entry matches; it moves to the front.
  template <typename Matches>
  static bool find(std::vector<Text>& entries, Matches matches) {
    auto found = std::find_if(entries.begin(), entries.end(), matches);
    if (found == entries.end()) return false;
    std::rotate(entries.begin(), found, found + 1);
    return true;
  }
  // Puts `path` first, dropping the last entry of a full cache.
  static void note(std::vector<Text>& entries, std::string_view path) {
    if (entries.size() == kKept) entries.pop_back();
    entries.insert(entries.begin(), Text(path));
  }

  std::vector<Text> absent_;
  std::vector<Text> presentFolders_;
};

// The names that listings of a few folders showed, so that a project file naming many paths in
// one folder asks the system for the folder's names once rather than about every path. A listing
// only ever saves lookups: one that fails, or that shows a name beyond printable ASCII (which the
// file system may fold in ways of its own) or with a "?" (what Windows shows for a character that
// its code page lacks), decides nothing, and a name that it shows is looked up as before. Names are
// kept with their ASCII letters folded, since the file system may match them without regard to
// case; only a few listings of a bounded size are kept, so memory stays flat.
class FolderListings {
 public:
  // True when the listing of the folder that holds `path` shows no entry by `path`'s last part;
  // `path` lies below a folder that ends at `restStart`, its separator included.
  bool showAbsent(std::string_view path, std::size_t restStart) {
    std::size_t nameStart = restStart;
    (void)forEachSeparator(path.substr(restStart), [&](std::size_t end) {
      nameStart = restStart + end + 1;
      return true;
    });
    const std::string_view name = path.substr(nameStart);
    if (!platform::listingDecides(name)) return false;
    const Listing& listing = listingOf(path.substr(0, nameStart - 1));
    if (!listing.decides ||
        std::binary_search(listing.names.begin(), listing.names.end(), name, foldedLess)) {
      return false;
    }
    // The lookup would fail on a path too long, and is left to say so.
    pathText_.assign(path);
    return platform::checkPathLength(pathText_, false).ok;
  }

 private:
  static constexpr std::size_t kKept = 4;
  static constexpr std::size_t kMostNames = 16384;

  struct Listing {
    Text folder;
    bool decides = false;
    std::vector<Text> names;  // folded and sorted
  };

  static char folded(char byte) {
    return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
  }
  static bool foldedLess(std::string_view left, std::string_view right) {
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                        [](char a, char b) { return folded(a) < folded(b); });
  }

  // The listing of `folder`, made now when it is not kept; it becomes the most recently used.
  const Listing& listingOf(std::string_view folder) {
    auto kept = std::find_if(listings_.begin(), listings_.end(),
                             [&](const Listing& listing) { return listing.folder == folder; });
    if (kept == listings_.end()) {
      if (listings_.size() == kKept) listings_.pop_back();
      listings_.insert(listings_.begin(), list(folder));
    } else {
      std::rotate(listings_.begin(), kept, kept + 1);
    }
    return listings_.front();
  }

  static Listing list(std::string_view folder) {
    Listing listing;
    listing.folder = Text(folder);
    // A folder named with a separator at its end is left to the lookups.
    if (folder.empty() || platform::isPathSeparator(folder.back())) return listing;
    bool plain = true;
    const Status listed = platform::listDirectory(listing.folder, [&](std::string_view name) {
      plain = listing.names.size() < kMostNames &&
              std::all_of(name.begin(), name.end(),
                          [](char byte) { return byte >= ' ' && byte < 127 && byte != '?'; });
      if (plain) {
        listing.names.emplace_back(name);
        for (char& byte : listing.names.back()) byte = folded(byte);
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

  std::vector<Listing> listings_;  // the most recently used first
  Text pathText_;                  // the path being decided, kept to spare an allocation for each
};

// The state of the pass over the project file.
struct NamedFiles {
  std::vector<CopyPair> planned;  // the project file and the seven copies, made by their steps
  std::vector<Text> directories;  // the named paths found to be directories, passed over
  LookUpCache lookUps;
  FolderListings listings;
  Text rewritten;  // the field being read, as the new project file holds it
  std::vector<std::string_view> oldItems;
  std::vector<std::string_view> newItems;
  enum class Directory { unresolved, resolved, failed };
  Directory directory = Directory::unresolved;
  Text resolvedDirectory;  // the project's directory with every link followed, once resolved
  int copied = 0;
  bool copiedAll = true;
};

// Tells that the file at `path` is not copied, and why.
void tellNotCopied(std::string_view why, std::string_view path) {
  printWarning({ownText(why), ownText(": "), fileText(path), ownText("\r\n")});
}

// Reports a copy that failed; the step then fails.
void failCopy(NamedFiles& state, const Status& status) {
  // A copy that an interruption stopped is no failure to tell: the run is taken back anyway.
  if (platform::interruption() == 0) printFailure(kCannotCopy, status);
  state.copiedAll = false;
}

// True when the pair was met before in this pass or is one its steps make anyway.
bool handledAlready(const DuplicationRun& run, const NamedFiles& state, const CopyPair& pair) {
  auto same = [&](const CopyPair& other) {
    return samePath(other.destination, pair.destination) && samePath(other.source, pair.source);
  };
  for (const CopyPair& other : state.planned) {
    if (same(other)) return true;
  }
  for (const CopyPair& other : run.namedFiles) {
    if (same(other)) return true;
  }
  for (const Text& directory : state.directories) {
    if (samePath(directory, pair.source)) return true;
  }
  return false;
}

// What a named path is found to be.
enum class Found {
  nothing,  // no file: the path names nothing, a directory, or a link that leads nowhere
  file,     // a file, with every link on its way followed
  failed,   // the system could not say; reported
};

// Notes that `source`, below `directory`, names nothing, and whether the folder that holds it is
// there. The folder's lookup only saves later ones: when it fails, nothing is noted.
void noteAbsent(LookUpCache& cache, std::string_view directory, std::string_view source) {
  cache.noteAbsent(source);
  const Text folder = directoryOf(source);
  if (folder.size() <= directory.size() + 1) return;  // the project's directory itself
  const std::string_view path = std::string_view(folder).substr(0, folder.size() - 1);
  if (cache.knowsPresent(path)) return;
  bool exists = false;
  if (!platform::pathExists(Text(path), &exists).ok) return;
  if (exists) {
    cache.notePresent(path);
  } else {
    cache.noteAbsent(path);
  }
}

// Looks at `source`. A link that leads nowhere exists but is no directory and cannot be resolved.
Found lookAt(const DuplicationRun& run, NamedFiles& state, const Text& source, Text& resolved) {
  bool exists = false;
  if (Status looked = platform::pathExists(source, &exists); !looked.ok) {
    failCopy(state, looked);
    return Found::failed;
  }
  if (!exists) {
    noteAbsent(state.lookUps, selectedProject(run).directory, source);
    return Found::nothing;
  }
  bool directory = false;
  const Status probed = platform::isDirectory(source, &directory);
  if (probed.ok && directory) {
    state.directories.push_back(source);
    return Found::nothing;
  }
  const Status status = platform::resolvePath(source, &resolved);
  // A path that is there but neither resolves nor has a kind is a link that leads nowhere.
  if (!probed.ok && !status.ok) return Found::nothing;
  if (!probed.ok || !status.ok) {
    failCopy(state, probed.ok ? status : probed);
    return Found::failed;
  }
  return Found::file;
}

// Resolves the project's directory, with every link followed, the first time it is needed; false
// when it cannot be, reported the first time.
bool resolveDirectory(const DuplicationRun& run, NamedFiles& state) {
  if (state.directory == NamedFiles::Directory::unresolved) {
    Status resolved =
        platform::resolvePath(selectedProject(run).directory, &state.resolvedDirectory);
    if (!resolved.ok) failCopy(state, resolved);
    state.directory = resolved.ok ? NamedFiles::Directory::resolved : NamedFiles::Directory::failed;
  }
  return state.directory == NamedFiles::Directory::resolved;
}

// True when nothing is at `destination` and no step will put anything there; a destination
// that is taken is told.
bool destinationIsFree(const DuplicationRun& run, NamedFiles& state, const Text& destination) {
  bool exists = samePath(destination, run.plan.newProjectFile);
  if (!exists) {
    if (Status looked = lookUpMadePath(run, destination, &exists); !looked.ok) {
      failCopy(state, looked);
      return false;
    }
  }
  if (exists) tellNotCopied(kNotCopiedDestinationExists, destination);
  return !exists;
}

// Makes the folders between the new directory and `destination` that the run has not made yet,
// each noted before the files in it.
bool makeFoldersFor(DuplicationRun& run, NamedFiles& state, const Text& destination) {
  const std::size_t restStart = run.plan.newDir.size() + 1;
  const std::string_view rest = std::string_view(destination).substr(restStart);
  return forEachSeparator(rest, [&](std::size_t end) {
    // An empty part ("a//b") names the folder before it again.
    if (end == 0 || platform::isPathSeparator(rest[end - 1])) return true;
    const Text folder = destination.substr(0, restStart + end);
    for (const MadePath& made : run.made) {
      if (made.directory && samePath(made.path, folder)) return true;
    }
    // A folder on the way that is there and not made by this run is a file (one of the
    // copies, say): the place is taken.
    bool taken = false;
    if (Status looked = lookUpMadePath(run, folder, &taken); !looked.ok) {
      failCopy(state, looked);
      return false;
    }
    if (taken) {
      tellNotCopied(kNotCopiedDestinationExists, destination);
      return false;
    }
    Status madeFolder = platform::checkPathLength(folder, true);
    if (madeFolder.ok && run.dryRun) {
      tellUndone(kDryRunMakeDirectory, folder);
    } else if (madeFolder.ok) {
      madeFolder = makeDirectory(folder);
    }
    if (!madeFolder.ok) {
      failCopy(state, madeFolder);
      return false;
    }
    run.made.push_back({folder, true});
    return true;
  });
}

// True when `source`, a path below the project's directory, is known to name nothing without
// asking the system about it: from an earlier lookup, or from a listing of its folder.
bool knownAbsent(const DuplicationRun& run, NamedFiles& state, std::string_view source) {
  // Most paths of a large project file name nothing in a few folders; those go first.
  if (state.lookUps.knowsAbsent(source)) return true;
  // The new directory's folders change as this pass copies into them.
  return !liesIn(source, run.plan.newDir) &&
         state.listings.showAbsent(source, selectedProject(run).directory.size() + 1);
}

// Copies the file that one item of the project file names in the project's directory to the
// place that the same item of the new project file names.
void takeNamedPath(DuplicationRun& run, NamedFiles& state, std::string_view source,
                   std::string_view destination) {
  // A destination outside the new directory is one that the rewrite left naming the old
  // project; the run lists those lines at its end. After an interruption nothing more is copied.
  if (!liesIn(destination, run.plan.newDir) || platform::interruption() != 0) return;
  // The project file is the rewrite's to write, wherever a field names it again.
  if (samePath(source, selectedProject(run).projectFile)) return;
  if (knownAbsent(run, state, source)) return;
  CopyPair pair{Text(source), Text(destination)};
  if (handledAlready(run, state, pair)) return;
  Text resolved;
  if (lookAt(run, state, pair.source, resolved) != Found::file) return;
  run.namedFiles.push_back(pair);

  const std::size_t sourceRest = selectedProject(run).directory.size() + 1;
  if (hasDotPart(source.substr(sourceRest)) ||
      hasDotPart(destination.substr(run.plan.newDir.size() + 1))) {
    tellNotCopied(kNotCopiedDotPart, source);
    return;
  }
  if (!resolveDirectory(run, state)) return;
  if (!liesIn(resolved, state.resolvedDirectory)) {
    tellNotCopied(kNotCopiedLeavesDirectory, source);
    return;
  }
  if (!destinationIsFree(run, state, pair.destination)) return;
  if (Status fits = platform::checkPathLength(pair.destination, false); !fits.ok) {
    failCopy(state, fits);
    return;
  }
  if (!makeFoldersFor(run, state, pair.destination)) return;
  // Noted before the copy: one that fails half-way may leave its destination.
  run.made.push_back({pair.destination, false});
  if (run.dryRun) {
    tellUndoneCopy(pair);
  } else if (Status copied = copyFile(pair.source, pair.destination); !copied.ok) {
    failCopy(state, copied);
    return;
  }
  ++state.copied;
}

// True when `item` is a path in `directory` that can name a file: one past the system's limits
// names nothing, as a missing one does, and is passed over before anything is kept of it.
bool namesPathIn(std::string_view item, std::string_view directory) {
  return liesIn(item, directory) && platform::fitsPathLimits(item, false);
}

// Looks at one field of the project file: each of its items that names a path in the project's
// directory, with the same item of the field as the new project file holds it.
void takeNamedField(DuplicationRun& run, NamedFiles& state) {
  const Text& field = run.currentField;
  const Text& directory = selectedProject(run).directory;
  // A field with no path in the directory that may name a file needs no new items; it is
  // followed as the rewrite follows the details header all the same.
  const bool mayNameFile = !forEachItem(field, [&](std::string_view item) {
    return !namesPathIn(item, directory) || knownAbsent(run, state, item);
  });
  if (!mayNameFile) {
    (void)followDetailsHeader(field, run.sectionFlag);
    return;
  }
  splitItems(field, state.oldItems);
  state.rewritten.assign(field);
  (void)replaceProjectPaths(run, state.rewritten, run.sectionFlag, false);
  splitItems(state.rewritten, state.newItems);
  // A replacement that split or joined items leaves no item to pair with; the lines that still
  // name the old directory are listed at the run's end.
  if (state.oldItems.size() != state.newItems.size()) return;
  for (std::size_t i = 0; i < state.oldItems.size(); ++i) {
    if (namesPathIn(state.oldItems[i], directory)) {
      takeNamedPath(run, state, state.oldItems[i], state.newItems[i]);
    }
  }
}

}  // namespace

bool copyNamedFiles(DuplicationRun& run) {
  const ProjectEntry& project = selectedProject(run);
  run.namedFiles.clear();
  // Without a directory no path lies in it.
  if (project.directory.empty()) return true;
  NamedFiles state;
  state.planned.push_back({project.projectFile, run.plan.newProjectFile});
  for (const CopyPair& pair : run.plan.copies) {
    if (!pair.source.empty()) state.planned.push_back(pair);
  }
  run.sectionFlag = 0;
  const bool read = readFieldsOf(run, project.projectFile, [&] { takeNamedField(run, state); });
  // A dry run has told each copy on its own line.
  if (state.copied > 0 && !run.dryRun) {
    printPieces({ownText(kNamedFilesCopied), ownText(": "),
                 ownText(formatNumber(static_cast<double>(state.copied))), ownText("\r\n")});
  }
  return read && state.copiedAll;
}
