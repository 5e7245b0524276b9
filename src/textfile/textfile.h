// The IDE's text files read whole and cut into fields in memory, files written in large pieces,
// and whole-file operations.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "text/text.h"
#include "textfile/file_operations.h"

using platform::Status;

// The bytes of a file, held once.
struct FileBytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  operator std::string_view() const { return {data.get(), size}; }  // NOLINT: a view of them
};

// The reason told for a file too large to hold in memory.
inline constexpr std::string_view kTooLargeToHold = "not enough memory to hold the file";

// True when `size` bytes can be held in memory now: they are asked for, and let go at once.
bool canHold(std::uint64_t size);

// Reads the regular file at `path` whole into `bytes`, as far as the size it has when it is
// opened (a file that another program holds is waited for, as retryWhileHeld does). A file too
// large to hold in memory fails as a read, before anything of it is held. A failure to open it
// has the call Call::open; any other failure leaves `bytes` empty.
Status readWholeFile(std::string_view path, FileBytes& bytes);

// Reads from `file` at its position until `size` bytes are in `buffer` or the file ends; `*count`
// receives how many arrived.
Status readFully(platform::FileHandle& file, char* buffer, std::size_t size, std::size_t* count);

// One read of the field reader: the spaces and tabs before a field, the field, and the bytes
// that ended it. A field ends at a comma outside double quotes, LF, CR LF, NUL or the end of the
// bytes; double quotes stay in it. `skipped` + `field` + `ending` are exactly the bytes the read
// consumed. A read with no field is the end of the bytes after `skipped`.
struct FieldRead {
  std::string_view skipped;
  std::string_view field;
  std::string_view ending;  // "," "\n" "\r\n" "\0", or empty at the end of the bytes
  bool hasField = false;
};

// The bytes that end a field or quote it: a double quote, LF, CR, NUL and a comma.
inline constexpr auto kFieldBytes = [] {
  std::array<bool, 256> marks{};
  for (const unsigned char ends : {'"', '\n', '\r', '\0', ','}) marks[ends] = true;
  return marks;
}();

// True for a byte that ends or quotes a field.
inline bool isFieldByte(char next) { return kFieldBytes[static_cast<unsigned char>(next)]; }

// Cuts `bytes` into reads, calling `take(read)` for each in turn: at least once, so that empty
// bytes give one read without a field, and until the bytes end or `take` returns false. Returns
// false when `take` did.
template <typename Take>
bool forEachRead(std::string_view bytes, Take take) {
  std::size_t pos = 0;
  for (;;) {
    FieldRead read;
    const std::size_t start = pos;
    while (pos < bytes.size() && (bytes[pos] == ' ' || bytes[pos] == '\t')) ++pos;
    read.skipped = bytes.substr(start, pos - start);
    read.hasField = pos < bytes.size();
    const std::size_t fieldStart = pos;
    std::size_t endingSize = 0;
    bool quoted = false;
    for (;; ++pos) {
      // Most bytes are none of those that end or quote a field: the search passes over them.
      pos = static_cast<std::size_t>(std::find_if(bytes.begin() + pos, bytes.end(), isFieldByte) -
                                     bytes.begin());
      if (pos == bytes.size()) break;
      const char next = bytes[pos];
      if (next == '"') {
        quoted = !quoted;
      } else if (next == '\n' || next == '\0' || (next == ',' && !quoted)) {
        endingSize = 1;
        break;
      } else if (next == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n') {
        endingSize = 2;
        break;
      }
    }
    read.field = bytes.substr(fieldStart, pos - fieldStart);
    read.ending = bytes.substr(pos, endingSize);
    pos += endingSize;
    if (!take(read)) return false;
    if (!read.hasField || pos >= bytes.size()) return true;
  }
}

// Calls `take(field)` for each field of `bytes`, in order.
template <typename Take>
void forEachField(std::string_view bytes, Take take) {
  (void)forEachRead(bytes, [&](const FieldRead& read) {
    if (read.hasField) take(read.field);
    return true;
  });
}

// Follows a section header from one field to the next: for each field in turn, whether it is a
// header. Returns true for the field right after a header, which is no header itself.
struct HeaderFollower {
  bool afterHeader = false;
  bool follows(bool isHeader) {
    const bool justAfter = afterHeader && !isHeader;
    afterHeader = isHeader;
    return justAfter;
  }
};

// A file being written: bytes are gathered and handed to the system in pieces of up to 64 KiB,
// and a larger text goes out on its own. A failed write drops its bytes.
struct FileWriter {
  platform::FileHandle file;
  std::string pending;

  Status write(std::string_view bytes);
  // Hands what is gathered to the system.
  Status flush();
  // Writes out what is gathered, forces the file to the storage device when `sync`, and closes
  // it; the first failure is returned.
  Status close(bool sync);
};

// Copies `source` to `destination`, a new file (see copyNewFile), and, where
// platform::kSyncsWholeFileSystems is false, forces the copy to the storage device before it
// returns; elsewhere the caller syncs the file system before anything names the copy.
Status copyFile(const std::string& source, const std::string& destination);

// The path up to and including its last path separator; empty when it has none. A double-byte
// character whose second byte is a separator's does not end the directory.
Text directoryOf(std::string_view path);
// The size of directoryOf(path), found without a copy.
std::size_t directoryLength(std::string_view path);
