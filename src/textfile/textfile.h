// Numbered file slots, the field reader over the IDE's text files, and whole-file operations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "text/text.h"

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
  noField,  // the end of the file came before a field began; the target is unchanged
  failed,   // a read failed; the target is unchanged
};

// Every byte one readField consumed: `skipped` + the field + endingBytes(`ending`) are exactly
// the bytes taken from the file. With noField, `skipped` holds the blanks before the end.
struct FieldRead {
  ReadOutcome outcome = ReadOutcome::noField;
  std::string skipped;
  FieldEnding ending = FieldEnding::endOfFile;
  std::string reason;  // the system's text when a read failed
};

// Reads the next field of the slot's file into `target`. Blanks and tabs before a field are
// skipped; a field ends at a comma outside double quotes, LF, CR LF, NUL or the end of the file,
// and its ending is dropped from it. A slot without a file gives noField.
ReadOutcome readField(FileSlot slot, Text& target, FieldRead* account = nullptr);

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

// Copies `source` over `destination`, replacing an existing destination file.
Status copyFile(std::string_view source, std::string_view destination);

// Deletes one file.
Status deleteFile(std::string_view path);
