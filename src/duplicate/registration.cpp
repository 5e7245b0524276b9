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
  if (!rewritten.detailsLine.empty() && beginsWithItem(rewritten.detailsLine, run.newName)) {
    return rewritten.detailsLine;
  }
  Text line;
  for (const Text* item : {&run.newName, &run.plan.newDir, &run.plan.newProjectFile}) {
    line += '"';
    line += *item;
    line += "\" ";
  }
  return line + "0";
}

bool endsLine(std::string_view ending) { return ending == "\n" || ending == "\r\n"; }

// Where the new line goes in the workspace file's bytes: at the start of the line holding the
// first "[INFORMATION]" field after the last "[PROJECTS]" field, ending with that line's own line
// end. Without such a field it goes at the end of the file, after a line end of the file's last
// kind when the file does not end with one.
struct Insertion {
  std::size_t at = std::string_view::npos;  // npos for the end of the file
  std::string_view lineEnd = kCrLf;
  bool fileEndsWithLineEnd = true;
};

Insertion locateInsertion(std::string_view workspace) {
  Insertion insertion;
  std::size_t pos = 0;
  std::size_t lineStart = 0;
  bool seekingLineEnd = false;
  bool seenProjects = false;
  std::string_view lastLineEnd = kCrLf;
  forEachRead(workspace, [&](const FieldRead& read) {
    pos += read.skipped.size() + read.field.size() + read.ending.size();
    if (!read.hasField) {
      insertion.fileEndsWithLineEnd = read.skipped.empty() && insertion.fileEndsWithLineEnd;
      return true;
    }
    if (findText(1, read.field, "[PROJECTS]") != 0) {
      seenProjects = true;
      insertion.at = std::string_view::npos;
      seekingLineEnd = false;
    } else if (seenProjects && insertion.at == std::string_view::npos &&
               findText(1, read.field, "[INFORMATION]") != 0) {
      insertion.at = lineStart;
      insertion.lineEnd = kCrLf;
      seekingLineEnd = true;
    }
    insertion.fileEndsWithLineEnd = endsLine(read.ending);
    if (endsLine(read.ending)) {
      lastLineEnd = read.ending;
      if (seekingLineEnd) insertion.lineEnd = lastLineEnd;
      seekingLineEnd = false;
      lineStart = pos;
    }
    return true;
  });
  if (insertion.at == std::string_view::npos) insertion.lineEnd = lastLineEnd;
  return insertion;
}

// Writes the workspace's bytes to the backup unchanged and to the new version with the new
// project line inserted.
bool writeWorkspaceVersions(std::string_view workspace, std::string_view line,
                            TemporaryFile& newVersion, TemporaryFile& backup) {
  auto writeTo = [](TemporaryFile& file, std::string_view bytes) {
    Status written = file.out.write(bytes);
    if (!written.ok) {
      written.path = file.target;
      printFailure(kCannotWrite, written);
    }
    return written.ok;
  };
  if (!writeTo(backup, workspace)) return false;
  const Insertion insertion = locateInsertion(workspace);
  if (insertion.at != std::string_view::npos) {
    return writeTo(newVersion, workspace.substr(0, insertion.at)) && writeTo(newVersion, line) &&
           writeTo(newVersion, insertion.lineEnd) &&
           writeTo(newVersion, workspace.substr(insertion.at));
  }
  return writeTo(newVersion, workspace) &&
         (insertion.fileEndsWithLineEnd || writeTo(newVersion, insertion.lineEnd)) &&
         writeTo(newVersion, line) && writeTo(newVersion, insertion.lineEnd);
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
  platform::FileInfo read;
  if (Status stamped = platform::pathInfo(workspace, &read); !stamped.ok) {
    printFailure(kCannotOpen, stamped);
    return Attempt::failed;
  }
  FileBytes bytes;
  if (!readFileOrTell(workspace, bytes)) return Attempt::failed;

  // Both take the workspace file's properties: its permissions, or its attributes and DACL.
  Status created = createTemporaryFile(workspace, workspace, newVersion);
  if (created.ok) {
    created = createTemporaryFile(joinText(run.workspacePath, ".bak"), workspace, backup);
  }
  if (!created.ok) {
    printFailure(kCannotWrite, created);
    return Attempt::failed;
  }
  if (!writeWorkspaceVersions(bytes, line, newVersion, backup)) {
    return Attempt::failed;
  }
  platform::FileInfo now;
  if (Status stamped = platform::pathInfo(workspace, &now); !stamped.ok) {
    printFailure(kCannotOpen, stamped);
    return Attempt::failed;
  }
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
    if (Status discarded = discardTemporaryFile(*file); !discarded.ok) {
      printFailure(kCannotDelete, discarded);
    }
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
  if (Status synced = platform::syncDirectory(run.plan.newDir); !synced.ok) {
    printFailure(kCannotWrite, synced);
    return false;
  }
  return true;
}

}  // namespace

Registration registerProject(const DuplicationRun& run, const RewrittenProject& rewritten,
                             const Text& workspaceFile) {
  Registration registration;
  registration.projectLine = projectLineFor(run, rewritten);
  // A dry run tells the line, which the list's end would get, and changes nothing.
  if (run.dryRun) {
    tellUndone(kDryRunProjectLine, registration.projectLine);
    registration.done = true;
    return registration;
  }
  // A change made by another program while the new version was written is read in, not
  // overwritten; a file that keeps changing ends the run.
  constexpr int kAttempts = 3;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    switch (registerOnce(run, workspaceFile, registration.projectLine, registration.registered)) {
      case Attempt::done:
        registration.done = takeOutUnfinishedMarker(run);
        return registration;
      case Attempt::failed:
        return registration;
      case Attempt::workspaceChanged:
        break;
    }
  }
  printLine(kWorkspaceChanged);
  return registration;
}
