// Numbered file slots, the field reader over the IDE's text files, and whole-file operations.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "text/text.h"
#include "textfile/file_operations.h"

using platform::Status;

// A slot number from 1 to 256. The run reads through slot 1 and writes through slot 2.
using FileSlot = int;

enum class OpenMode : int { readWrite = 0, read = 1, write = 2, append = 3 };

// Opens `path` in `slot`, closing any file the slot held. Reading refuses what is not a regular
// file. Opening a file that another slot holds fails and leaves that file untouched. On failure
// the slot holds no file.
Status openFile(std::string_view path, OpenMode mode, FileSlot slot);

// Opens `path` in `slot` for writing as a new file: it must not exist in any form (a link is
// never followed) and is created readable and writable by its owner only. A file the slot held
// is closed first. On failure the slot holds no file and nothing is created.
Status openNewFile(std::string_view path, FileSlot slot);

// What ended a field.
enum class FieldEnding { comma, lineFeed, crLf, nul, endOfFile };

// The bytes of an ending as they stood in the file ("" for the end of the file).
std::string_view endingBytes(FieldEnding ending);

// What one readField did.
enum class ReadOutcome {
  field,    // a field was read into the target
  noField,  // the end of the file came before a field began, or the read failed; the target is
            // unchanged, but for a failure while a field is read back (see readField): empty
};

// Every byte one readField consumed: `skipped` + the field + endingBytes(`ending`) are exactly
// the bytes taken from the file. With noField, `skipped` holds the blanks before the end.
struct FieldRead {
  ReadOutcome outcome = ReadOutcome::noField;
  std::string skipped;
  FieldEnding ending = FieldEnding::endOfFile;
};

// Reads the next field of the slot's file into `target` and tells in `account` what it read.
// Blanks and tabs before a field are skipped; a field ends at a comma outside double quotes, LF,
// CR LF, NUL or the end of the file, and its ending is dropped from it. A slot without a file
// gives noField. A failed read returns its status, with noField. The file is read in blocks of
// 64 KiB; a field that ends in the block after the one it starts in is taken from the two. A
// longer one is read back from the file once its end is found, so that it is held once, in a
// target with room for a block more (a caller lengthens it in place); when the file has become
// shorter by then, the field is the bytes it still gives, ended by the end of the file, and the
// next read goes on at that end.
Status readField(FileSlot slot, Text& target, FieldRead& account);

// True when the slot's position is at the end of its file, or the slot holds no file.
bool atEnd(FileSlot slot);

// Writes every byte of `text` at the slot's position; writing to a slot without a file fails.
Status writeText(FileSlot slot, std::string_view text);

// Forces the slot's written data to the storage device.
Status flushSlot(FileSlot slot);

// Closes the slot's file; the slot then holds no file. A failed close after writes means the
// writes may be lost. Closing an empty slot succeeds.
Status closeFile(FileSlot slot);

// Creates one directory; its parent must exist.
Status makeDirectory(std::string_view path);

// Copies `source` to `destination`, a new file (see copyNewFile), and, where
// platform::kSyncsWholeFileSystems is false, forces the copy to the storage device before it
// returns; elsewhere the caller syncs the file system before anything names the copy.
Status copyFile(std::string_view source, std::string_view destination);

// Deletes one file.
Status deleteFile(std::string_view path);

// The path up to and including its last path separator; empty when it has none. A double-byte
// character whose second byte is a separator's does not end the directory.
Text directoryOf(std::string_view path);
// The size of directoryOf(path), found without a copy.
std::size_t directoryLength(std::string_view path);

// Opens `path` for reading in `slot` (a file that another program holds is waited for, as
// retryWhileHeld does) and reads it field by field into `target`, calling `take(account)` after
// every read that did not fail (`account` tells what it read).
// The pass ends at the end of the file, at a read that gives no field, at a failed read, or when
// `take` returns false; the slot is then closed. Returns the failure of the open (operation
// "open") or of a read; `take` reports its own.
template <typename Take>
Status readEachField(std::string_view path, FileSlot slot, Text& target, FieldRead& account,
                     Take take) {
  if (Status opened = retryWhileHeld([&] { return openFile(path, OpenMode::read, slot); });
      !opened.ok) {
    return opened;
  }
  for (;;) {
    // Made in place for each read: a status is too large to assign field by field.
    Status read = readField(slot, target, account);
    // A file that shrank while it was read gives no field before the size taken at the open.
    if (!read.ok || !take(account) || account.outcome == ReadOutcome::noField || atEnd(slot)) {
      (void)closeFile(slot);
      return read;
    }
  }
}
