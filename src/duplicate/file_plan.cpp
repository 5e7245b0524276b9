// The file plan: the project's source files found in its project file, the new project's
// directory and paths, and the seven copies.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/field_pass.h"
#include "duplicate/rewrite_paths.h"
#include "platform/platform.h"

namespace {

// Where the first ".src" and the first ".c" of a field stand, as findText tells places (1 for
// the first byte, 0 for none).
struct SourceMarks {
  std::int32_t src = 0;
  std::int32_t c = 0;
};

// Finds both marks of `field` in one walk over its dots, which most fields hold few of.
SourceMarks findSourceMarks(std::string_view field) {
  SourceMarks marks;
  constexpr auto kLastPlace = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  for (std::size_t dot = field.find('.'); dot != std::string_view::npos;
       dot = field.find('.', dot + 1)) {
    // A place beyond the reach of a 32-bit number is not told, nor is any after it.
    if (dot >= kLastPlace) break;
    const std::string_view after = field.substr(dot + 1);
    const auto place = static_cast<std::int32_t>(dot + 1);
    if (marks.c == 0 && after.starts_with('c')) marks.c = place;
    if (marks.src == 0 && after.starts_with("src")) marks.src = place;
    if (marks.c != 0 && marks.src != 0) break;
  }
  return marks;
}

// Takes the startup and main C file paths from one field of the project file. Fields that do
// not name the project's directory are passed over; a later match replaces an earlier one.
void takeSourceField(DuplicationRun& run) {
  const Text& field = run.currentField;
  FilePlan& plan = run.plan;
  if (findText(1, field, plan.directoryKey) == 0) return;
  const SourceMarks marks = findSourceMarks(field);
  if (std::int32_t s = marks.src; s != 0) {
    plan.sourceSrc = midText(field, 2, s + 2);
  }
  // "types_beep.c" holds ".c", so only a field with ".c" is searched for it.
  if (std::int32_t c = marks.c; c != 0 && findText(1, field, "types_beep.c") == 0) {
    plan.sourceC = midText(field, 2, c);
  }
}

// Fails, reported, when `status` did.
bool passes(std::string_view what, const Status& status) {
  if (!status.ok) printFailure(what, status);
  return status.ok;
}

// `directory` as a folder is named to the user: without the separator that ends it, but for the
// root of a drive or of the file system.
Text folderName(std::string_view directory) {
  if (directory.size() > 1 && platform::isPathSeparator(directory.back()) &&
      directory[directory.size() - 2] != ':') {
    directory.remove_suffix(1);
  }
  return Text(directory);
}

// Fails, told, when `path` would pass the system's limits. A path that the run makes under a name
// of its own (a temporary name, the unfinished marker) is told by the folder it would go in,
// `folder`, as that is what the user can shorten; any other path by itself.
bool fitsLimits(const Text& path, bool directory, std::string_view folder = {}) {
  if (platform::checkPathLength(path, directory).ok) return true;
  if (folder.empty()) {
    printWarning({ownText(kPathTooLong), ownText(": "), fileText(path), ownText("\r\n")});
  } else {
    printWarning({ownText(kFolderTooLongForWorkFiles), ownText(": "), fileText(folderName(folder)),
                  ownText("\r\n")});
  }
  return false;
}

// The checks made before anything is created, so that what the system can tell now does not
// end the run half-way.
bool checkBeforeMaking(const DuplicationRun& run) {
  const FilePlan& plan = run.plan;
  Text workspace;
  if (!passes(kCannotOpen, platform::resolvePath(run.workspacePath, &workspace))) return false;
  const Text backup = joinText(run.workspacePath, ".bak");
  const Text workspaceDirectory = workspaceDirectoryOf(workspace);
  const Text backupDirectory = workspaceDirectoryOf(backup);
  if (!fitsLimits(plan.newDir, true)) return false;
  // The new directory is made under a temporary name first (see makeNewDirectory).
  const Text staging = temporaryPathFor(plan.newDir);
  if (!fitsLimits(staging, true, plan.workspaceDir) ||
      !fitsLimits(unfinishedMarkerIn(staging), false, plan.workspaceDir) ||
      !fitsLimits(plan.newProjectFile, false) ||
      !fitsLimits(unfinishedMarkerIn(plan.newDir), false, plan.newDir) ||
      !fitsLimits(backup, false) ||
      !fitsLimits(temporaryPathFor(workspace), false, workspaceDirectory) ||
      !fitsLimits(temporaryPathFor(backup), false, backupDirectory)) {
    return false;
  }
  for (const CopyPair& pair : plan.copies) {
    if (!fitsLimits(pair.destination, false)) return false;
  }
  // A program that holds the workspace file may let it go in a moment, as at every open of it.
  if (Status replaceable = retryWhileHeld([&] { return platform::checkReplaceable(workspace); });
      !replaceable.ok) {
    reportFailure(kCannotReplace, replaceable);
    return false;
  }
  bool backupExists = false;
  if (!passes(kCannotReplace, platform::pathExists(backup, &backupExists))) return false;
  if (backupExists && !passes(kCannotReplace, platform::checkReplaceable(backup))) return false;
  // Each directory that gets a temporary file must take a new file now.
  if (!passes(kCannotWrite, platform::checkDirectoryTakesFiles(workspaceDirectory))) return false;
  return backupDirectory == workspaceDirectory ||
         passes(kCannotWrite, platform::checkDirectoryTakesFiles(backupDirectory));
}

// Makes the new directory with its unfinished marker inside. Both are made under a temporary
// name that is then renamed to the new directory, so that the new directory is never there
// without the marker, whenever the run is killed; what a killed run leaves under the temporary
// name is cleared by the next run as its temporary files are.
bool makeNewDirectory(DuplicationRun& run) {
  const Text& newDir = run.plan.newDir;
  const Text staging = temporaryPathFor(newDir, platform::uniqueNumber());
  if (Status made = makeDirectory(staging); !made.ok) {
    printFailure(kCannotMakeDirectory, made);
    return false;
  }
  run.made.push_back({staging, true});
  const Text marker = unfinishedMarkerIn(staging);
  run.made.push_back({marker, false});
  if (Status marked = openNewFile(marker, kWriteSlot); !marked.ok) {
    printFailure(kCannotWrite, marked);
    return false;
  }
  if (Status closed = closeFile(kWriteSlot); !closed.ok) {
    printFailure(kCannotWrite, closed);
    return false;
  }
  if (Status renamed = platform::renameDirectory(staging, newDir); !renamed.ok) {
    printFailure(kCannotMakeDirectory, renamed);
    return false;
  }
  run.made = {{newDir, true}, {unfinishedMarkerIn(newDir), false}};
  return true;
}

// A dry run tells the new directory, and notes it with its marker as made, as the real run has
// them by now.
void planNewDirectory(DuplicationRun& run) {
  const Text& newDir = run.plan.newDir;
  tellUndone(kDryRunMakeDirectory, newDir);
  run.made = {{newDir, true}, {unfinishedMarkerIn(newDir), false}};
}

// True when `path` is `directory` or lies in it, as file names compare.
bool isInDirectory(std::string_view path, std::string_view directory) {
  return path.size() >= directory.size() &&
         platform::namesEqualAsFileNames(path.substr(0, directory.size()), directory) &&
         (path.size() == directory.size() || platform::isPathSeparator(path[directory.size()]));
}

// `path`, which begins with `directory` (a path that ends in a separator), with its parts after
// `directory` joined by the system's separator and each "." and empty part left out and each
// ".." taking the part before it away; empty when a ".." would leave `directory`. Whole
// characters are read, so that the second byte of a double-byte character is no separator.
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

}  // namespace

Text pathInDirectory(std::string_view directory, std::string_view name) {
  Text path(directory);
  path += platform::kPathSeparator;
  path += name;
  return path;
}

bool scanProjectFile(DuplicationRun& run, NamedFieldScan& named) {
  const ProjectEntry& project = selectedProject(run);
  FilePlan& plan = run.plan;
  plan.directoryKey = midText(project.directory, 9);
  // The new directory is known by its name already; the copy of the named files asks for it.
  plan.workspaceDir = workspaceDirectoryOf(run.workspacePath);
  plan.newDir = joinText(plan.workspaceDir, run.newName);
  std::int8_t sectionFlag = 0;
  if (!readFieldsOf(run, project.projectFile, [&] {
        takeSourceField(run);
        keepNamedField(run, named, followDetailsHeader(run.currentField, sectionFlag));
      })) {
    return false;
  }

  // A project without such a file makes a new project without it, as it is.
  if (plan.sourceSrc.empty()) printWarningLine(kNoStartupFile);
  if (plan.sourceC.empty()) printWarningLine(kNoMainCFile);
  return true;
}

// The place of the startup file among the seven copies; the main C file, the other one that the
// scan finds, comes after it.
constexpr std::size_t kStartupCopy = 3;

bool planDestination(DuplicationRun& run) {
  const ProjectEntry& project = selectedProject(run);
  const Text& n = run.newName;
  FilePlan& plan = run.plan;
  plan.workspaceDir = workspaceDirectoryOf(run.workspacePath);
  plan.newDir = joinText(plan.workspaceDir, n);
  plan.newProjectFile = pathInDirectory(plan.newDir, joinText(n, ".hwp"));
  plan.copies = {{
      {pathInDirectory(project.directory, "defaultsession.hsf"),
       pathInDirectory(plan.newDir, "defaultsession.hsf")},
      {pathInDirectory(project.directory, joinText(project.name, ".tps")),
       pathInDirectory(plan.newDir, joinText(n, ".tps"))},
      {pathInDirectory(project.directory, joinText(project.name, ".nav")),
       pathInDirectory(plan.newDir, joinText(n, ".nav"))},
      {plan.sourceSrc, pathInDirectory(plan.newDir, joinText(n, "start.src"))},
      {plan.sourceC, pathInDirectory(plan.newDir, joinText(n, ".c"))},
      {pathInDirectory(project.directory, "types_beep.c"),
       pathInDirectory(plan.newDir, "types_beep.c")},
      {pathInDirectory(project.directory, "types_beep.h"),
       pathInDirectory(plan.newDir, "types_beep.h")},
  }};
  if (!checkBeforeMaking(run)) return false;
  if (run.dryRun) {
    planNewDirectory(run);
    return true;
  }
  return makeNewDirectory(run);
}

bool copyProjectFiles(DuplicationRun& run) {
  bool copiedAll = true;
  for (const CopyPair& pair : run.plan.copies) {
    // After an interruption nothing more is copied; the run is taken back.
    if (platform::interruption() != 0) return false;
    if (pair.source.empty()) {
      // The scan found no such file and said so; no path names it, so its kind is told.
      const bool startup = &pair == &run.plan.copies[kStartupCopy];
      printWarning({ownText(kCopySkipped), ownText(": "),
                    ownText(startup ? kStartupFile : kMainCFile), ownText("\r\n")});
      continue;
    }
    bool sourceExists = false;
    Status copied = platform::pathExists(pair.source, &sourceExists);
    if (copied.ok && !sourceExists) {
      printWarning({ownText(kCopySkipped), ownText(": "), fileText(pair.source), ownText("\r\n")});
      continue;
    }
    if (copied.ok) {
      // Noted before the copy: one that fails half-way may leave its destination.
      run.made.push_back({pair.destination, false});
      if (run.dryRun) {
        tellUndoneCopy(pair);
      } else {
        copied = copyFile(pair.source, pair.destination);
      }
    }
    if (!copied.ok) {
      if (platform::interruption() == 0) printFailure(kCannotCopy, copied);
      copiedAll = false;
    }
  }
  return copiedAll;
}

MadePathIndex::MadePathIndex(const DuplicationRun& run) : run_(run) {
  for (const MadePath& made : run.made) add(made);
}

std::string MadePathIndex::keyOf(std::string_view path) const {
  const FilePlan& plan = run_.plan;
  if (!isInDirectory(path, plan.newDir)) return {};
  // No link stands in what the run makes, so a "." or ".." part there means what the text says.
  const Text folded = foldedBelow(path, plan.workspaceDir);
  if (folded.empty() || !isInDirectory(folded, plan.newDir)) return {};
  return platform::fileNameKey(folded);
}

void MadePathIndex::add(const MadePath& made) {
  if (std::string key = keyOf(made.path); !key.empty()) made_[std::move(key)] = made.directory;
}

MadePathIndex::Made MadePathIndex::find(std::string_view path) const {
  const std::string key = keyOf(path);
  if (key.empty()) return Made::no;
  auto found = made_.find(key);
  if (found == made_.end()) return Made::no;
  return found->second ? Made::directory : Made::file;
}

Status lookUpMadePath(const DuplicationRun& run, const MadePathIndex& index, const Text& path,
                      bool* exists) {
  *exists = index.find(path) != MadePathIndex::Made::no;
  if (*exists) return platform::success();
  if (!run.dryRun) return platform::pathExists(path, exists);
  // A dry run made nothing: a path that would lead into the new directory names nothing there.
  const FilePlan& plan = run.plan;
  if (!isInDirectory(path, plan.newDir)) return platform::pathExists(path, exists);
  const Text folded = foldedBelow(path, plan.workspaceDir);
  if (folded.empty()) return platform::pathExists(path, exists);
  if (!isInDirectory(folded, plan.newDir)) return platform::pathExists(folded, exists);
  return platform::success();
}
