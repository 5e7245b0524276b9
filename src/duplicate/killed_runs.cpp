// What a run that was interrupted, killed or cut off by a power loss can leave, and what keeps it
// from leaving more: the marker of an unfinished copy, the sync of the directories a run made,
// and the clearing of another run's leftovers under the workspace lock.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/paths.h"
#include "duplicate/steps.h"
#include "platform/platform.h"
#include "textfile/temporary_file.h"

namespace {

// The names in `folder`, as its listing gives them.
Status listNames(const Text& folder, std::vector<Text>& names) {
  return platform::listDirectory(folder, [&](std::string_view name, platform::PathKind) {
    names.emplace_back(name);
    return true;
  });
}

// Removes `path` and all it holds. A link is removed, never followed: a file's link and a
// POSIX link to a directory go as files do, and a Windows link to a directory (a junction)
// as an empty directory does; only a real directory is listed and emptied.
Status removeTree(const Text& path) {
  Status deleted = platform::deleteFile(path);
  platform::PathKind kind = platform::PathKind::nothing;
  if (deleted.ok || (platform::lookUpPath(path, &kind).ok && kind == platform::PathKind::nothing)) {
    return platform::Status::success();
  }
  if (platform::removeDirectory(path).ok) return platform::Status::success();
  // A file that cannot go is told with its own reason.
  if (kind != platform::PathKind::directory) return deleted;
  std::vector<Text> names;
  if (Status listed = listNames(path, names); !listed.ok) return listed;
  for (const Text& name : names) {
    // On Windows a short name lists an entry once more; it is gone by then.
    if (Status removed = removeTree(pathInDirectory(path, name)); !removed.ok) return removed;
  }
  return platform::removeDirectory(path);
}

// What the run puts at one path of its new directory.
struct Expected {
  enum class Kind : std::uint8_t { folder, bytes, copyOf };
  Kind kind = Kind::folder;
  std::string_view bytes;   // bytes: what the run writes there
  std::string_view source;  // copyOf: the file it copies there
};

// What the run puts in its new directory, by contentKey.
using ExpectedContents = std::unordered_map<std::string, Expected>;

// The key of a path in the new directory, as the file system compares names, whichever
// separators it was written with.
std::string contentKey(const DuplicationRun& run, std::string_view path) {
  return platform::fileNameKey(foldedBelow(path, run.plan.workspaceDir));
}

// What the run puts in its new directory, below the directory itself: the marker (empty), the
// new project file (`rewritten`), the copies that `copies` found sources for and the folders on
// their way.
ExpectedContents expectedContents(const DuplicationRun& run, const CopyLookUps& copies,
                                  std::string_view rewritten) {
  const FilePlan& plan = run.plan;
  ExpectedContents expected;
  // What the run makes first at a path is what is there.
  auto expect = [&](std::string_view path, Expected what) {
    expected.emplace(contentKey(run, path), what);
  };
  expect(unfinishedMarkerIn(plan.newDir), {Expected::Kind::bytes, {}, {}});
  expect(plan.newProjectFile, {Expected::Kind::bytes, rewritten, {}});
  for (std::size_t copy = 0; copy < kCopyPairs; ++copy) {
    if (!copies.sourceThere[copy]) continue;
    expect(plan.copies[copy].destination, {Expected::Kind::copyOf, {}, plan.copies[copy].source});
  }
  for (const NamedFileStep& step : copies.namedSteps) {
    if (step.kind != NamedFileStep::Kind::copy) continue;
    (void)forEachFolderBelow(step.pair.destination, plan.newDir, [&](const Text& folder) {
      expect(folder, {});
      return true;
    });
    expect(step.pair.destination, {Expected::Kind::copyOf, {}, step.pair.source});
  }
  return expected;
}

// The bytes the comparison reads of each file at a time.
constexpr std::size_t kCompareBlock = std::size_t{1} << 16;

// Tells in `*begins` whether the file at `path` holds what `expected` puts there, or its
// beginning, as a copy or a write cut short leaves: read block by block through `buffers` (two
// blocks), never whole.
Status holdsBeginningOf(const Expected& expected, const Text& path, char* buffers, bool* begins) {
  *begins = false;
  platform::FileHandle left;
  platform::FileHandle source;
  Status opened = platform::openFile(path, platform::FileMode::readShared, left);
  if (opened.ok && expected.kind == Expected::Kind::copyOf) {
    opened = platform::openFile(Text(expected.source), platform::FileMode::readShared, source);
  }
  if (!opened.ok) return opened;
  char* const theirs = buffers + kCompareBlock;
  for (std::size_t offset = 0;;) {
    std::size_t count = 0;
    if (Status read = readFully(left, buffers, kCompareBlock, &count); !read.ok) return read;
    if (count == 0) break;
    const char* ours = nullptr;
    if (expected.kind == Expected::Kind::bytes) {
      if (count > expected.bytes.size() - offset) return Status::success();
      ours = expected.bytes.data() + offset;
    } else {
      std::size_t got = 0;
      if (Status read = readFully(source, theirs, count, &got); !read.ok) return read;
      if (got < count) return Status::success();
      ours = theirs;
    }
    if (std::memcmp(buffers, ours, count) != 0) return Status::success();
    offset += count;
  }
  *begins = true;
  return Status::success();
}

// True when `path`, which the run puts nothing at, is a short name that a Windows listing gives
// for another entry of the same folder, which is looked at under its own name.
bool isOtherEntrysName(const DuplicationRun& run, const Text& path) {
  Text spelled;
  return absolutePath(path, &spelled).ok && contentKey(run, spelled) != contentKey(run, path);
}

// Tells in `*ours` whether everything that `folder` holds, and every folder in it, is what
// `expected` has the run put there, or a temporary file of the run's; `buffers` as
// holdsBeginningOf reads through them.
Status holdsOnlyOurs(const DuplicationRun& run, const ExpectedContents& expected, char* buffers,
                     const Text& folder, bool* ours) {
  std::vector<Text> names;
  if (Status listed = listNames(folder, names); !listed.ok) return listed;
  for (const Text& name : names) {
    const Text path = pathInDirectory(folder, name);
    platform::PathKind kind = platform::PathKind::nothing;
    if (Status looked = platform::lookUpPath(path, &kind); !looked.ok) return looked;
    const auto found = expected.find(contentKey(run, path));
    if (found == expected.end()) {
      if ((kind == platform::PathKind::file && isTemporaryName(name)) ||
          isOtherEntrysName(run, path)) {
        continue;
      }
      *ours = false;
      return Status::success();
    }
    const bool folderExpected = found->second.kind == Expected::Kind::folder;
    if (kind != (folderExpected ? platform::PathKind::directory : platform::PathKind::file)) {
      *ours = false;
      return Status::success();
    }
    Status looked = folderExpected ? holdsOnlyOurs(run, expected, buffers, path, ours)
                                   : holdsBeginningOf(found->second, path, buffers, ours);
    if (!looked.ok || !*ours) return looked;
  }
  *ours = true;
  return Status::success();
}

// Tells in `*ours` whether the new directory, marked as an unfinished copy, is a leftover of a
// run of this one's: no project line of the workspace has its directory or its project file in
// it, and it holds only what this run puts there (holdsOnlyOurs).
Status isOurLeftover(const DuplicationRun& run, const CopyLookUps& copies, std::string_view project,
                     bool* ours) {
  const Text& newDir = run.plan.newDir;
  *ours = !run.projects.namesNewDirectory;
  if (!*ours) return platform::Status::success();
  const Text rewritten = rewrittenBytes(run, project);
  std::vector<char> buffers(2 * kCompareBlock);
  return holdsOnlyOurs(run, expectedContents(run, copies, rewritten), buffers.data(), newDir, ours);
}

}  // namespace

Text unfinishedMarkerIn(std::string_view directory) {
  return pathInDirectory(directory, kUnfinishedMarker);
}

CheckEnd clearKilledRunLeftovers(const DuplicationRun& run, const CopyLookUps& copies,
                                 std::string_view project) {
  const Text directory = directoryOf(run.workspacePath);
  const Text& newDir = run.plan.newDir;
  bool marked = false;
  if (!pathExists(unfinishedMarkerIn(newDir), &marked).ok) marked = false;
  // Only what the rerun makes again may go: a folder with anything else in it is the user's now.
  if (marked) {
    bool ours = false;
    if (!passes(kCannotRead, isOurLeftover(run, copies, project, &ours))) return CheckEnd::failed;
    if (!ours) {
      printRefusal(kLeftoverKept, newDir);
      printRefusal(kNameTakenByPath);
      return CheckEnd::refused;
    }
  }
  // A dry run removes nothing; it tells the directory that the real run says it removed.
  if (run.dryRun) {
    if (marked) printAbout(kDryRunRemoveLeftover, newDir);
    return CheckEnd::passed;
  }
  // A killed run's temporary files (whole or partial copies of the workspace) and folders (a new
  // directory before it got its name). A directory that cannot be listed is left as it is; the
  // run finds out soon enough whether it can work there.
  std::vector<Text> names;
  (void)listNames(directory.empty() ? Text(".") : directory, names);
  for (const Text& name : names) {
    if (isTemporaryName(name) && !passes(kCannotDelete, removeTree(joinText(directory, name)))) {
      return CheckEnd::failed;
    }
  }
  if (!marked) return CheckEnd::passed;
  if (!passes(kCannotDelete, removeTree(newDir))) return CheckEnd::failed;
  printWarning(kUnfinishedCopyRemoved, newDir);
  return CheckEnd::passed;
}

bool syncNewProject(const DuplicationRun& run, const MadePaths& made) {
  // A dry run made none.
  if (run.dryRun) return true;
  // One sync of the file system, where the system has one, makes the copies durable too.
  if (platform::kSyncsWholeFileSystems) {
    return passes(kCannotWrite,
                  platform::syncDirectory(run.plan.newDir, platform::Sync::fileSystem));
  }
  for (auto path = made.rbegin(); path != made.rend(); ++path) {
    if (path->directory && !passes(kCannotWrite, platform::syncDirectory(path->path))) {
      return false;
    }
  }
  return true;
}
