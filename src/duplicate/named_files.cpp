// The files that the project file names besides the seven copies: each one in the project's
// directory is copied to the path where the new project file names it, which the rewrite's own
// replacements give, so that the new project file never names a file that was left behind.
#include <string_view>
#include <unordered_set>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/made_paths.h"
#include "duplicate/path_kinds.h"
#include "duplicate/paths.h"
#include "duplicate/steps.h"
#include "platform/platform.h"
#include "text/whole_paths.h"

using platform::PathKind;

namespace {

// Calls `take(path)` for each path of `field` that lies in `directory` (nextPathIn) in turn;
// returns false as soon as `take` does.
template <typename Take>
bool forEachPathIn(std::string_view field, std::string_view directory, Take take) {
  std::string_view path;
  for (std::size_t from = 0; nextPathIn(field, directory, from, path);) {
    if (!take(path)) return false;
  }
  return true;
}

// The state of the copy step.
struct NamedFiles {
  explicit NamedFiles(const DuplicationRun& run) : made(run) {}
  MadePathIndex made;
  PathKinds kinds;
  // The pairs met so far and those the other steps make, and the directories passed over, by
  // their keys (pathPairKey).
  std::unordered_set<std::string> handled;
  Text rewritten;  // the field being read, as the new project file holds it
  enum class Directory { unresolved, resolved, failed };
  Directory directory = Directory::unresolved;
  Text resolvedDirectory;  // the project's directory with every link followed, once resolved
  // The folders of the named files found, every link followed, to lie in the project's
  // directory or not, by key.
  std::unordered_map<std::string, bool> folderInside;
  int copied = 0;
  bool copiedAll = true;
  std::vector<CopyPair> named;  // what copyNamedFiles gives in `namedFiles`
};

// The key of a source and a destination together.
std::string pathPairKey(std::string_view source, std::string_view destination) {
  std::string key = platform::fileNameKey(source);
  key += '\0';
  key += platform::fileNameKey(destination);
  return key;
}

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

// Resolves the project's directory, with every link followed, the first time it is needed; false
// when it cannot be, reported the first time.
bool resolveDirectory(const DuplicationRun& run, NamedFiles& state) {
  if (state.directory == NamedFiles::Directory::unresolved) {
    Status resolved = resolvePath(selectedProject(run).directory, &state.resolvedDirectory);
    if (!resolved.ok) failCopy(state, resolved);
    state.directory = resolved.ok ? NamedFiles::Directory::resolved : NamedFiles::Directory::failed;
  }
  return state.directory == NamedFiles::Directory::resolved;
}

// True when `resolved`, a path with every link followed, is the resolved directory or lies in it.
bool insideResolved(const NamedFiles& state, std::string_view resolved) {
  return resolved == state.resolvedDirectory || liesIn(resolved, state.resolvedDirectory);
}

// Tells in `*inside` whether the file at `source`, which is no link, lies in the project's
// directory with every link followed: whether its folder does, resolved once for all its files.
Status fileLiesInside(NamedFiles& state, std::string_view source, bool* inside) {
  const Text folder = directoryOf(source);
  std::string key = platform::fileNameKey(folder);
  if (auto known = state.folderInside.find(key); known != state.folderInside.end()) {
    *inside = known->second;
    return platform::success();
  }
  Text resolved;
  if (Status status = resolvePath(folder, &resolved); !status.ok) return status;
  *inside = insideResolved(state, resolved);
  state.folderInside.emplace(std::move(key), *inside);
  return platform::success();
}

// What a named path is found to be.
enum class Found {
  nothing,  // no file: the path names nothing, a directory, or a link that leads nowhere
  file,     // a file, or a link that leads to one
  failed,   // the system could not say; reported
};

// Looks at `source`, a link, and gives in `resolved` where it leads. A link that leads nowhere is
// no directory and cannot be resolved; one that leads to a directory is passed over as a
// directory is.
Found lookAtLink(NamedFiles& state, const Text& source, Text& resolved) {
  platform::FileInfo target;
  const Status probed = platform::pathInfo(source, &target);
  if (probed.ok && target.kind == PathKind::directory) return Found::nothing;
  const Status status = resolvePath(source, &resolved);
  if (!probed.ok && !status.ok) return Found::nothing;
  if (!probed.ok || !status.ok) {
    failCopy(state, probed.ok ? status : probed);
    return Found::failed;
  }
  return Found::file;
}

// True when nothing is at `destination` and no step will put anything there; a destination
// that is taken is told. The new directory holds only what the run made in it; a name that the
// file system takes for one of those in a way of its own is found when the copy is made.
bool destinationIsFree(const DuplicationRun& run, const NamedFiles& state,
                       const Text& destination) {
  const bool taken = samePath(destination, run.plan.newProjectFile) ||
                     state.made.find(destination) != MadePathIndex::Made::no;
  if (taken) tellNotCopied(kNotCopiedDestinationExists, destination);
  return !taken;
}

// Notes a path that the step made, for the removal and for the look-ups that follow.
void noteMade(DuplicationRun& run, NamedFiles& state, MadePath made) {
  state.made.add(made);
  run.made.push_back(std::move(made));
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
    const MadePathIndex::Made made = state.made.find(folder);
    if (made == MadePathIndex::Made::directory) return true;
    // A file of the run at a folder's place (one of the copies, say): the place is taken.
    if (made == MadePathIndex::Made::file) {
      tellNotCopied(kNotCopiedDestinationExists, destination);
      return false;
    }
    Status madeFolder = platform::checkPathLength(folder, true);
    if (madeFolder.ok && run.dryRun) {
      tellUndone(kDryRunMakeDirectory, folder);
    } else if (madeFolder.ok) {
      madeFolder = makeDirectory(folder);
    }
    if (madeFolder.nameTaken) {
      tellNotCopied(kNotCopiedDestinationExists, destination);
      return false;
    }
    if (!madeFolder.ok) {
      failCopy(state, madeFolder);
      return false;
    }
    noteMade(run, state, {folder, true});
    return true;
  });
}

// Copies the file that one item of the project file names in the project's directory to the
// place that the same item of the new project file names.
void takeNamedPath(DuplicationRun& run, NamedFiles& state, std::string_view source,
                   std::string_view destination) {
  // A destination outside the new directory is one that the rewrite left naming the old
  // project; the run lists those lines at its end. After an interruption nothing more is copied.
  if (!liesIn(destination, run.plan.newDir) || platform::interruption() != 0) return;
  const ProjectEntry& project = selectedProject(run);
  // The project file is the rewrite's to write, wherever a field names it again.
  if (samePath(source, project.projectFile)) return;
  PathKind kind = PathKind::nothing;
  if (Status looked = state.kinds.kindOf(source, project.directory, &kind); !looked.ok) {
    failCopy(state, looked);
    return;
  }
  if (kind == PathKind::nothing || kind == PathKind::directory) return;
  CopyPair pair{Text(source), Text(destination)};
  if (!state.handled.insert(pathPairKey(source, destination)).second) return;
  Text resolved;
  if (kind == PathKind::link && lookAtLink(state, pair.source, resolved) != Found::file) return;
  state.named.push_back(pair);

  if (hasDotPart(source.substr(project.directory.size() + 1)) ||
      hasDotPart(destination.substr(run.plan.newDir.size() + 1))) {
    tellNotCopied(kNotCopiedDotPart, source);
    return;
  }
  if (!resolveDirectory(run, state)) return;
  bool inside = false;
  if (kind == PathKind::link) {
    inside = liesIn(resolved, state.resolvedDirectory);
  } else if (Status checked = fileLiesInside(state, source, &inside); !checked.ok) {
    failCopy(state, checked);
    return;
  }
  if (!inside) {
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
    // What was there already is not the run's to remove.
    if (copied.nameTaken) {
      run.made.pop_back();
      tellNotCopied(kNotCopiedDestinationExists, pair.destination);
    } else {
      failCopy(state, copied);
    }
    return;
  }
  state.made.add(run.made.back());
  ++state.copied;
}

// True when `path`, a path in the project's directory, can name a file: one past the system's
// limits names nothing, as a missing one does, and is passed over before anything is kept of it.
bool mayBeFile(std::string_view path) {
  return platform::checkPathLength(std::string(path), false).ok;
}

// Looks at one field of the project file: each of its paths in the project's directory, with
// the path the new project file names in its place, which the rewrite's path rules make of it
// (a path begins and ends at the edges where those rules take a whole path).
void takeNamedField(DuplicationRun& run, NamedFiles& state, std::string_view field) {
  (void)forEachPathIn(field, selectedProject(run).directory, [&](std::string_view path) {
    if (!mayBeFile(path)) return true;
    state.rewritten.assign(path);
    // The name is no path: its rule is not taken.
    HeaderFollower noHeader;
    replaceProjectPaths(run, state.rewritten, 0, noHeader, false);
    takeNamedPath(run, state, path, state.rewritten);
    return true;
  });
}

}  // namespace

bool copyNamedFiles(DuplicationRun& run, std::string_view project,
                    std::vector<CopyPair>& namedFiles) {
  const ProjectEntry& selected = selectedProject(run);
  namedFiles.clear();
  // Without a directory no path lies in it.
  if (selected.directory.empty()) return true;
  NamedFiles state(run);
  state.handled.insert(pathPairKey(selected.projectFile, run.plan.newProjectFile));
  for (const CopyPair& pair : run.plan.copies) {
    if (!pair.source.empty()) state.handled.insert(pathPairKey(pair.source, pair.destination));
  }
  forEachField(project, [&](std::string_view field) { takeNamedField(run, state, field); });
  // A dry run has told each copy on its own line.
  if (state.copied > 0 && !run.dryRun) {
    printPieces({ownText(kNamedFilesCopied), ownText(": "),
                 ownText(formatNumber(static_cast<double>(state.copied))), ownText("\r\n")});
  }
  namedFiles = std::move(state.named);
  return state.copiedAll;
}
