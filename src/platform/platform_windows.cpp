// The platform layer on Windows: the ANSI (A) calls, so paths and texts are the system code
// page's bytes, handed over unchanged.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <utility>

#include "platform/platform.h"

namespace platform {

const char kPathSeparator = '\\';

bool isPathSeparator(char byte) { return byte == '\\' || byte == '/'; }

namespace {

// ---- Code page ----------------------------------------------------------------------------

std::size_t nativeNextCharacter(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return text.size();
  if (pos + 1 < text.size() && IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(text[pos]))) {
    return pos + 2;
  }
  return pos + 1;
}

bool nativeIsWholeText(std::string_view text) {
  if (text.empty()) return true;
  if (text.size() > INT_MAX) return false;
  // A lead byte at the very end has lost its second byte; not every system's converter says so.
  std::size_t last = 0;
  for (std::size_t pos = 0; pos < text.size(); pos = nativeNextCharacter(text, pos)) last = pos;
  if (last + 1 == text.size() && IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(text[last]))) {
    return false;
  }
  return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(),
                             static_cast<int>(text.size()), nullptr, 0) > 0;
}

// CompareStringA under the system default locale; texts too long for its counts are unequal.
bool compareEqual(DWORD flags, std::string_view left, std::string_view right) {
  if (left.size() > INT_MAX || right.size() > INT_MAX) return false;
  // An empty view may carry no pointer; the call wants one even for no characters.
  const char* leftBytes = left.empty() ? "" : left.data();
  const char* rightBytes = right.empty() ? "" : right.data();
  return CompareStringA(LOCALE_SYSTEM_DEFAULT, flags, leftBytes, static_cast<int>(left.size()),
                        rightBytes, static_cast<int>(right.size())) == CSTR_EQUAL;
}

bool nativeTextsEqualInLocale(std::string_view left, std::string_view right) {
  return compareEqual(0, left, right);
}

bool nativeNamesEqualAsFileNames(std::string_view left, std::string_view right) {
  return compareEqual(NORM_IGNORECASE, left, right);
}

// ---- Failures -----------------------------------------------------------------------------

// The system's text for an error code, in the system code page, without its line end.
std::string systemText(DWORD code) {
  char buffer[1024];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                code, 0, buffer, static_cast<DWORD>(sizeof buffer), nullptr);
  std::string text(buffer, length);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  if (text.empty()) text = "error " + std::to_string(code);
  return text;
}

Status codeFailure(std::string_view operation, std::string_view path, DWORD code) {
  return failure(operation, path, systemText(code));
}

Status lastFailure(std::string_view operation, std::string_view path) {
  return codeFailure(operation, path, GetLastError());
}

HANDLE handleOf(const FileHandle& file) { return reinterpret_cast<HANDLE>(file.native()); }

// One WriteFile or ReadFile moves at most this many bytes.
constexpr DWORD kMaxTransfer = 1u << 30;

DWORD transferSize(std::size_t size) {
  return static_cast<DWORD>(std::min<std::size_t>(size, kMaxTransfer));
}

// Writes all of `bytes` to `handle`, going on after partial writes; 0 or the error code.
DWORD writeAll(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), transferSize(bytes.size()), &written, nullptr)) {
      return GetLastError();
    }
    if (written == 0) return ERROR_WRITE_FAULT;
    bytes.remove_prefix(written);
  }
  return 0;
}

// ---- Interruption -------------------------------------------------------------------------

// The temporary files the console control handler deletes. The handler runs on a thread of its
// own, so it reads only fixed storage. A watched file that one of our handles holds cannot be
// deleted by name (share mode 0); its handle is kept to mark it for deletion. The lock is held
// by the handler while it uses the handles and by closeFile while it forgets and closes one, so
// the handler never touches a handle value that has been closed and perhaps reused.
constexpr int kWatchedFiles = 4;
constexpr std::size_t kWatchedPathBytes = 4096;
struct WatchedFile {
  std::atomic<bool> active{false};
  HANDLE handle = INVALID_HANDLE_VALUE;  // guarded by watchLock
  char path[kWatchedPathBytes];
};
WatchedFile watchedFiles[kWatchedFiles];
SRWLOCK watchLock = SRWLOCK_INIT;

BOOL WINAPI deleteWatchedFiles(DWORD) {
  AcquireSRWLockExclusive(&watchLock);
  for (WatchedFile& file : watchedFiles) {
    if (!file.active.load()) continue;
    if (file.handle != INVALID_HANDLE_VALUE) {
      FILE_DISPOSITION_INFO disposition{};
      disposition.DeleteFile = TRUE;
      SetFileInformationByHandle(file.handle, FileDispositionInfo, &disposition,
                                 sizeof disposition);
    }
    DeleteFileA(file.path);
  }
  ReleaseSRWLockExclusive(&watchLock);
  return FALSE;  // on to the default handler, which ends the process
}

// Remembers the handle of a watched file that has just been opened as `path`.
void noteWatchedHandle(const std::string& path, HANDLE handle) {
  AcquireSRWLockExclusive(&watchLock);
  for (WatchedFile& file : watchedFiles) {
    if (file.active.load() && path == file.path) file.handle = handle;
  }
  ReleaseSRWLockExclusive(&watchLock);
}

// ---- Console and process ------------------------------------------------------------------

// The console endpoints that takeConsole took.
struct Console {
  HANDLE output = INVALID_HANDLE_VALUE;
  HANDLE input = INVALID_HANDLE_VALUE;
  bool taken = false;
};

Console& console() {
  static Console endpoints;
  if (!endpoints.taken) {
    endpoints.output = GetStdHandle(STD_OUTPUT_HANDLE);
    endpoints.input = GetStdHandle(STD_INPUT_HANDLE);
    endpoints.taken = true;
  }
  return endpoints;
}

void nativeTakeConsole() { (void)console(); }

void nativeWriteConsole(std::string_view bytes) { (void)writeAll(console().output, bytes); }

std::size_t nativeReadConsole(char* buffer, std::size_t capacity) {
  DWORD count = 0;
  if (!ReadFile(console().input, buffer, transferSize(capacity), &count, nullptr)) return 0;
  return count;
}

bool nativeConsoleIsTerminal() { return GetFileType(console().output) == FILE_TYPE_CHAR; }

void nativeSleepMilliseconds(std::uint32_t milliseconds) { Sleep(milliseconds); }

void nativeExitProcess(int code) { ExitProcess(static_cast<UINT>(code)); }

// ---- Open files ---------------------------------------------------------------------------

Status nativeCloseFile(FileHandle& file);

Status nativeOpenFile(const std::string& path, FileMode mode, FileHandle& file) {
  (void)closeFile(file);
  DWORD access;
  DWORD disposition;
  switch (mode) {
    case FileMode::readWrite:
      access = GENERIC_READ | GENERIC_WRITE;
      disposition = OPEN_ALWAYS;
      break;
    case FileMode::read:
      access = GENERIC_READ;
      disposition = OPEN_EXISTING;
      break;
    case FileMode::write:
      // Truncates at open; share mode 0 makes the open fail first when a handle holds the file.
      access = GENERIC_WRITE;
      disposition = CREATE_ALWAYS;
      break;
    case FileMode::append:
      access = GENERIC_WRITE;
      disposition = OPEN_ALWAYS;
      break;
    case FileMode::createNew:
      // DELETE lets an interruption mark a watched temporary file for deletion.
      access = GENERIC_WRITE | DELETE;
      disposition = CREATE_NEW;
      break;
    default:
      return codeFailure("open", path, ERROR_INVALID_PARAMETER);
  }
  HANDLE handle =
      CreateFileA(path.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastFailure("open", path);
  FileHandle opened;
  opened.adopt(reinterpret_cast<std::intptr_t>(handle), path);

  // Devices such as CON or NUL and pipes open too; only files on a disk are files here.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    (void)nativeCloseFile(opened);
    return codeFailure("open", path, ERROR_INVALID_FUNCTION);
  }
  if (mode == FileMode::append) {
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(handle, zero, nullptr, FILE_END)) {
      Status failed = lastFailure("open", path);
      (void)nativeCloseFile(opened);
      return failed;
    }
  }
  if (mode == FileMode::createNew) noteWatchedHandle(path, handle);
  file = std::move(opened);
  return success();
}

Status notOpen(std::string_view operation, const FileHandle& file) {
  return codeFailure(operation, file.path(), ERROR_INVALID_HANDLE);
}

Status nativeReadFile(FileHandle& file, char* buffer, std::size_t capacity, std::size_t* count) {
  *count = 0;
  if (!file.isOpen()) return notOpen("read", file);
  DWORD got = 0;
  if (!ReadFile(handleOf(file), buffer, transferSize(capacity), &got, nullptr)) {
    return lastFailure("read", file.path());
  }
  *count = got;
  return success();
}

Status nativeWriteFile(FileHandle& file, std::string_view bytes) {
  if (!file.isOpen()) return notOpen("write", file);
  if (DWORD error = writeAll(handleOf(file), bytes); error != 0) {
    return codeFailure("write", file.path(), error);
  }
  return success();
}

Status nativeFileSize(FileHandle& file, std::uint64_t* size) {
  *size = 0;
  if (!file.isOpen()) return notOpen("size", file);
  LARGE_INTEGER measured{};
  if (!GetFileSizeEx(handleOf(file), &measured)) return lastFailure("size", file.path());
  *size = static_cast<std::uint64_t>(measured.QuadPart);
  return success();
}

Status nativeSeekFile(FileHandle& file, std::uint64_t offset) {
  if (!file.isOpen()) return notOpen("seek", file);
  if (offset > static_cast<std::uint64_t>(LLONG_MAX)) {
    return codeFailure("seek", file.path(), ERROR_NEGATIVE_SEEK);
  }
  LARGE_INTEGER distance{};
  distance.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(handleOf(file), distance, nullptr, FILE_BEGIN)) {
    return lastFailure("seek", file.path());
  }
  return success();
}

Status nativeFlushFile(FileHandle& file) {
  if (!file.isOpen()) return notOpen("flush", file);
  if (!FlushFileBuffers(handleOf(file))) return lastFailure("flush", file.path());
  return success();
}

Status nativeCloseFile(FileHandle& file) {
  if (!file.isOpen()) return success();
  HANDLE handle = handleOf(file);
  file.release();
  // Forgotten and closed under the lock, so the interruption handler sees the handle either
  // open or gone.
  AcquireSRWLockExclusive(&watchLock);
  for (WatchedFile& watched : watchedFiles) {
    if (watched.handle == handle) watched.handle = INVALID_HANDLE_VALUE;
  }
  BOOL closed = CloseHandle(handle);
  DWORD error = GetLastError();
  ReleaseSRWLockExclusive(&watchLock);
  if (!closed) return codeFailure("close", file.path(), error);
  return success();
}

// ---- Whole files and directories ----------------------------------------------------------

Status nativeMakeDirectory(const std::string& path) {
  if (!CreateDirectoryA(path.c_str(), nullptr)) return lastFailure("create directory", path);
  return success();
}

// True when `path` can be opened for reading as a copy's source would be.
bool opensForReading(const std::string& path) {
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

Status nativeCopyFile(const std::string& source, const std::string& destination) {
  if (CopyFileA(source.c_str(), destination.c_str(), FALSE)) return success();
  // CopyFile does not say which side failed: a source that cannot be read is the cause,
  // otherwise the destination is.
  DWORD error = GetLastError();
  if (!opensForReading(source)) return codeFailure("copy from", source, error);
  return codeFailure("copy to", destination, error);
}

Status nativeDeleteFile(const std::string& path) {
  if (!DeleteFileA(path.c_str())) return lastFailure("delete", path);
  return success();
}

Status nativeRenameFile(const std::string& from, const std::string& to) {
  if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return lastFailure("rename", to);
  }
  return success();
}

Status nativeSyncDirectory(const std::string&) { return success(); }

bool nativePathExists(const std::string& path) {
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  // Something that cannot be queried (in use, access denied) is still there.
  DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

Status nativeResolvePath(const std::string& path, std::string* resolved) {
  *resolved = path;
  return success();
}

Status nativeAbsolutePath(const std::string& path, std::string* absolute) {
  DWORD size = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return lastFailure("absolute path", path);
  std::string full(size, '\0');
  DWORD length = GetFullPathNameA(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return lastFailure("absolute path", path);
  full.resize(length);
  // The IDE's files take ordinary paths: "\\?\C:\x" is "C:\x", "\\?\UNC\h\s" is "\\h\s".
  if (full.starts_with("\\\\?\\UNC\\")) {
    full = "\\\\" + full.substr(8);
  } else if (full.starts_with("\\\\?\\")) {
    full = full.substr(4);
  }
  *absolute = std::move(full);
  return success();
}

Status nativeCopyOwnerAndPermissions(const std::string&, const std::string&) { return success(); }

Status nativeStampFile(const std::string& path, FileStamp* stamp) {
  HANDLE handle =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastFailure("stat", path);
  BY_HANDLE_FILE_INFORMATION information{};
  BOOL got = GetFileInformationByHandle(handle, &information);
  DWORD error = GetLastError();
  CloseHandle(handle);
  if (!got) return codeFailure("stat", path, error);
  auto join = [](DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | static_cast<std::uint64_t>(low);
  };
  *stamp = {
      information.dwVolumeSerialNumber, join(information.nFileIndexHigh, information.nFileIndexLow),
      join(information.nFileSizeHigh, information.nFileSizeLow),
      join(information.ftLastWriteTime.dwHighDateTime, information.ftLastWriteTime.dwLowDateTime)};
  return success();
}

Status nativeTryLockDirectory(const std::string& directory, FileHandle& lock, bool* busy) {
  *busy = false;
  (void)closeFile(lock);
  std::string path = directory;
  if (!path.empty() && !isPathSeparator(path.back())) path += '\\';
  path += ".projdup.lock";
  // Share mode 0 makes a second open fail while this one lasts; the system closes the handle,
  // and so deletes the file, however the process ends.
  HANDLE handle =
      CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A lock file whose holder has just closed it may still be on its way out.
    *busy = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
    return codeFailure("lock", path, error);
  }
  lock.adopt(reinterpret_cast<std::intptr_t>(handle), path);
  return success();
}

std::uint64_t nativeUniqueNumber() {
  static std::atomic<std::uint64_t> counter{0};
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  std::uint64_t value = static_cast<std::uint64_t>(GetCurrentProcessId()) << 40;
  value ^= static_cast<std::uint64_t>(now.QuadPart);
  return value + counter.fetch_add(1) * 0x9E3779B97F4A7C15ull;
}

}  // namespace

const Platform& nativePlatform() {
  // Never destroyed, as the table in force that copies it.
  static const Platform* table = new Platform{
      .takeConsole = nativeTakeConsole,
      .writeConsole = nativeWriteConsole,
      .readConsole = nativeReadConsole,
      .consoleIsTerminal = nativeConsoleIsTerminal,
      .sleepMilliseconds = nativeSleepMilliseconds,
      .exitProcess = nativeExitProcess,
      .openFile = nativeOpenFile,
      .readFile = nativeReadFile,
      .writeFile = nativeWriteFile,
      .fileSize = nativeFileSize,
      .seekFile = nativeSeekFile,
      .flushFile = nativeFlushFile,
      .closeFile = nativeCloseFile,
      .makeDirectory = nativeMakeDirectory,
      .copyFile = nativeCopyFile,
      .deleteFile = nativeDeleteFile,
      .renameFile = nativeRenameFile,
      .syncDirectory = nativeSyncDirectory,
      .pathExists = nativePathExists,
      .resolvePath = nativeResolvePath,
      .absolutePath = nativeAbsolutePath,
      .copyOwnerAndPermissions = nativeCopyOwnerAndPermissions,
      .stampFile = nativeStampFile,
      .tryLockDirectory = nativeTryLockDirectory,
      .uniqueNumber = nativeUniqueNumber,
      .nextCharacter = nativeNextCharacter,
      .isWholeText = nativeIsWholeText,
      .textsEqualInLocale = nativeTextsEqualInLocale,
      .namesEqualAsFileNames = nativeNamesEqualAsFileNames,
  };
  return *table;
}

void watchTemporaryFile(const std::string& path) {
  if (path.size() >= kWatchedPathBytes) return;
  static const bool installed = SetConsoleCtrlHandler(deleteWatchedFiles, TRUE) != 0;
  (void)installed;
  AcquireSRWLockExclusive(&watchLock);
  for (WatchedFile& file : watchedFiles) {
    if (file.active.load()) continue;
    std::memcpy(file.path, path.c_str(), path.size() + 1);
    file.handle = INVALID_HANDLE_VALUE;
    file.active.store(true);
    break;
  }
  ReleaseSRWLockExclusive(&watchLock);
}

void forgetTemporaryFile(const std::string& path) {
  AcquireSRWLockExclusive(&watchLock);
  for (WatchedFile& file : watchedFiles) {
    if (file.active.load() && path == file.path) {
      file.active.store(false);
      file.handle = INVALID_HANDLE_VALUE;
    }
  }
  ReleaseSRWLockExclusive(&watchLock);
}

}  // namespace platform
