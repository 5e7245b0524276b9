// The platform layer on POSIX systems.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/native.h"
#include "platform/platform.h"

namespace platform {

const char kPathSeparator = '/';

bool isPathSeparator(char byte) { return byte == '/'; }

std::size_t nextCharacter(std::string_view text, std::size_t pos) {
  return std::min(pos + 1, text.size());
}

bool textsEqualInLocale(std::string_view left, std::string_view right) { return left == right; }

bool namesEqualAsFileNames(std::string_view left, std::string_view right) { return left == right; }

namespace {

Status errnoFailure(int error) { return failure(std::strerror(error)); }

Status lastFailure() { return errnoFailure(errno); }

// Emulates the no-sharing open of Windows within this process: the identities of the files that
// open handles hold. Opening a file listed here fails.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  int descriptor;
};

std::vector<FileIdentity>& openIdentities() {
  static std::vector<FileIdentity> identities;
  return identities;
}

bool identityIsOpen(dev_t device, ino_t inode) {
  const auto& identities = openIdentities();
  return std::any_of(identities.begin(), identities.end(), [&](const FileIdentity& held) {
    return held.device == device && held.inode == inode;
  });
}

bool pathIsOpen(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && identityIsOpen(status.st_dev, status.st_ino);
}

void forgetDescriptor(int descriptor) {
  auto& identities = openIdentities();
  std::erase_if(identities,
                [descriptor](const FileIdentity& held) { return held.descriptor == descriptor; });
}

// Writes all of `bytes` to `descriptor`, going on after partial writes and interruptions.
Status writeAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return lastFailure();
    }
    if (written == 0) return errnoFailure(EIO);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return success();
}

ssize_t readSome(int descriptor, char* buffer, std::size_t capacity) {
  ssize_t count;
  do {
    count = ::read(descriptor, buffer, capacity);
  } while (count < 0 && errno == EINTR);
  return count;
}

// The temporary files the interrupt handler deletes: fixed storage, so that the handler reads
// only memory that is never allocated or freed while it may run.
constexpr int kWatchedFiles = 4;
constexpr std::size_t kWatchedPathBytes = 4096;
struct WatchedFile {
  std::atomic<bool> active{false};
  char path[kWatchedPathBytes];
};
WatchedFile watchedFiles[kWatchedFiles];

extern "C" void deleteWatchedFilesAndStop(int signal) {
  for (WatchedFile& file : watchedFiles) {
    if (file.active.load()) ::unlink(file.path);
  }
  // End the process as the signal would have, so the caller sees how it ended.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void installInterruptHandler() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = deleteWatchedFilesAndStop;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

// Closes a descriptor that no handle owns yet.
void discardDescriptor(int descriptor) { ::close(descriptor); }

}  // namespace

// Gives the implementation access to a handle's descriptor.
struct FileAccess {
  static int descriptor(const FileHandle& file) { return static_cast<int>(file.native_); }
  static void adopt(FileHandle& file, int descriptor) { file.native_ = descriptor; }
  static void release(FileHandle& file) { file.native_ = FileHandle::kNone; }
};

// ---- Console ------------------------------------------------------------------------------

void takeConsole() {
  // A closed standard output must make writes fail, not end the process.
  ::signal(SIGPIPE, SIG_IGN);
}

void native::writeConsole(std::string_view bytes) { (void)writeAll(STDOUT_FILENO, bytes); }

std::size_t native::readConsole(char* buffer, std::size_t capacity) {
  ssize_t count = readSome(STDIN_FILENO, buffer, capacity);
  return count > 0 ? static_cast<std::size_t>(count) : 0;
}

bool native::consoleIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

// ---- Process ------------------------------------------------------------------------------

void native::sleepMilliseconds(std::uint32_t milliseconds) {
  timespec remaining{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000L};
  while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

void native::exitProcess(int code) { std::exit(code); }

// ---- Files --------------------------------------------------------------------------------

Status openFile(const std::string& path, FileMode mode, FileHandle& file) {
  (void)closeFile(file);
  // Never truncate at open: the file may be the one another handle is reading.
  int flags = O_CLOEXEC | O_NONBLOCK;
  mode_t permissions = 0666;
  switch (mode) {
    case FileMode::readWrite:
      flags |= O_RDWR | O_CREAT;
      break;
    case FileMode::read:
      flags |= O_RDONLY;
      break;
    case FileMode::write:
    case FileMode::append:
      flags |= O_WRONLY | O_CREAT;
      break;
    case FileMode::createNew:
      flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
      permissions = 0600;
      break;
    default:
      return errnoFailure(EINVAL);
  }
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), flags, permissions);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return lastFailure();

  // An open that cannot be completed leaves nothing behind: a file it created is removed, and
  // when even that fails the reason names the file left.
  auto abandon = [&](Status failed) {
    discardDescriptor(descriptor);
    if (mode == FileMode::createNew && ::unlink(path.c_str()) != 0) {
      failed.reason += "; " + path + ": " + std::strerror(errno);
    }
    return failed;
  };
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return abandon(lastFailure());
  if (!S_ISREG(status.st_mode)) {
    return abandon(S_ISDIR(status.st_mode) ? errnoFailure(EISDIR) : failure("Not a regular file"));
  }
  if (identityIsOpen(status.st_dev, status.st_ino)) return abandon(errnoFailure(EBUSY));
  // Regular files never block; clear the flag that kept a FIFO from hanging the open. The flag
  // has no effect on a regular file, so a failure here changes nothing, but a failed F_GETFL
  // must not be taken for flags.
  if (int statusFlags = ::fcntl(descriptor, F_GETFL); statusFlags >= 0) {
    (void)::fcntl(descriptor, F_SETFL, statusFlags & ~O_NONBLOCK);
  }
  if (mode == FileMode::write && ::ftruncate(descriptor, 0) != 0) return abandon(lastFailure());
  if (mode == FileMode::append && ::lseek(descriptor, 0, SEEK_END) < 0) {
    return abandon(lastFailure());
  }
  openIdentities().push_back({status.st_dev, status.st_ino, descriptor});
  FileAccess::adopt(file, descriptor);
  return success();
}

Status readFile(FileHandle& file, char* buffer, std::size_t capacity, std::size_t* count) {
  *count = 0;
  if (!file.isOpen()) return errnoFailure(EBADF);
  ssize_t got = readSome(FileAccess::descriptor(file), buffer, capacity);
  if (got < 0) return lastFailure();
  *count = static_cast<std::size_t>(got);
  return success();
}

Status writeFile(FileHandle& file, std::string_view bytes) {
  if (!file.isOpen()) return errnoFailure(EBADF);
  return writeAll(FileAccess::descriptor(file), bytes);
}

Status fileSize(FileHandle& file, std::uint64_t* size) {
  *size = 0;
  if (!file.isOpen()) return errnoFailure(EBADF);
  struct stat status {};
  if (::fstat(FileAccess::descriptor(file), &status) != 0) return lastFailure();
  *size = static_cast<std::uint64_t>(status.st_size);
  return success();
}

Status seekFile(FileHandle& file, std::uint64_t offset) {
  if (!file.isOpen()) return errnoFailure(EBADF);
  if (offset > static_cast<std::uint64_t>(LLONG_MAX)) return errnoFailure(EINVAL);
  if (::lseek(FileAccess::descriptor(file), static_cast<off_t>(offset), SEEK_SET) < 0) {
    return lastFailure();
  }
  return success();
}

Status flushFile(FileHandle& file) {
  if (!file.isOpen()) return errnoFailure(EBADF);
  if (::fsync(FileAccess::descriptor(file)) != 0) return lastFailure();
  return success();
}

Status closeFile(FileHandle& file) {
  if (!file.isOpen()) return success();
  int descriptor = FileAccess::descriptor(file);
  forgetDescriptor(descriptor);
  FileAccess::release(file);
  // Linux releases the descriptor even when close reports EINTR, so it is never retried.
  if (::close(descriptor) != 0 && errno != EINTR) return lastFailure();
  return success();
}

void watchTemporaryFile(const std::string& path) {
  if (path.size() >= kWatchedPathBytes) return;
  installInterruptHandler();
  for (WatchedFile& file : watchedFiles) {
    if (file.active.load()) continue;
    std::memcpy(file.path, path.c_str(), path.size() + 1);
    file.active.store(true);
    return;
  }
}

void forgetTemporaryFile(const std::string& path) {
  for (WatchedFile& file : watchedFiles) {
    if (file.active.load() && path == file.path) file.active.store(false);
  }
}

// ---- Whole files and directories ----------------------------------------------------------

Status makeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0) return lastFailure();
  return success();
}

Status copyFile(const std::string& source, const std::string& destination) {
  // As on Windows, a file that a handle holds can be neither copied nor replaced.
  if (pathIsOpen(source) || pathIsOpen(destination)) return errnoFailure(EBUSY);
  FileHandle input;
  if (Status opened = openFile(source, FileMode::read, input); !opened.ok) return opened;
  struct stat status {};
  if (::fstat(FileAccess::descriptor(input), &status) != 0) return lastFailure();

  int descriptor;
  do {
    descriptor = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                        status.st_mode & 0777);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return lastFailure();
  FileHandle output;
  FileAccess::adopt(output, descriptor);

  std::vector<char> buffer(1 << 16);
  for (;;) {
    std::size_t count = 0;
    if (Status read = readFile(input, buffer.data(), buffer.size(), &count); !read.ok) {
      return read;
    }
    if (count == 0) break;
    if (Status written = writeFile(output, {buffer.data(), count}); !written.ok) return written;
  }
  return closeFile(output);
}

Status deleteFile(const std::string& path) {
  if (pathIsOpen(path)) return errnoFailure(EBUSY);
  if (::unlink(path.c_str()) != 0) return lastFailure();
  return success();
}

Status renameFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return lastFailure();
  return success();
}

Status syncDirectory(const std::string& directory) {
  int descriptor =
      ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return lastFailure();
  int result = ::fsync(descriptor);
  int error = errno;
  ::close(descriptor);
  if (result != 0) return errnoFailure(error);
  return success();
}

bool pathExists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

Status resolvePath(const std::string& path, std::string* resolved) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return lastFailure();
  *resolved = real;
  std::free(real);
  return success();
}

std::uint64_t uniqueNumber() {
  static std::atomic<std::uint64_t> counter{0};
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t value = static_cast<std::uint64_t>(::getpid()) << 40;
  value ^= static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 20);
  return value + counter.fetch_add(1) * 0x9E3779B97F4A7C15ull;
}

Status copyPermissions(const std::string& from, const std::string& to) {
  struct stat status {};
  if (::stat(from.c_str(), &status) != 0) return lastFailure();
  if (::chmod(to.c_str(), status.st_mode & 07777) != 0) return lastFailure();
  return success();
}

}  // namespace platform
