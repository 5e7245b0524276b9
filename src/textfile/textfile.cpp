#include "textfile/textfile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "text/byte_lanes.h"

namespace {

constexpr FileSlot kFirstSlot = 1;
constexpr FileSlot kLastSlot = 256;

// Bytes are read, and written, in blocks of this size.
constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

// One entry of the slot table. Its logical position is base + next + pending.size(): while
// reading, `base` is the file offset of buffer[0]; while writing, that of pending[0]. Only one
// of the read buffer and the write buffer holds bytes at a time.
struct SlotEntry {
  platform::FileHandle file;
  std::uint64_t size = 0;  // taken at the open, grown by this slot's writes
  std::uint64_t base = 0;
  // kBlockSize bytes and a few more once the slot has read; after the data, kLanes bytes 0xFF.
  std::unique_ptr<char[]> buffer;
  std::size_t next = 0;    // the first byte of buffer not yet consumed
  std::size_t filled = 0;  // the bytes of buffer that hold file data
  std::string pending;     // written bytes not yet handed to the system
  // The bytes, in the block before this one, of a field that crossed a refill, kept until its
  // end is found.
  std::string gathered;
  bool seekNeeded = false;  // the system's position is not `base` (read-ahead, read-back, failures)
  bool writable = false;    // opened in a mode that writes
};

// Never destroyed: a slot that still holds a file when the process ends is left to the system,
// so nothing can reach the table after it is gone.
std::array<SlotEntry, kLastSlot>& slotTable() {
  static auto* entries = new std::array<SlotEntry, kLastSlot>;
  return *entries;
}

bool validSlot(FileSlot slot) { return slot >= kFirstSlot && slot <= kLastSlot; }

// The entry of `slot` when it holds a file, otherwise null.
SlotEntry* heldSlot(FileSlot slot) {
  if (!validSlot(slot)) return nullptr;
  SlotEntry& entry = slotTable()[static_cast<std::size_t>(slot - kFirstSlot)];
  return entry.file.isOpen() ? &entry : nullptr;
}

Status slotFailure(platform::Call call, FileSlot slot) {
  if (!validSlot(slot)) {
    return platform::failure(call, "",
                             "file slot " + std::to_string(slot) + " is not between 1 and 256");
  }
  return platform::failure(call, "", "file slot " + std::to_string(slot) + " holds no file");
}

std::uint64_t positionOf(const SlotEntry& entry) {
  return entry.base + entry.next + entry.pending.size();
}

// Moves the system's position to the logical one when they have drifted apart.
Status syncPosition(SlotEntry& entry) {
  if (!entry.seekNeeded) return platform::success();
  Status moved = platform::seekFile(entry.file, entry.base);
  if (moved.ok) entry.seekNeeded = false;
  return moved;
}

// Hands the buffered writes to the system. Bytes whose write failed are dropped, not retried;
// the position stays past them.
Status flushPending(SlotEntry& entry) {
  if (entry.pending.empty()) return platform::success();
  Status written = syncPosition(entry);
  if (written.ok) written = platform::writeFile(entry.file, entry.pending);
  entry.base += entry.pending.size();
  entry.pending.clear();
  if (!written.ok) entry.seekNeeded = true;
  return written;
}

// Drops the unread part of the read buffer so that writing starts at the logical position.
void beginWriting(SlotEntry& entry) {
  if (entry.filled == 0) return;
  if (entry.next != entry.filled) entry.seekNeeded = true;
  entry.base += entry.next;
  entry.next = 0;
  entry.filled = 0;
}

// The position of the first byte at or after `at` that may end a field (NUL, LF, CR or comma),
// found sixteen bytes at a time; at `stop` or beyond when there is none before `stop`. The
// bytes up to kLanes past `stop` may be read and must not be among those four.
std::size_t nextEndCandidate(const char* data, std::size_t at, std::size_t stop) {
  const ByteLanes nul = splatLanes(0);
  const ByteLanes lineFeed = splatLanes('\n');
  const ByteLanes carriageReturn = splatLanes('\r');
  const ByteLanes comma = splatLanes(',');
  for (; at < stop; at += kLanes) {
    const ByteLanes bytes = loadLanes(data + at);
    const LaneMask mask =
        maskOf((bytes == nul) | (bytes == lineFeed) | (bytes == carriageReturn) | (bytes == comma));
    if (mask.low != 0) return at + firstLane(mask.low);
    if (mask.high != 0) return at + 8 + firstLane(mask.high);
  }
  return stop;
}

// Whether the bytes [from, to) of `data` hold an odd number of double quotes. Only a comma and
// the end of a block need it, so the quotes are counted then.
bool oddQuotes(const char* data, std::size_t from, std::size_t to) {
  const ByteLanes quote = splatLanes('"');
  // Every matching lane is 0xFF; folding them all together by XOR leaves their parity.
  std::uint64_t folded = 0;
  std::size_t at = from;
  for (; to - at >= kLanes; at += kLanes) {
    const LaneMask mask = maskOf(loadLanes(data + at) == quote);
    folded ^= mask.low ^ mask.high;
  }
  for (; at < to; ++at) folded ^= data[at] == '"' ? 1 : 0;
  folded ^= folded >> 32;
  folded ^= folded >> 16;
  folded ^= folded >> 8;
  return (folded & 1) != 0;
}

// Fetches the next block once the read buffer is used up; `filled` is 0 at the end of the file.
Status refill(SlotEntry& entry) {
  if (Status flushed = flushPending(entry); !flushed.ok) return flushed;
  entry.base += entry.filled;
  entry.next = 0;
  entry.filled = 0;
  if (Status moved = syncPosition(entry); !moved.ok) return moved;
  if (!entry.buffer) entry.buffer = std::make_unique_for_overwrite<char[]>(kBlockSize + kLanes);
  std::size_t count = 0;
  Status read = platform::readFile(entry.file, entry.buffer.get(), kBlockSize, &count);
  if (read.ok) {
    entry.filled = count;
    // The search for the end of a field reads whole groups of lanes; past the data they find
    // no end.
    std::memset(entry.buffer.get() + count, 0xFF, kLanes);
  }
  return read;
}

// Closes the entry's file after writing out what is buffered; the first failure is returned.
Status closeEntry(SlotEntry& entry) {
  Status flushed = flushPending(entry);
  Status closed = platform::closeFile(entry.file);
  entry.size = 0;
  entry.base = 0;
  entry.next = 0;
  entry.filled = 0;
  entry.pending.clear();
  entry.seekNeeded = false;
  entry.writable = false;
  return flushed.ok ? closed : flushed;
}

Status openInSlot(std::string_view path, platform::FileMode mode, FileSlot slot) {
  if (!validSlot(slot)) return slotFailure(platform::Call::open, slot);
  SlotEntry& entry = slotTable()[static_cast<std::size_t>(slot - kFirstSlot)];
  // A failure to close the old file cannot be told apart from the new open's outcome; dropped.
  (void)closeEntry(entry);
  // Emptied and new files have nothing in them; the others are measured as they open, for atEnd.
  const bool measured = mode != platform::FileMode::write && mode != platform::FileMode::createNew;
  platform::FileInfo info;
  if (Status opened =
          platform::openFile(std::string(path), mode, entry.file, measured ? &info : nullptr);
      !opened.ok) {
    return opened;
  }
  const std::uint64_t size = measured ? info.size : 0;
  entry.size = size;
  entry.base = mode == platform::FileMode::append ? size : 0;
  entry.writable = mode != platform::FileMode::read;
  return platform::success();
}

Status reportField(FieldRead& account, FieldEnding ending) {
  account.outcome = ReadOutcome::field;
  account.ending = ending;
  return platform::success();
}

// Consumes the spaces and tabs before a field. Returns false at the end of the file or when a
// read failed (then `*status` tells why).
bool skipBlanks(SlotEntry& entry, FieldRead& account, Status* status) {
  for (;;) {
    if (entry.next == entry.filled) {
      *status = refill(entry);
      if (!status->ok || entry.filled == 0) return false;
    }
    const char* data = entry.buffer.get();
    std::size_t start = entry.next;
    std::size_t at = start;
    while (at < entry.filled && (data[at] == ' ' || data[at] == '\t')) ++at;
    account.skipped.append(data + start, at - start);
    entry.next = at;
    if (at < entry.filled) return true;
  }
}

}  // namespace

Status openFile(std::string_view path, OpenMode mode, FileSlot slot) {
  platform::FileMode fileMode;
  switch (mode) {
    case OpenMode::readWrite:
      fileMode = platform::FileMode::readWrite;
      break;
    case OpenMode::read:
      fileMode = platform::FileMode::read;
      break;
    case OpenMode::write:
      fileMode = platform::FileMode::write;
      break;
    case OpenMode::append:
      fileMode = platform::FileMode::append;
      break;
    default:
      // The slot ends up empty, as after any failed open.
      if (validSlot(slot)) (void)closeFile(slot);
      return platform::failure(
          platform::Call::open, path,
          "open mode " + std::to_string(static_cast<int>(mode)) + " is not between 0 and 3");
  }
  return openInSlot(path, fileMode, slot);
}

Status openNewFile(std::string_view path, FileSlot slot) {
  return openInSlot(path, platform::FileMode::createNew, slot);
}

std::string_view endingBytes(FieldEnding ending) {
  switch (ending) {
    case FieldEnding::comma:
      return ",";
    case FieldEnding::lineFeed:
      return "\n";
    case FieldEnding::crLf:
      return "\r\n";
    case FieldEnding::nul:
      return std::string_view("\0", 1);
    case FieldEnding::endOfFile:
      break;
  }
  return "";
}

namespace {

// A target holding more than this for a field that fits in one buffer gives its buffer back.
constexpr std::size_t kLargeCapacity = 16 * kBlockSize;

// Puts the field of the file's bytes [start, end) into `target` and reports it with `ending`,
// once its end has been found in the block that the buffer holds (or at the end of the block
// before) and `entry.next` stands after that ending. The bytes before that block are read again
// from the file, the rest are taken from the buffer. The target gives back a larger buffer first,
// so that two long fields are never held at once. A file that now ends sooner gives the field
// of the bytes it still has, ended by the end of the file, and leaves the slot at that end. A
// failed seek or read leaves the target empty. The system's position is left away from the block.
Status takeFieldBack(SlotEntry& entry, std::uint64_t start, std::uint64_t end, FieldEnding ending,
                     Text& target, FieldRead& account) {
  const auto size = static_cast<std::size_t>(end - start);
  const auto fromFile = static_cast<std::size_t>(std::min(end, entry.base) - start);
  // The field is held with room for a block more, for the paths and the line end a caller adds.
  // A buffer that holds that and is not far larger is used again; any other is let go before the
  // new one is made, of that size exactly rather than a multiple of the old one.
  const std::size_t wanted = size + kBlockSize;
  if (target.capacity() < wanted ||
      target.capacity() > std::max(kLargeCapacity, wanted + wanted / 8)) {
    Text().swap(target);
    target.reserve(wanted);
  }
  target.clear();
  target.resize(size);
  entry.seekNeeded = true;
  Status status = platform::seekFile(entry.file, start);
  std::size_t got = 0;
  while (status.ok && got < fromFile) {
    std::size_t count = 0;
    status = platform::readFile(entry.file, target.data() + got, fromFile - got, &count);
    if (count == 0) break;
    got += count;
  }
  if (!status.ok) {
    Text().swap(target);
    return status;
  }
  if (got < fromFile) {
    // The next read goes on from the system's position, at the file's new end.
    target.resize(got);
    entry.base = start + got;
    entry.next = 0;
    entry.filled = 0;
    entry.seekNeeded = false;
    return reportField(account, FieldEnding::endOfFile);
  }
  std::memcpy(target.data() + fromFile, entry.buffer.get(), size - fromFile);
  return reportField(account, ending);
}

// Puts the field whose bytes are those gathered from the block before, followed by `rest`, into
// `target`, and reports it with `ending`.
Status takeGathered(SlotEntry& entry, std::string_view rest, FieldEnding ending, Text& target,
                    FieldRead& account) {
  if (target.capacity() > kLargeCapacity) Text().swap(target);
  target.assign(entry.gathered);
  target.append(rest);
  entry.gathered.clear();
  return reportField(account, ending);
}

}  // namespace

Status readField(FileSlot slot, Text& target, FieldRead& account) {
  account.outcome = ReadOutcome::noField;
  account.skipped.clear();
  account.ending = FieldEnding::endOfFile;
  SlotEntry* held = heldSlot(slot);
  if (held == nullptr) return platform::success();
  SlotEntry& entry = *held;

  // Most fields start with no blank, in bytes already fetched.
  if (entry.next == entry.filled || entry.buffer[entry.next] == ' ' ||
      entry.buffer[entry.next] == '\t') {
    Status status;
    if (!skipBlanks(entry, account, &status)) return status;
  }

  // A field is one unbroken run of the file's bytes; only its ending is dropped. A run that ends
  // in the block it starts in is copied once at its end. A run that crosses one refill is
  // gathered: its bytes in the first block are kept, and the rest is added at its end. A run
  // that crosses more is not: the blocks after it are only scanned for its end, and its bytes
  // are then read again in one piece, so that a long field is held once. Only the bytes that may
  // end it are looked at; a comma ends it when the quotes before it in the field are even in
  // number. They are counted only as far as needed, and each byte once.
  bool quoted = false;           // the quote state after the field's bytes before `counted`
  bool spans = false;            // the field started in an earlier block
  bool gathered = false;         // `target` holds its bytes in the block before this one
  std::uint64_t fieldStart = 0;  // the file offset of its first byte, once it spans blocks
  for (;;) {
    const char* data = entry.buffer.get();
    const std::size_t start = entry.next;
    const std::size_t stop = entry.filled;
    std::size_t at = start;
    std::size_t counted = start;
    bool crAtBoundary = false;
    for (;; ++at) {
      at = nextEndCandidate(data, at, stop);
      if (at >= stop) {
        at = stop;
        break;
      }
      std::size_t endingSize = 1;
      FieldEnding ending = FieldEnding::comma;
      const char byte = data[at];
      if (byte == '\r') {
        if (at + 1 == stop) {
          crAtBoundary = true;
          break;
        }
        if (data[at + 1] != '\n') continue;  // a lone CR is part of the field
        ending = FieldEnding::crLf;
        endingSize = 2;
      } else if (byte == '\n') {
        ending = FieldEnding::lineFeed;
      } else if (byte == ',') {
        quoted = quoted != oddQuotes(data, counted, at);
        counted = at;
        if (quoted) continue;  // between double quotes
      } else {
        ending = FieldEnding::nul;
      }
      entry.next = at + endingSize;
      const char* first = data + start;
      if (gathered) return takeGathered(entry, {first, at - start}, ending, target, account);
      if (spans) {
        return takeFieldBack(entry, fieldStart, entry.base + at, ending, target, account);
      }
      if (target.capacity() > kLargeCapacity) {
        // The buffer of an earlier long field is let go, so that the next one is not held twice.
        Text(first, at - start).swap(target);
      } else {
        target.assign(first, at - start);
      }
      return reportField(account, ending);
    }

    // The buffer ran out inside the field, or a CR stands last in it and the next byte decides.
    if (!spans) {
      spans = true;
      gathered = true;
      fieldStart = entry.base + start;
      entry.gathered.assign(data + start, stop - start);
    } else if (gathered) {
      // A second refill: the field is long, and is read back once its end is found.
      gathered = false;
      entry.gathered.clear();
    }
    quoted = quoted != oddQuotes(data, counted, at);
    entry.next = stop;
    if (Status status = refill(entry); !status.ok) return status;
    if (entry.filled == 0) {
      // The end of the file ends the field; a final CR belongs to it.
      if (gathered) return takeGathered(entry, {}, FieldEnding::endOfFile, target, account);
      return takeFieldBack(entry, fieldStart, entry.base, FieldEnding::endOfFile, target, account);
    }
    if (crAtBoundary && entry.buffer[0] == '\n') {
      entry.next = 1;
      if (gathered) {
        entry.gathered.pop_back();  // the CR, which ends it with the LF
        return takeGathered(entry, {}, FieldEnding::crLf, target, account);
      }
      return takeFieldBack(entry, fieldStart, entry.base - 1, FieldEnding::crLf, target, account);
    }
    // A CR that no LF follows stays in the field, which goes on in this block.
  }
}

bool atEnd(FileSlot slot) {
  const SlotEntry* entry = heldSlot(slot);
  return entry == nullptr || positionOf(*entry) >= entry->size;
}

Status writeText(FileSlot slot, std::string_view text) {
  SlotEntry* held = heldSlot(slot);
  if (held == nullptr) return slotFailure(platform::Call::write, slot);
  SlotEntry& entry = *held;
  if (text.empty()) return platform::success();
  // A read-only file takes no bytes into the buffer: the system refuses them at once.
  if (!entry.writable) return platform::writeFile(entry.file, text);
  beginWriting(entry);
  // Most texts are short and go into the buffer.
  if (entry.pending.size() + text.size() <= kBlockSize && text.size() < kBlockSize) {
    entry.pending.append(text);
    entry.size = std::max(entry.size, positionOf(entry));
    return platform::success();
  }
  Status written;
  if (entry.pending.size() + text.size() > kBlockSize) written = flushPending(entry);
  if (text.size() >= kBlockSize) {
    // A large text goes out directly; its position counts even when the write fails.
    Status direct = syncPosition(entry);
    if (direct.ok) direct = platform::writeFile(entry.file, text);
    entry.base += text.size();
    if (!direct.ok) entry.seekNeeded = true;
    if (written.ok) written = std::move(direct);
  } else {
    entry.pending.append(text);
  }
  entry.size = std::max(entry.size, positionOf(entry));
  return written;
}

Status flushSlot(FileSlot slot) {
  SlotEntry* entry = heldSlot(slot);
  if (entry == nullptr) return slotFailure(platform::Call::flush, slot);
  if (Status flushed = flushPending(*entry); !flushed.ok) return flushed;
  return platform::flushFile(entry->file);
}

Status closeFile(FileSlot slot) {
  if (!validSlot(slot)) return slotFailure(platform::Call::close, slot);
  return closeEntry(slotTable()[static_cast<std::size_t>(slot - kFirstSlot)]);
}

Status makeDirectory(std::string_view path) { return platform::makeDirectory(std::string(path)); }

Status copyFile(std::string_view source, std::string_view destination) {
  platform::FileHandle copy;
  if (Status copied = copyNewFile(std::string(source), std::string(destination), copy);
      !copied.ok) {
    return copied;
  }
  // Where one sync of the file system will make it durable before the registration, the copy is
  // not forced to the disk on its own: one sync costs far less than one for every file.
  Status flushed =
      platform::kSyncsWholeFileSystems ? platform::success() : platform::flushFile(copy);
  Status closed = platform::closeFile(copy);
  if (!flushed.ok) return flushed;
  return closed;
}

Status deleteFile(std::string_view path) { return platform::deleteFile(std::string(path)); }

Text directoryOf(std::string_view path) { return Text(path.substr(0, directoryLength(path))); }

std::size_t directoryLength(std::string_view path) {
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < path.size();) {
    // A byte below 0x80 where a character starts is a character of its own in every code page;
    // only the others may lead two bytes.
    if (static_cast<unsigned char>(path[pos]) < 0x80) {
      if (platform::isPathSeparator(path[pos])) end = pos + 1;
      ++pos;
      continue;
    }
    std::size_t next = platform::nextCharacter(path, pos);
    if (next == pos + 1 && platform::isPathSeparator(path[pos])) end = next;
    pos = next;
  }
  return end;
}
