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

// The state of the look-ups: what the run will have made by each step, as if every copy and
// folder before it had been made.
struct NamedFiles {
  NamedFiles(const DuplicationRun& run, CopyLookUps& lookUps)
      : made(run), found(lookUps), rules(projectRules(run)) {}
  MadePathIndex made;
  CopyLookUps& found;
  PathKinds kinds;
  // The pairs met so far and those the other steps make, and the directories passed over, by
  // their keys (pathPairKey).
  std::unordered_set<std::string> handled;
  ProjectRules rules;  // the rewrite's, which give each path's place in the new project file
  Text rewritten;      // the field being read, as the new project file holds it
  enum class Directory { unresolved, resolved, failed };
  Directory directory = Directory::unresolved;
  Text resolvedDirectory;  // the project's directory with every link followed, once resolved
  // The folders of the named files found, every link followed, to lie in the project's
  // directory or not, by key.
  std::unordered_map<std::string, bool> folderInside;
};

// The key of a source and a destination together.
std::string pathPairKey(std::string_view source, std::string_view destination) {
  std::string key = platform::fileNameKey(source);
  key += '\0';
  key += platform::fileNameKey(destination);
  return key;
}

// Notes that the copy step tells the file at `path` as not copied, and why.
void noteNotCopied(NamedFiles& state, std::string_view why, std::string_view path) {
  NamedFileStep& step = state.found.namedSteps.emplace_back();
  step.kind = NamedFileStep::Kind::notCopied;
  step.why = why;
  step.told = Text(path);
}

// Notes a look-up that failed; the copy step tells it and then fails.
void failCopy(NamedFiles& state, const Status& status) {
  NamedFileStep& step = state.found.namedSteps.emplace_back();
  step.kind = NamedFileStep::Kind::failed;
  step.failure = status;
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

// Tells in `*inside` whether the file at `source`, which is no link, lies in the project's
// directory with every link followed: it does when each folder on its way is a real directory;
// otherwise when its folder does, resolved once for all its files.
Status fileLiesInside(const DuplicationRun& run, NamedFiles& state, std::string_view source,
                      bool* inside) {
  if (state.kinds.reachedThroughDirectories(source, selectedProject(run).directory)) {
    *inside = true;
    return platform::Status::success();
  }
  const Text folder = directoryOf(source);
  std::string key = platform::fileNameKey(folder);
  if (auto known = state.folderInside.find(key); known != state.folderInside.end()) {
    *inside = known->second;
    return Status::success();
  }
  Text resolved;
  if (Status status = resolvePath(folder, &resolved); !status.ok) return status;
  *inside = resolved == state.resolvedDirectory || liesIn(resolved, state.resolvedDirectory);
  state.folderInside.emplace(std::move(key), *inside);
  return Status::success();
}

// True when `source`, a link, leads to a file, and then gives in `resolved` where it leads. A
// link that leads nowhere is no directory and cannot be resolved; one that leads to a directory
// is passed over as a directory is. A look-up that fails where the other does not is noted.
bool linkLeadsToFile(NamedFiles& state, const Text& source, Text& resolved) {
  platform::FileInfo target;
  const Status probed = platform::pathInfo(source, &target);
  if (probed.ok && target.kind == PathKind::directory) return false;
  const Status status = resolvePath(source, &resolved);
  if (probed.ok != status.ok) failCopy(state, probed.ok ? status : probed);
  return probed.ok && status.ok;
}

// True when nothing is at `destination` and no step will put anything there; a destination
// that is taken is told. The new directory holds only what the run made in it; a name that the
// file system takes for one of those in a way of its own is found when the copy is made.
bool destinationIsFree(const DuplicationRun& run, NamedFiles& state, const Text& destination) {
  const bool taken = platform::namesEqualAsFileNames(destination, run.plan.newProjectFile) ||
                     state.made.find(destination) != MadePathIndex::Made::no;
  if (taken) noteNotCopied(state, kNotCopiedDestinationExists, destination);
  return !taken;
}

// Notes the folders between the new directory and `destination` as made, as the copy step will
// make them; false, noted as not copied, when a file of the run is at a folder's place (one of
// the copies, say).
bool foldersCanBeMade(const DuplicationRun& run, NamedFiles& state, const Text& destination) {
  return forEachFolderBelow(destination, run.plan.newDir, [&](const Text& folder) {
    if (state.made.find(folder) == MadePathIndex::Made::file) {
      noteNotCopied(state, kNotCopiedDestinationExists, destination);
      return false;
    }
    state.made.add({folder, true});
    return true;
  });
}

// Decides what the copy step does with the file that one item of the project file names in the
// project's directory, to be copied to the place that the same item of the new project file
// names; `looked` and `kind` tell what is at `source`, which is no directory and not nothing.
void takeNamedPath(const DuplicationRun& run, NamedFiles& state, std::string_view source,
                   std::string_view destination, const Status& looked, PathKind kind) {
  // A destination outside the new directory is one that the rewrite left naming the old
  // project; the run lists those lines at its end.
  if (!liesIn(destination, run.plan.newDir)) return;
  const ProjectEntry& project = selectedProject(run);
  // The project file is the rewrite's to write, wherever a field names it again.
  if (platform::namesEqualAsFileNames(source, project.projectFile)) return;
  if (!looked.ok) {
    failCopy(state, looked);
    return;
  }
  CopyPair pair{Text(source), Text(destination)};
  if (!state.handled.insert(pathPairKey(source, destination)).second) return;
  Text resolved;
  if (kind == PathKind::link && !linkLeadsToFile(state, pair.source, resolved)) return;
  state.found.namedFiles.push_back(pair);

  if (hasDotPart(source.substr(project.directory.size() + 1)) ||
      hasDotPart(destination.substr(run.plan.newDir.size() + 1))) {
    noteNotCopied(state, kNotCopiedDotPart, source);
    return;
  }
  if (!resolveDirectory(run, state)) return;
  bool inside = false;
  if (kind == PathKind::link) {
    inside = liesIn(resolved, state.resolvedDirectory);
  } else if (Status checked = fileLiesInside(run, state, source, &inside); !checked.ok) {
    failCopy(state, checked);
    return;
  }
  if (!inside) {
    noteNotCopied(state, kNotCopiedLeavesDirectory, source);
    return;
  }
  if (!destinationIsFree(run, state, pair.destination) ||
      !foldersCanBeMade(run, state, pair.destination)) {
    return;
  }
  state.made.add({pair.destination, false});
  // A step's kind is a copy unless it says otherwise.
  state.found.namedSteps.emplace_back().pair = std::move(pair);
}

// True when `path`, a path in the project's directory, can name a file: one past the system's
// limits names nothing, as a missing one does, and is passed over before anything is kept of it.
bool mayBeFile(std::string_view path) {
  return platform::withinLimits(path, platform::Limit::file);
}

// Tells in `*there` whether something is at `source`, a source of the seven copies: through the
// kinds of the project's directory where it lies there, so that a field that names it again asks
// the system nothing more.
Status sourceExists(const DuplicationRun& run, NamedFiles& state, const Text& source, bool* there) {
  const std::string_view directory = selectedProject(run).directory;
  if (directory.empty() || !liesIn(source, directory) || !mayBeFile(source)) {
    return pathExists(source, there);
  }
  PathKind kind = PathKind::nothing;
  Status looked = state.kinds.kindOf(source, directory, &kind);
  *there = kind != PathKind::nothing;
  return looked;
}

// Looks at one field of the project file: each of its paths in the project's directory, with
// the path the new project file names in its place, which the rewrite's path rules make of it
// (a path begins and ends at the edges where those rules take a whole path).
void takeNamedField(const DuplicationRun& run, NamedFiles& state, std::string_view field) {
  const std::string_view directory = selectedProject(run).directory;
  std::string_view path;
  for (std::size_t from = 0; nextPathIn(field, directory, from, path);) {
    // After an interruption nothing more is looked at.
    if (platform::interruption() != 0) return;
    if (!mayBeFile(path)) continue;
    // What names nothing or a directory is passed over wherever the new project file puts it,
    // so most paths need no new place; a failure is told only where a file would be copied.
    PathKind kind = PathKind::nothing;
    const Status looked = state.kinds.kindOf(path, directory, &kind);
    if (looked.ok && (kind == PathKind::nothing || kind == PathKind::directory)) continue;
    state.rewritten.assign(path);
    // The name is no path: its rule is not taken.
    HeaderFollower noHeader;
    replaceProjectPaths(state.rules, state.rewritten, 0, noHeader, false);
    takeNamedPath(run, state, path, state.rewritten, looked, kind);
  }
}

// The copy step's state: what the run has made so far, and how the copies went.
struct NamedCopies {
  NamedCopies(const DuplicationRun& run, MadePaths& paths) : made(paths), index(run, paths) {}
  MadePaths& made;  // the run's, which the step appends to
  MadePathIndex index;
  int copied = 0;
  bool copiedAll = true;
};

// Reports a copy that failed; the step then fails.
void failCopy(NamedCopies& copies, const Status& status) {
  // A copy that an interruption stopped is no failure to tell: the run is taken back anyway.
  if (platform::interruption() == 0) printFailure(kCannotCopy, status);
  copies.copiedAll = false;
}

// Makes the folders between the new directory and `destination` that the run has not made yet,
// each noted before the files in it.
bool makeFoldersFor(const DuplicationRun& run, NamedCopies& copies, const Text& destination) {
  return forEachFolderBelow(destination, run.plan.newDir, [&](const Text& folder) {
    if (copies.index.find(folder) == MadePathIndex::Made::directory) return true;
    Status madeFolder = Status::success();
    if (run.dryRun) {
      printAbout(kDryRunMakeDirectory, folder);
    } else {
      madeFolder = platform::makeDirectory(folder);
    }
    if (madeFolder.nameTaken) {
      printWarning(kNotCopiedDestinationExists, destination);
      return false;
    }
    if (!madeFolder.ok) {
      failCopy(copies, madeFolder);
      return false;
    }
    const MadePath made{folder, true};
    copies.index.add(made);
    copies.made.push_back(made);
    return true;
  });
}

// Copies one named file, making the folders on its way first.
void copyNamedFile(const DuplicationRun& run, NamedCopies& copies, const CopyPair& pair) {
  if (!makeFoldersFor(run, copies, pair.destination)) return;
  // Noted before the copy: one that fails half-way may leave its destination.
  copies.made.push_back({pair.destination, false});
  if (run.dryRun) {
    tellUndoneCopy(pair);
  } else if (Status copied = copyFile(pair.source, pair.destination); !copied.ok) {
    // What was there already is not the run's to remove.
    if (copied.nameTaken) {
      copies.made.pop_back();
      printWarning(kNotCopiedDestinationExists, pair.destination);
    } else {
      failCopy(copies, copied);
    }
    return;
  }
  copies.index.add(copies.made.back());
  ++copies.copied;
}

}  // namespace

CopyLookUps lookUpCopies(const DuplicationRun& run, std::string_view project) {
  CopyLookUps found;
  NamedFiles state(run, found);
  const FilePlan& plan = run.plan;
  for (std::size_t copy = 0; copy < kCopyPairs; ++copy) {
    const Text& source = plan.copies[copy].source;
    if (!source.empty()) {
      found.sourceLookUps[copy] = sourceExists(run, state, source, &found.sourceThere[copy]);
    }
  }
  const ProjectEntry& selected = selectedProject(run);
  // Without a directory no path lies in it.
  if (selected.directory.empty()) return found;
  // What the run makes before the named files: the new directory, its marker and the copies.
  state.made.add({plan.newDir, true});
  state.made.add({unfinishedMarkerIn(plan.newDir), false});
  state.handled.insert(pathPairKey(selected.projectFile, plan.newProjectFile));
  for (std::size_t copy = 0; copy < kCopyPairs; ++copy) {
    const CopyPair& pair = plan.copies[copy];
    if (pair.source.empty()) continue;
    state.handled.insert(pathPairKey(pair.source, pair.destination));
    if (found.sourceLookUps[copy].ok && found.sourceThere[copy]) {
      state.made.add({pair.destination, false});
    }
  }
  forEachField(project, [&](std::string_view field) { takeNamedField(run, state, field); });
  return found;
}

bool copyNamedFiles(const DuplicationRun& run, const CopyLookUps& found, MadePaths& made) {
  NamedCopies copies(run, made);
  for (const NamedFileStep& step : found.namedSteps) {
    // After an interruption nothing more is copied; the run is taken back.
    if (platform::interruption() != 0) break;
    switch (step.kind) {
      case NamedFileStep::Kind::copy:
        copyNamedFile(run, copies, step.pair);
        break;
      case NamedFileStep::Kind::notCopied:
        printWarning(step.why, step.told);
        break;
      case NamedFileStep::Kind::failed:
        failCopy(copies, step.failure);
        break;
    }
  }
  // A dry run has told each copy on its own line.
  if (copies.copied > 0 && !run.dryRun) {
    printPieces({ownText(kNamedFilesCopied), ownText(": "),
                 ownText(formatNumber(static_cast<double>(copies.copied))), ownText("\r\n")});
  }
  return copies.copiedAll;
}
