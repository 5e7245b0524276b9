#include "textfile/textfile.h"

#include <new>
#include <string>

namespace {

// Written bytes are handed to the system in pieces of this size.
constexpr std::size_t kPieceSize = std::size_t{64} * 1024;

// `size` bytes, or null when they cannot be had.
char* allocate(std::uint64_t size) {
  return size < static_cast<std::uint64_t>(PTRDIFF_MAX)
             ? new (std::nothrow) char[static_cast<std::size_t>(size)]
             : nullptr;
}

}  // namespace

bool canHold(std::uint64_t size) {
  std::unique_ptr<char[]> held(allocate(size));
  return held != nullptr;
}

Status readWholeFile(std::string_view path, FileBytes& bytes) {
  bytes = FileBytes();
  platform::FileHandle file;
  const std::string name(path);
  platform::FileInfo info;
  if (Status opened = retryWhileHeld(
          [&] { return platform::openFile(name, platform::FileMode::read, file, &info); });
      !opened.ok) {
    return opened;
  }
  const std::uint64_t size = info.size;
  // Too large a file is told as a read that failed, never by the end of the process.
  std::unique_ptr<char[]> held(allocate(size));
  if (held == nullptr) return Status::failure(platform::Call::read, path, kTooLargeToHold);
  // A file that became shorter since it was measured ends where it now ends.
  std::size_t got = 0;
  if (Status read = readFully(file, held.get(), static_cast<std::size_t>(size), &got); !read.ok) {
    return read;
  }
  if (Status closed = platform::closeFile(file); !closed.ok) return closed;
  bytes.data = std::move(held);
  bytes.size = got;
  return Status::success();
}

Status readFully(platform::FileHandle& file, char* buffer, std::size_t size, std::size_t* count) {
  *count = 0;
  while (*count < size) {
    std::size_t got = 0;
    if (Status read = platform::readFile(file, buffer + *count, size - *count, &got); !read.ok) {
      return read;
    }
    if (got == 0) break;
    *count += got;
  }
  return Status::success();
}

Status FileWriter::write(std::string_view bytes) {
  Status written;
  if (pending.size() + bytes.size() > kPieceSize) written = flush();
  if (bytes.size() >= kPieceSize) {
    Status direct = platform::writeFile(file, bytes);
    return written.ok ? direct : written;
  }
  if (pending.capacity() < kPieceSize) pending.reserve(kPieceSize);
  pending.append(bytes);
  return written;
}

Status FileWriter::flush() {
  if (pending.empty()) return Status::success();
  Status written = platform::writeFile(file, pending);
  pending.clear();
  return written;
}

Status FileWriter::close(bool sync) {
  Status done = flush();
  if (done.ok && sync) done = platform::flushFile(file);
  Status closed = platform::closeFile(file);
  return done.ok ? closed : done;
}

Status copyFile(const std::string& source, const std::string& destination) {
  FileWriter copy;
  if (Status copied = copyNewFile(source, destination, copy.file); !copied.ok) return copied;
  // Where one sync of the file system will make it durable before the registration, the copy is
  // not forced to the disk on its own: one sync costs far less than one for every file.
  return copy.close(!platform::kSyncsWholeFileSystems);
}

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
