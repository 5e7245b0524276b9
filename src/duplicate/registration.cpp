// Registering the new project: its workspace line, the backup, and the workspace file replaced
// in one step by a completely written new version.
#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/read_file.h"
#include "duplicate/steps.h"
#include "platform/platform.h"
#include "textfile/temporary_file.h"

namespace {

constexpr std::string_view kCrLf = "\r\n";

// True when `line` begins with the double-quoted item `name`.
bool beginsWithItem(std::string_view line, std::string_view name) {
  return line.size() >= name.size() + 2 && line[0] == '"' && line.substr(1, name.size()) == name &&
         line[name.size() + 1] == '"';
}

// The new project's workspace line: the one the new project file's details fields give, or,
// without one or when it names another project (a details line left from elsewhere), the one
// made from the new project's own name and paths.
Text projectLineFor(const DuplicationRun& run, const RewrittenProject& rewritten) {
  if (beginsWithItem(rewritten.detailsLine, run.newName)) return rewritten.detailsLine;
  Text line;
  for (const Text* item : {&run.newName, &run.plan.newDir, &run.plan.newProjectFile}) {
    line += '"';
    line += *item;
    line += "\" ";
  }
  return line + "0";
}

// Where the new line goes in the workspace file's bytes: at the start of the line holding the
// first "[INFORMATION]" field after the last "[PROJECTS]" field; npos without such a field, for
// the end of the file.
std::size_t insertionPoint(std::string_view workspace) {
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t information = kNone;
  bool seenProjects = false;
  forEachField(workspace, [&](std::string_view field) {
    if (field.find("[PROJECTS]") != kNone) {
      seenProjects = true;
      information = kNone;
    } else if (seenProjects && information == kNone && field.find("[INFORMATION]") != kNone) {
      information = static_cast<std::size_t>(field.data() - workspace.data());
    }
  });
  if (information == kNone) return kNone;
  const std::size_t lineFeed = workspace.rfind('\n', information);
  return lineFeed == kNone ? 0 : lineFeed + 1;
}

// The line end whose LF stands at `lineFeed` in `bytes` (a field ends at every LF, with the CR
// before it), or CR LF when there is none (npos).
std::string_view lineEndAt(std::string_view bytes, std::size_t lineFeed) {
  if (lineFeed == std::string_view::npos) return kCrLf;
  return lineFeed > 0 && bytes[lineFeed - 1] == '\r' ? kCrLf : "\n";
}

// Writes the workspace's bytes to the backup unchanged and to the new version with the new
// project line inserted (insertionPoint), ending with the line end of the line it goes before, or
// at the end of the file with the file's last kind of line end, after one when the file does not
// end with a line.
bool writeWorkspaceVersions(std::string_view workspace, std::string_view line,
                            TemporaryFile& newVersion, TemporaryFile& backup) {
  auto writeTo = [](TemporaryFile& file, std::string_view bytes) {
    Status written = file.out.write(bytes);
    written.path = file.target;
    return passes(kCannotWrite, written);
  };
  if (!writeTo(backup, workspace)) return false;
  const std::size_t at = insertionPoint(workspace);
  if (at != std::string_view::npos) {
    return writeTo(newVersion, workspace.substr(0, at)) && writeTo(newVersion, line) &&
           writeTo(newVersion, lineEndAt(workspace, workspace.find('\n', at))) &&
           writeTo(newVersion, workspace.substr(at));
  }
  const std::string_view lineEnd = lineEndAt(workspace, workspace.rfind('\n'));
  const bool endsWithLine = workspace.empty() || workspace.ends_with('\n');
  return writeTo(newVersion, workspace) && (endsWithLine || writeTo(newVersion, lineEnd)) &&
         writeTo(newVersion, line) && writeTo(newVersion, lineEnd);
}

// True when two looks at a file found the same version of it: the same file on its volume, of
// the same size, last written at the same time.
bool sameVersion(const platform::FileInfo& left, const platform::FileInfo& right) {
  return left.volume == right.volume && left.index == right.index && left.size == right.size &&
         left.modified == right.modified;
}

// How one attempt at the registration ended.
enum class Attempt { done, failed, workspaceChanged };

// Writes the backup and the new version of `workspace` with the project line `line` from what it
// holds now, into `newVersion` and `backup`, and puts both in place, unless the workspace file
// changed since it was read (another program saved it): then nothing is put in place. Sets
// `registered` once the new version has replaced the workspace file.
Attempt putVersionsInPlace(const DuplicationRun& run, const Text& workspace, std::string_view line,
                           TemporaryFile& newVersion, TemporaryFile& backup, bool& registered) {
  auto look = [&](platform::FileInfo& into) {
    return passes(kCannotOpen, platform::pathInfo(workspace, &into));
  };
  platform::FileInfo read;
  FileBytes bytes;
  if (!look(read) || !readFileOrTell(workspace, bytes)) return Attempt::failed;
  // Both take the workspace file's properties: its permissions, or its attributes and DACL.
  Status created = createTemporaryFile(workspace, workspace, newVersion);
  if (created.ok) {
    created = createTemporaryFile(joinText(run.workspacePath, ".bak"), workspace, backup);
  }
  if (!passes(kCannotWrite, created) || !writeWorkspaceVersions(bytes, line, newVersion, backup)) {
    return Attempt::failed;
  }
  platform::FileInfo now;
  if (!look(now)) return Attempt::failed;
  if (!sameVersion(now, read)) return Attempt::workspaceChanged;
  // The backup is in place before the workspace file is touched.
  for (TemporaryFile* file : {&backup, &newVersion}) {
    // The last moment an interruption can still take the run back.
    if (platform::interruption() != 0) return Attempt::failed;
    bool replaced = false;
    Status committed = commitTemporaryFile(*file, &replaced);
    // Once renamed, the workspace names the new project, whatever fails after.
    if (file == &newVersion && replaced) registered = true;
    if (!committed.ok) {
      reportFailure(committed.call == platform::Call::rename ? kCannotReplace : kCannotWrite,
                    committed);
      return Attempt::failed;
    }
  }
  return Attempt::done;
}

// One attempt, after which what was not put in place goes: a file that stays is named after the
// failure that left it, so that the user can delete it, the backup's before the new version's.
Attempt registerOnce(const DuplicationRun& run, const Text& workspace, std::string_view line,
                     bool& registered) {
  TemporaryFile newVersion;
  TemporaryFile backup;
  const Attempt attempt = putVersionsInPlace(run, workspace, line, newVersion, backup, registered);
  for (TemporaryFile* file : {&backup, &newVersion}) {
    (void)passes(kCannotDelete, discardTemporaryFile(*file));
  }
  return attempt;
}

// The new project is no unfinished copy once the workspace names it: the last step of the
// registration. A marker that stays is harmless while the workspace names the directory, but
// not once the IDE takes the project out of it, so its removal is on the disk before the run
// says it is done; a run that cannot remove it has not finished its job, and says so.
bool takeOutUnfinishedMarker(const DuplicationRun& run) {
  const Text marker = unfinishedMarkerIn(run.plan.newDir);
  bool there = true;
  if (Status deleted = platform::deleteFile(marker);
      !deleted.ok && !(pathExists(marker, &there).ok && !there)) {
    printFailure(kCannotDelete, deleted);
    return false;
  }
  return passes(kCannotWrite, platform::syncDirectory(run.plan.newDir));
}

}  // namespace

Registration registerProject(const DuplicationRun& run, const RewrittenProject& rewritten,
                             const Text& workspaceFile) {
  Registration registration;
  registration.projectLine = projectLineFor(run, rewritten);
  // A dry run tells the line, which the list's end would get, and changes nothing.
  if (run.dryRun) {
    printAbout(kDryRunProjectLine, registration.projectLine);
    registration.done = true;
    return registration;
  }
  // A change made by another program while the new version was written is read in, not
  // overwritten; a file that keeps changing ends the run.
  constexpr int kAttempts = 3;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    const Attempt ended =
        registerOnce(run, workspaceFile, registration.projectLine, registration.registered);
    if (ended == Attempt::done) registration.done = takeOutUnfinishedMarker(run);
    if (ended != Attempt::workspaceChanged) return registration;
  }
  printLine(kWorkspaceChanged);
  return registration;
}
