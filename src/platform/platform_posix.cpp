// The platform layer on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace platform {

const char kPathSeparator = '/';
#ifdef __linux__
const bool kSyncsWholeFileSystems = true;
#else
const bool kSyncsWholeFileSystems = false;
#endif
const bool kListingsHoldEveryName = true;

namespace {

Status errnoFailure(Call call, std::string_view path, int error) {
  Status failed = Status::failure(call, path, std::strerror(error));
  failed.nameTaken = error == EEXIST;
  return failed;
}

Status lastFailure(Call call, std::string_view path) { return errnoFailure(call, path, errno); }

int descriptorOf(const FileHandle& file) { return static_cast<int>(file.native()); }

// Emulates the no-sharing open of Windows within this process: the identities of the files that
// open handles hold. Opening a file listed here fails.
// A file this process created is asked its identity only when another open compares with it.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  int descriptor;
  bool known;
};

// Never destroyed, so that a handle closed during the process's own teardown still finds it.
std::vector<FileIdentity>& openIdentities() {
  static auto* identities = new std::vector<FileIdentity>;
  return *identities;
}

bool identityIsOpen(dev_t device, ino_t inode) {
  auto& identities = openIdentities();
  return std::any_of(identities.begin(), identities.end(), [&](FileIdentity& held) {
    if (!held.known) {
      struct stat status {};
      if (::fstat(held.descriptor, &status) != 0) return false;
      held = {status.st_dev, status.st_ino, held.descriptor, true};
    }
    return held.device == device && held.inode == inode;
  });
}

void forgetDescriptor(int descriptor) {
  std::erase_if(openIdentities(),
                [descriptor](const FileIdentity& held) { return held.descriptor == descriptor; });
}

// What `call` returns, called again while it fails for an interruption: the signal handlers are
// installed without SA_RESTART, so that a wait ends on one.
template <typename SystemCall>
auto retryingInterrupted(SystemCall call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

// Writes all of `bytes` to `descriptor`, going on after partial writes and interruptions; 0 or
// the errno of the failure.
int writeAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written =
        retryingInterrupted([&] { return ::write(descriptor, bytes.data(), bytes.size()); });
    if (written < 0) return errno;
    if (written == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// The interruption the handler noted, as the exit code it gives the run (128 + its signal's
// number), 0 for none. The handler sets it and nothing else; the run looks at it at its safe
// points.
std::atomic<int> pendingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void noteInterruption(int signal) {
  int none = 0;
  pendingSignal.compare_exchange_strong(none, 128 + signal);
}

// ---- Code page ----------------------------------------------------------------------------

std::size_t nativeNextCharacter(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return text.size();
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0xC2 || lead > 0xF4) return pos + 1;
  const std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (length > text.size() - pos) return pos + 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return pos + 1;
  }
  // Neither an overlong form, nor a surrogate, nor past U+10FFFF.
  const auto second = static_cast<unsigned char>(text[pos + 1]);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
    return pos + 1;
  }
  return pos + length;
}

bool bytesEqual(std::string_view left, std::string_view right, Comparison) { return left == right; }

bool anyBytes(std::string_view) { return true; }

// ---- Console and process ------------------------------------------------------------------

// Texts of every origin are bytes to a terminal as well; failures are ignored.
void nativeWriteConsolePieces(std::span<const ConsolePiece> pieces) {
  writeJoined(pieces, [](std::string_view bytes) { (void)writeAll(STDOUT_FILENO, bytes); });
}

// Answers are bytes as they arrive, which any file call takes; a failed read delivers nothing.
ConsoleRead nativeReadConsoleAnswer(char* buffer, std::size_t capacity) {
  const ssize_t count = retryingInterrupted([&] { return ::read(STDIN_FILENO, buffer, capacity); });
  return {count > 0 ? static_cast<std::size_t>(count) : 0, false};
}

// A terminal window stays with the shell that runs the tool, and lines typed ahead on it are the
// user's answers to come.
bool nativeClearOwnWindowInput() { return false; }

void nativeSleepMilliseconds(std::uint32_t milliseconds) {
  timespec remaining{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000L};
  // An interruption cuts the wait short: the run has something to do about it.
  if (pendingSignal.load() != 0) return;
  while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR && pendingSignal.load() == 0) {
  }
}

// The arguments main received, never destroyed, as the table that gives them.
std::vector<Argument>& keptArguments() {
  static auto* kept = new std::vector<Argument>;
  return *kept;
}

std::vector<Argument> nativeArguments() { return keptArguments(); }

// ---- Open files ---------------------------------------------------------------------------

Status nativeCloseFile(FileHandle& file);

PathKind kindOf(mode_t mode) {
  return S_ISREG(mode)   ? PathKind::file
         : S_ISDIR(mode) ? PathKind::directory
         : S_ISLNK(mode) ? PathKind::link
                         : PathKind::other;
}

// The failure of `call` on `path`, which is no regular file: a directory, or something else.
Status notARegularFile(Call call, std::string_view path, mode_t mode) {
  return S_ISDIR(mode) ? errnoFailure(call, path, EISDIR)
                       : Status::failure(call, path, "Not a regular file");
}

void fillInfo(const struct stat& status, FileInfo* info) {
  info->kind = kindOf(status.st_mode);
  info->size = static_cast<std::uint64_t>(status.st_size);
  info->modified = static_cast<std::uint64_t>(status.st_mtim.tv_sec) * 1000000000u +
                   static_cast<std::uint64_t>(status.st_mtim.tv_nsec);
  info->mode = status.st_mode;
  info->owner = status.st_uid;
  info->group = status.st_gid;
}

// The directory itself carries the lock: nothing is created, and the lock goes with the
// descriptor, whatever ends the process.
Status openLock(const std::string& directory, FileHandle& lock) {
  const std::string path = directory.empty() ? "." : directory;
  const int descriptor =
      retryingInterrupted([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (descriptor < 0) return lastFailure(Call::lock, path);
  if (retryingInterrupted([&] { return ::flock(descriptor, LOCK_EX | LOCK_NB); }) != 0) {
    int error = errno;
    ::close(descriptor);
    Status failed = errnoFailure(Call::lock, path, error);
    failed.heldElsewhere = error == EWOULDBLOCK;
    return failed;
  }
  lock.adopt(descriptor, path);
  return Status::success();
}

Status nativeOpenFile(const std::string& path, FileMode mode, FileHandle& file, FileInfo* info) {
  (void)nativeCloseFile(file);
  // Never truncate at open: the file may be the one another handle is reading.
  int flags = O_CLOEXEC | O_NONBLOCK;
  mode_t permissions = 0666;
  switch (mode) {
    case FileMode::read:
    case FileMode::readShared:
    case FileMode::properties:
      flags |= O_RDONLY;
      break;
    case FileMode::write:
      flags |= O_WRONLY | O_CREAT;
      break;
    case FileMode::createNew:
      flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
      permissions = info != nullptr ? info->mode & 0777 : 0600;
      break;
    case FileMode::lock:
      return openLock(path, file);
  }
  const int descriptor =
      retryingInterrupted([&] { return ::open(path.c_str(), flags, permissions); });
  if (descriptor < 0) return lastFailure(Call::open, path);
  // A file made by this open is a new regular file that no handle can hold yet.
  if (mode == FileMode::createNew) {
    openIdentities().push_back({0, 0, descriptor, false});
    file.adopt(descriptor, path);
    return Status::success();
  }

  // An open that cannot be completed leaves nothing behind.
  auto abandon = [&](Status failed) {
    ::close(descriptor);
    return failed;
  };
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return abandon(lastFailure(Call::open, path));
  if (!S_ISREG(status.st_mode)) return abandon(notARegularFile(Call::open, path, status.st_mode));
  // An open for the properties alone asks for no data, which Windows's share modes leave alone.
  if (mode != FileMode::properties && identityIsOpen(status.st_dev, status.st_ino)) {
    return abandon(errnoFailure(Call::open, path, EBUSY));
  }
  // O_NONBLOCK stays: it kept a FIFO from hanging the open, and has no effect on a regular file.
  if (mode == FileMode::write && ::ftruncate(descriptor, 0) != 0) {
    return abandon(lastFailure(Call::open, path));
  }
  openIdentities().push_back({status.st_dev, status.st_ino, descriptor, true});
  file.adopt(descriptor, path);
  if (info != nullptr) fillInfo(status, info);
  return Status::success();
}

// A closed handle holds the descriptor -1, which the system refuses as EBADF under the handle's
// path; only a write of nothing and a copy, whose failure names one side, are told so beforehand.
Status notOpen(Call call, const FileHandle& file) { return errnoFailure(call, file.path(), EBADF); }

Status nativeReadFile(FileHandle& file, char* buffer, std::size_t capacity, std::size_t* count) {
  *count = 0;
  const ssize_t got =
      retryingInterrupted([&] { return ::read(descriptorOf(file), buffer, capacity); });
  if (got < 0) return lastFailure(Call::read, file.path());
  *count = static_cast<std::size_t>(got);
  return Status::success();
}

Status nativeWriteFile(FileHandle& file, std::string_view bytes) {
  if (!file.isOpen()) return notOpen(Call::write, file);
  if (int error = writeAll(descriptorOf(file), bytes); error != 0) {
    return errnoFailure(Call::write, file.path(), error);
  }
  return Status::success();
}

// ENOSYS, EXDEV, EINVAL and EOPNOTSUPP say that the system cannot copy between these two files
// inside the kernel.
bool rangeCopyRefused(int error) {
  return error == ENOSYS || error == EXDEV || error == EINVAL || error == EOPNOTSUPP;
}

Status nativeCopyRange(FileHandle& from, FileHandle& to, std::size_t count, std::size_t* moved) {
  *moved = 0;
  if (!from.isOpen()) return notOpen(Call::copyFrom, from);
  if (!to.isOpen()) return notOpen(Call::copyTo, to);
#ifdef __linux__
  const ssize_t got = retryingInterrupted([&] {
    return ::copy_file_range(descriptorOf(from), nullptr, descriptorOf(to), nullptr, count, 0);
  });
  if (got < 0)
    return rangeCopyRefused(errno) ? Status::success() : lastFailure(Call::copyTo, to.path());
  *moved = static_cast<std::size_t>(got);
#else
  (void)count;
#endif
  return Status::success();
}

Status nativeSetFileProperties(FileHandle& file, const FileInfo& from, Properties which) {
  // A copy was created with its source's permission bits.
  if (which == Properties::ofACopy) return Status::success();
  const int descriptor = descriptorOf(file);
  // Only a privileged process may give a file away; anyone may keep its own user and choose a
  // group of its own. A refusal leaves the new file ours, which is what any editor does.
  if (::fchown(descriptor, from.owner, from.group) != 0 && errno != EPERM) {
    return lastFailure(Call::copyPropertiesTo, file.path());
  }
  if (::fchmod(descriptor, from.mode & 07777) != 0) {
    return lastFailure(Call::copyPropertiesTo, file.path());
  }
  return Status::success();
}

Status nativeFlushFile(FileHandle& file) {
  if (::fsync(descriptorOf(file)) != 0) return lastFailure(Call::flush, file.path());
  return Status::success();
}

Status nativeCloseFile(FileHandle& file) {
  if (!file.isOpen()) return Status::success();
  int descriptor = descriptorOf(file);
  forgetDescriptor(descriptor);
  file.release();
  // Linux releases the descriptor even when close reports EINTR, so it is never retried.
  if (::close(descriptor) != 0 && errno != EINTR) return lastFailure(Call::close, file.path());
  return Status::success();
}

// ---- Whole files and directories ----------------------------------------------------------

Status nativeMakeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0) return lastFailure(Call::createDirectory, path);
  return Status::success();
}

Status nativeRemoveDirectory(const std::string& path) {
  if (::rmdir(path.c_str()) != 0) return lastFailure(Call::removeDirectory, path);
  return Status::success();
}

// Any length of `path` is looked at without a copy of it.
bool nativeWithinLimits(std::string_view path, Limit limit) {
  // No part of a path that short can be too long either.
  if (path.size() <= NAME_MAX) return true;
  if (limit == Limit::name || path.size() >= PATH_MAX) return false;
  for (std::size_t start = 0; start < path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end - start > NAME_MAX) return false;
    start = end + 1;
  }
  return true;
}

Status nativeCheckReplaceable(const std::string& path) {
  struct stat status {};
  // A link is replaced by the rename, never followed: where it leads, or whether it leads
  // anywhere, does not matter.
  if (::lstat(path.c_str(), &status) != 0) return lastFailure(Call::replace, path);
  if (S_ISLNK(status.st_mode) || S_ISREG(status.st_mode)) return Status::success();
  return notARegularFile(Call::replace, path, status.st_mode);
}

Status nativeCheckCreatable(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  if (::access(directory.c_str(), W_OK | X_OK) != 0) return lastFailure(Call::createIn, path);
  return Status::success();
}

Status nativeDeleteFile(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && identityIsOpen(status.st_dev, status.st_ino)) {
    return errnoFailure(Call::deleteFile, path, EBUSY);
  }
  if (::unlink(path.c_str()) != 0) return lastFailure(Call::deleteFile, path);
  return Status::success();
}

Status nativeRename(const std::string& from, const std::string& to, Existing existing) {
#ifdef RENAME_NOREPLACE
  if (existing == Existing::refused) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
      return Status::success();
    }
    // A file system without the flag is asked whether the name is free first.
    if (errno != EINVAL && errno != ENOSYS) return lastFailure(Call::rename, to);
  }
#endif
  struct stat status {};
  if (existing == Existing::refused && ::lstat(to.c_str(), &status) == 0) {
    return errnoFailure(Call::rename, to, EEXIST);
  }
  if (::rename(from.c_str(), to.c_str()) != 0) return lastFailure(Call::rename, to);
  return Status::success();
}

// The names in the directory (fsync), or all its file system holds (syncfs, Linux only).
Status nativeSync(const std::string& directory, Sync what) {
  const char* path = directory.empty() ? "." : directory.c_str();
  const Call call = what == Sync::directory ? Call::syncDirectory : Call::sync;
#ifndef __linux__
  if (what == Sync::fileSystem) return errnoFailure(call, path, ENOTSUP);
#endif
  int descriptor = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return lastFailure(call, path);
#ifdef __linux__
  int result = what == Sync::directory ? ::fsync(descriptor) : ::syncfs(descriptor);
#else
  int result = ::fsync(descriptor);
#endif
  int error = errno;
  ::close(descriptor);
  if (result != 0) return errnoFailure(call, path, error);
  return Status::success();
}

Status nativeLookUpPath(const std::string& path, PathKind* kind) {
  struct stat status {};
  *kind = PathKind::nothing;
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Status::success();
    return lastFailure(Call::lookUp, path);
  }
  *kind = kindOf(status.st_mode);
  return Status::success();
}

// The kind of `entry` of `listing`: its type as the listing gives it, or as lstat tells where
// the file system gives none; nothing for an entry gone since. False when lstat fails otherwise.
bool kindOfEntry(DIR* listing, const dirent& entry, PathKind* kind) {
  if (entry.d_type != DT_UNKNOWN) {
    *kind = kindOf(DTTOIF(entry.d_type));
    return true;
  }
  struct stat status {};
  if (::fstatat(::dirfd(listing), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    *kind = PathKind::nothing;
    return errno == ENOENT;
  }
  *kind = kindOf(status.st_mode);
  return true;
}

Status nativePathInfo(const std::string& path, FileInfo* info) {
  *info = {};
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return lastFailure(Call::stat, path);
  fillInfo(status, info);
  info->volume = status.st_dev;
  info->index = status.st_ino;
  return Status::success();
}

Status nativeListDirectory(const std::string& directory,
                           const std::function<bool(std::string_view, PathKind)>& take) {
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return lastFailure(Call::list, directory);
  Status listed = Status::success();
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) {
      if (errno != 0) listed = lastFailure(Call::list, directory);
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    PathKind kind = PathKind::nothing;
    if (!kindOfEntry(listing, *entry, &kind)) {
      listed = lastFailure(Call::list, directory);
      break;
    }
    if (!take(name, kind)) break;
  }
  ::closedir(listing);
  return listed;
}

Status nativeFullPath(const std::string& path, bool resolveLinks, std::string* full) {
  if (resolveLinks) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return lastFailure(Call::resolve, path);
    *full = real;
    std::free(real);
    return Status::success();
  }
  if (path.starts_with('/')) {
    *full = path;
    return Status::success();
  }
  char* current = ::getcwd(nullptr, 0);
  if (current == nullptr) return lastFailure(Call::absolutePath, path);
  std::string joined = current;
  std::free(current);
  if (!joined.ends_with('/')) joined += '/';
  *full = joined + path;
  return Status::success();
}

std::uint64_t nativeUniqueNumber() {
  static std::atomic<std::uint64_t> counter{0};
  // The process's number is asked once: the tool starts no other process.
  static const std::uint64_t process = static_cast<std::uint64_t>(::getpid()) << 40;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t value = process;
  value ^= static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 20);
  return value + counter.fetch_add(1) * 0x9E3779B97F4A7C15ull;
}

void nativeWatchInterruptions() {
  static bool watching = false;
  if (watching) return;
  watching = true;
  // No SA_RESTART: a wait or a blocking call returns, so that the run notices at once.
  struct sigaction action {};
  action.sa_handler = noteInterruption;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored from the start stays so: nohup ignores SIGHUP, and a shell SIGINT in its
    // background jobs, for the run to go on.
    struct sigaction started {};
    if (::sigaction(signal, nullptr, &started) == 0 && started.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

int nativeInterruption() { return pendingSignal.load(); }

}  // namespace

bool isDeviceNumber(std::string_view digit) {
  return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" ||
         digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

const Platform& nativePlatform() {
  // Never destroyed, as the table in force that copies it.
  static const Platform* table = new Platform{
      .writeConsolePieces = nativeWriteConsolePieces,
      .readConsoleAnswer = nativeReadConsoleAnswer,
      .clearOwnWindowInput = nativeClearOwnWindowInput,
      .sleepMilliseconds = nativeSleepMilliseconds,
      .arguments = nativeArguments,
      .openFile = nativeOpenFile,
      .readFile = nativeReadFile,
      .writeFile = nativeWriteFile,
      .copyRange = nativeCopyRange,
      .setFileProperties = nativeSetFileProperties,
      .flushFile = nativeFlushFile,
      .closeFile = nativeCloseFile,
      .makeDirectory = nativeMakeDirectory,
      .removeDirectory = nativeRemoveDirectory,
      .withinLimits = nativeWithinLimits,
      .checkReplaceable = nativeCheckReplaceable,
      .checkCreatable = nativeCheckCreatable,
      .deleteFile = nativeDeleteFile,
      .rename = nativeRename,
      .syncDirectory = nativeSync,
      .lookUpPath = nativeLookUpPath,
      .pathInfo = nativePathInfo,
      .listDirectory = nativeListDirectory,
      .fullPath = nativeFullPath,
      .uniqueNumber = nativeUniqueNumber,
      .watchInterruptions = nativeWatchInterruptions,
      .interruption = nativeInterruption,
      .nextCharacter = nativeNextCharacter,
      .isWholeText = anyBytes,
      .textsEqual = bytesEqual,
      .fileNameKey = [](std::string_view name) { return std::string(name); },
  };
  return *table;
}

void setUpProcess(int count, char** values) {
  // A closed standard output, or a file grown past the process's size limit, must make the
  // write fail with its reason instead of ending the process.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  std::vector<Argument>& kept = keptArguments();
  kept.clear();
  for (int index = 1; index < count; ++index) kept.push_back({values[index], false});
}

}  // namespace platform
