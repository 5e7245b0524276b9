// Registering the new project: its workspace line, the backup, and the workspace file replaced
// in one step by a completely written new version.
#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/field_pass.h"
#include "duplicate/rewrite_paths.h"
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

// Builds newProjectLine from the details field of the new project file, as the rewrite noted it
// or else as the file read back gives it; the last details header wins. Without a usable one,
// or when the one found names another project (a details line left from elsewhere), the line is
// made from the new project's own name and paths.
bool buildProjectLine(DuplicationRun& run, const RewriteNotes& notes) {
  bool found = false;
  if (notes.detailsLineNoted) {
    found = !notes.detailsLine.empty();
    run.newProjectLine = notes.detailsLine;
  } else {
    // The search goes on from the details header the rewrite's own search ended on, so that a
    // header last in the file makes its first field a details field.
    DetailsLineSearch details;
    details.afterHeader = notes.endsAfterHeader;
    const bool read = readFieldsOf(run, run.plan.newProjectFile,
                                   [&] { takeDetailsField(details, run.currentField); });
    if (!read) return false;
    found = details.found;
    if (found) run.newProjectLine = std::move(details.line);
  }
  if (!found || !beginsWithItem(run.newProjectLine, run.newName)) {
    Text line;
    for (const Text* item : {&run.newName, &run.plan.newDir, &run.plan.newProjectFile}) {
      line += '"';
      line += *item;
      line += "\" ";
    }
    run.newProjectLine = line + "0";
  }
  return true;
}

bool endsLine(FieldEnding ending) {
  return ending == FieldEnding::lineFeed || ending == FieldEnding::crLf;
}

// Where the new line goes: before the read that starts the line holding the first
// "[INFORMATION]" field after the last "[PROJECTS]" field, ending with that line's own line end.
// Without such a field it goes at the end of the file.
struct Insertion {
  long long beforeRead = -1;  // index of the read to insert before; -1 for the end of the file
  std::string_view lineEnd = kCrLf;
  bool fileEndsWithLineEnd = true;
};

bool locateInsertion(DuplicationRun& run, const Text& workspace, Insertion& insertion) {
  long long read = 0;
  long long lineStart = 0;
  bool seekingLineEnd = false;
  bool seenProjects = false;
  std::string_view lastLineEnd = kCrLf;
  auto takeRead = [&](ReadOutcome outcome) {
    FieldEnding ending = run.fieldRead.ending;
    if (outcome == ReadOutcome::field) {
      const Text& field = run.currentField;
      if (findText(1, field, "[PROJECTS]") != 0) {
        seenProjects = true;
        insertion.beforeRead = -1;
        seekingLineEnd = false;
      } else if (seenProjects && insertion.beforeRead < 0 &&
                 findText(1, field, "[INFORMATION]") != 0) {
        insertion.beforeRead = lineStart;
        insertion.lineEnd = kCrLf;
        seekingLineEnd = true;
      }
      if (endsLine(ending)) {
        lastLineEnd = endingBytes(ending);
        if (seekingLineEnd) insertion.lineEnd = lastLineEnd;
        seekingLineEnd = false;
      }
    }
    insertion.fileEndsWithLineEnd =
        outcome == ReadOutcome::field
            ? endsLine(ending)
            : run.fieldRead.skipped.empty() && insertion.fileEndsWithLineEnd;
    ++read;
    if (outcome == ReadOutcome::field && endsLine(ending)) lineStart = read;
    return true;
  };
  if (!readPass(run, workspace, takeRead)) return false;
  if (insertion.beforeRead < 0) insertion.lineEnd = lastLineEnd;
  return true;
}

// Writes the workspace's bytes to the backup unchanged and to the new version with the new
// project line inserted.
bool writeWorkspaceVersions(DuplicationRun& run, const Text& workspace, const Insertion& insertion,
                            const TemporaryFile& newVersion, const TemporaryFile& backup) {
  const Text& line = run.newProjectLine;
  auto writeTo = [](const TemporaryFile& file, std::string_view bytes) {
    Status written = writeText(file.slot, bytes);
    if (!written.ok) {
      written.path = file.target;
      printFailure(kCannotWrite, written);
    }
    return written.ok;
  };
  auto writeBoth = [&](std::string_view bytes, bool toBackup) {
    return writeTo(newVersion, bytes) && (!toBackup || writeTo(backup, bytes));
  };
  long long read = 0;
  auto copyRead = [&](ReadOutcome outcome) {
    bool ok = true;
    if (read++ == insertion.beforeRead) {
      ok = writeBoth(line, false) && writeBoth(insertion.lineEnd, false);
    }
    ok = ok && writeBoth(run.fieldRead.skipped, true);
    if (ok && outcome == ReadOutcome::field) {
      ok = writeBoth(run.currentField, true) && writeBoth(endingBytes(run.fieldRead.ending), true);
    }
    return ok;
  };
  bool ok = readPass(run, workspace, copyRead);
  if (ok && insertion.beforeRead < 0) {
    if (!insertion.fileEndsWithLineEnd) ok = writeBoth(insertion.lineEnd, false);
    ok = ok && writeBoth(line, false) && writeBoth(insertion.lineEnd, false);
  }
  return ok;
}

// How one attempt at the registration ended.
enum class Attempt { done, failed, workspaceChanged };

// Writes the backup and the new version of `workspace` from what it holds now, into `newVersion`
// and `backup`, and puts both in place, unless the workspace file changed since it was read
// (another program saved it): then nothing is put in place.
Attempt putVersionsInPlace(DuplicationRun& run, const Text& workspace, TemporaryFile& newVersion,
                           TemporaryFile& backup) {
  platform::FileStamp read;
  if (Status stamped = platform::stampFile(workspace, &read); !stamped.ok) {
    printFailure(kCannotOpen, stamped);
    return Attempt::failed;
  }
  Insertion insertion;
  if (!locateInsertion(run, workspace, insertion)) return Attempt::failed;

  // Both take the workspace file's properties: its permissions, or its attributes and DACL.
  Status created = createTemporaryFile(workspace, workspace, kWriteSlot, newVersion);
  if (created.ok) {
    created =
        createTemporaryFile(joinText(run.workspacePath, ".bak"), workspace, kBackupSlot, backup);
  }
  if (!created.ok) {
    printFailure(kCannotWrite, created);
    return Attempt::failed;
  }
  if (!writeWorkspaceVersions(run, workspace, insertion, newVersion, backup)) {
    return Attempt::failed;
  }
  platform::FileStamp now;
  if (Status stamped = platform::stampFile(workspace, &now); !stamped.ok) {
    printFailure(kCannotOpen, stamped);
    return Attempt::failed;
  }
  if (now != read) return Attempt::workspaceChanged;
  // The backup is in place before the workspace file is touched.
  for (TemporaryFile* file : {&backup, &newVersion}) {
    // The last moment an interruption can still take the run back.
    if (platform::interruption() != 0) return Attempt::failed;
    bool replaced = false;
    Status committed = commitTemporaryFile(*file, &replaced);
    // Once renamed, the workspace names the new project, whatever fails after.
    if (file == &newVersion && replaced) run.registered = true;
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
Attempt registerOnce(DuplicationRun& run, const Text& workspace) {
  TemporaryFile newVersion;
  TemporaryFile backup;
  const Attempt attempt = putVersionsInPlace(run, workspace, newVersion, backup);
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

bool registerProject(DuplicationRun& run, const RewriteNotes& notes) {
  if (!buildProjectLine(run, notes)) return false;

  // A workspace path that is a link: the file it points to is replaced and the link stays.
  Text workspace;
  if (Status resolved = resolvePath(run.workspacePath, &workspace); !resolved.ok) {
    printFailure(kCannotOpen, resolved);
    return false;
  }
  // A dry run tells the line, which the list's end would get, and changes nothing.
  if (run.dryRun) {
    tellUndone(kDryRunProjectLine, run.newProjectLine);
    return true;
  }
  // A change made by another program while the new version was written is read in, not
  // overwritten; a file that keeps changing ends the run.
  constexpr int kAttempts = 3;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    switch (registerOnce(run, workspace)) {
      case Attempt::done:
        return takeOutUnfinishedMarker(run);
      case Attempt::failed:
        return false;
      case Attempt::workspaceChanged:
        break;
    }
  }
  printLine(kWorkspaceChanged);
  return false;
}
