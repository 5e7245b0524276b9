// Registering the new project: its workspace line, the backup, and the workspace file replaced
// in one step by a completely written new version.
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/field_pass.h"
#include "platform/platform.h"

namespace {

constexpr FileSlot kWorkspaceSlot = 2;
constexpr FileSlot kBackupSlot = 3;
constexpr std::string_view kCrLf = "\r\n";

// A file of ours that is removed when it goes out of scope, or when the process is interrupted,
// unless it was kept (renamed to `destination`). Its slot must be closed before it goes. A file
// that cannot be removed is named, so that the user can remove it.
struct TemporaryFile {
  explicit TemporaryFile(Text finalPath) : destination(std::move(finalPath)) {}
  Text destination;  // the file this one becomes; messages name it, not the temporary name
  Text path;
  bool kept = false;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (path.empty()) return;
    if (!kept) {
      if (Status deleted = deleteFile(path); !deleted.ok) {
        reportFailure(kCannotDelete, path, deleted);
      }
    }
    platform::forgetTemporaryFile(path);
  }
};

// Creates a new file in `directory` under a name that exists nowhere yet and opens it in `slot`.
// A name that is taken is passed over before the open; a failed open is not tried again under
// another name, so that a failure leaves one file behind at most, which its reason names.
Status createTemporaryFile(std::string_view directory, FileSlot slot, TemporaryFile& file) {
  constexpr int kAttempts = 16;
  for (int attempt = 1;; ++attempt) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::uint64_t number = platform::uniqueNumber();
    Text name(directory);
    name += ".projdup-";
    for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(number >> shift) & 0xF];
    name += ".tmp";
    // The last name is tried whatever it finds, so the system tells why none could be had.
    if (attempt < kAttempts && platform::pathExists(name)) continue;
    // Watched before it exists, so that no moment leaves it behind after an interruption.
    platform::watchTemporaryFile(name);
    Status created = openNewFile(name, slot);
    if (!created.ok) {
      platform::forgetTemporaryFile(name);
      return created;
    }
    file.path = std::move(name);
    return created;
  }
}

// The workspace line of the details field `field`: the field cut before the double quote that
// opens its fourth item, when that item begins with "H8S", with "0" appended. Returns false when
// the field has no such item.
bool cutDetailsLine(std::string_view field, Text& line) {
  int quotes = 0;
  for (std::size_t pos = 0; pos < field.size(); ++pos) {
    if (field[pos] != '"' || ++quotes < 7) continue;
    if (field.substr(pos + 1, 3) != "H8S") return false;
    line.assign(field.substr(0, pos));
    line += '0';
    return true;
  }
  return false;
}

// Builds newProjectLine from the details field of the new project file; the last details header
// wins. Without a usable one, the line is made from the new project's own name and paths.
bool buildProjectLine(DuplicationRun& run) {
  const Text& source = run.plan.newProjectFile;
  bool found = false;
  auto takeDetailsField = [&] {
    const Text& field = run.currentField;
    // Both headers hold "[", which most fields lack.
    if (findText(1, field, "[") != 0 && (findText(1, field, "[PROJECT_DETAILS]") != 0 ||
                                         findText(1, field, "[WORKSPACE_DETAILS]") != 0)) {
      run.sectionFlag = 1;
    } else if (run.sectionFlag == 1) {
      Text line;
      if (cutDetailsLine(field, line)) {
        run.newProjectLine = std::move(line);
        found = true;
      }
      run.sectionFlag = 0;
    }
  };
  if (!openPass(source) || !readEachFieldOnly(run, source, takeDetailsField)) return false;
  if (!found) {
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
  if (!openPass(workspace) || !readEachField(run, workspace, takeRead)) return false;
  if (insertion.beforeRead < 0) insertion.lineEnd = lastLineEnd;
  return true;
}

// Writes the workspace's bytes to the backup unchanged and to the new version with the new
// project line inserted.
bool writeWorkspaceVersions(DuplicationRun& run, const Text& workspace, const Insertion& insertion,
                            const TemporaryFile& newVersion, const TemporaryFile& backup) {
  const Text& line = run.newProjectLine;
  auto writeBoth = [&](std::string_view bytes, bool toBackup) -> bool {
    if (Status written = writeText(kWorkspaceSlot, bytes); !written.ok) {
      reportFailure(kCannotWrite, newVersion.destination, written);
      return false;
    }
    if (!toBackup) return true;
    if (Status written = writeText(kBackupSlot, bytes); !written.ok) {
      reportFailure(kCannotWrite, backup.destination, written);
      return false;
    }
    return true;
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
  bool ok = openPass(workspace) && readEachField(run, workspace, copyRead);
  if (ok && insertion.beforeRead < 0) {
    if (!insertion.fileEndsWithLineEnd) ok = writeBoth(insertion.lineEnd, false);
    ok = ok && writeBoth(line, false) && writeBoth(insertion.lineEnd, false);
  }
  return ok;
}

// Flushes and closes a slot written for `file`, reporting the first failure.
bool finishWriting(FileSlot slot, const TemporaryFile& file) {
  Status status = flushSlot(slot);
  Status closed = closeFile(slot);
  if (status.ok) status = closed;
  if (!status.ok) reportFailure(kCannotWrite, file.destination, status);
  return status.ok;
}

// Renames a completed temporary file over its destination and makes the rename durable.
bool putInPlace(TemporaryFile& file) {
  if (Status renamed = platform::renameFile(file.path, file.destination); !renamed.ok) {
    reportFailure(kCannotReplace, file.destination, renamed);
    return false;
  }
  file.kept = true;
  platform::forgetTemporaryFile(file.path);
  Text directory = workspaceDirectoryOf(file.destination);
  if (Status synced = platform::syncDirectory(directory); !synced.ok) {
    reportFailure(kCannotWrite, directory, synced);
    return false;
  }
  return true;
}

}  // namespace

bool registerProject(DuplicationRun& run) {
  if (!buildProjectLine(run)) return false;

  // A workspace path that is a link: the file it points to is replaced and the link stays.
  Text workspace;
  if (Status resolved = platform::resolvePath(run.workspacePath, &workspace); !resolved.ok) {
    reportFailure(kCannotOpen, run.workspacePath, resolved);
    return false;
  }
  Insertion insertion;
  if (!locateInsertion(run, workspace, insertion)) return false;

  TemporaryFile newVersion(workspace);
  TemporaryFile backup(joinText(run.workspacePath, ".bak"));
  if (Status created =
          createTemporaryFile(workspaceDirectoryOf(workspace), kWorkspaceSlot, newVersion);
      !created.ok) {
    reportFailure(kCannotWrite, newVersion.destination, created);
    return false;
  }
  if (Status created =
          createTemporaryFile(workspaceDirectoryOf(backup.destination), kBackupSlot, backup);
      !created.ok) {
    reportFailure(kCannotWrite, backup.destination, created);
    (void)closeFile(kWorkspaceSlot);
    return false;
  }
  if (!writeWorkspaceVersions(run, workspace, insertion, newVersion, backup)) {
    (void)closeFile(kWorkspaceSlot);
    (void)closeFile(kBackupSlot);
    return false;
  }
  bool newVersionDone = finishWriting(kWorkspaceSlot, newVersion);
  bool backupDone = finishWriting(kBackupSlot, backup);
  if (!newVersionDone || !backupDone) return false;

  for (const TemporaryFile* file : {&newVersion, &backup}) {
    if (Status copied = platform::copyPermissions(workspace, file->path); !copied.ok) {
      reportFailure(kCannotWrite, file->destination, copied);
      return false;
    }
  }
  // The backup is in place before the workspace file is touched.
  return putInPlace(backup) && putInPlace(newVersion);
}
