// The platform layer on Windows: the ANSI (A) calls, so paths and texts are the system code
// page's bytes, handed over unchanged.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <utility>

#include "platform/native.h"
#include "platform/platform.h"

namespace platform {

const char kPathSeparator = '\\';

bool isPathSeparator(char byte) { return byte == '\\' || byte == '/'; }

std::size_t nextCharacter(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return text.size();
  if (pos + 1 < text.size() && IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(text[pos]))) {
    return pos + 2;
  }
  return pos + 1;
}

namespace {

// CompareStringA under the system default locale; texts too long for its counts are unequal.
bool compareEqual(DWORD flags, std::string_view left, std::string_view right) {
  if (left.size() > INT_MAX || right.size() > INT_MAX) return false;
  // An empty view may carry no pointer; the call wants one even for no characters.
  const char* leftBytes = left.empty() ? "" : left.data();
  const char* rightBytes = right.empty() ? "" : right.data();
  return CompareStringA(LOCALE_SYSTEM_DEFAULT, flags, leftBytes, static_cast<int>(left.size()),
                        rightBytes, static_cast<int>(right.size())) == CSTR_EQUAL;
}

}  // namespace

bool textsEqualInLocale(std::string_view left, std::string_view right) {
  return compareEqual(0, left, right);
}

bool namesEqualAsFileNames(std::string_view left, std::string_view right) {
  return compareEqual(NORM_IGNORECASE, left, right);
}

namespace {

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

Status codeFailure(DWORD code) { return failure(systemText(code)); }

Status lastFailure() { return codeFailure(GetLastError()); }

// One WriteFile or ReadFile moves at most this many bytes.
constexpr DWORD kMaxTransfer = 1u << 30;

DWORD transferSize(std::size_t size) {
  return static_cast<DWORD>(std::min<std::size_t>(size, kMaxTransfer));
}

// Writes all of `bytes` to `handle`, going on after partial writes.
Status writeAll(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), transferSize(bytes.size()), &written, nullptr)) {
      return lastFailure();
    }
    if (written == 0) return codeFailure(ERROR_WRITE_FAULT);
    bytes.remove_prefix(written);
  }
  return success();
}

// The temporary files the console control handler deletes. The handler runs on a thread of its
// own, so it reads only fixed storage, through atomics. A watched file that one of our handles
// holds cannot be deleted by name (share mode 0); its handle is kept to mark it for deletion.
constexpr int kWatchedFiles = 4;
constexpr std::size_t kWatchedPathBytes = 4096;
struct WatchedFile {
  std::atomic<bool> active{false};
  std::atomic<HANDLE> handle{INVALID_HANDLE_VALUE};
  char path[kWatchedPathBytes];
};
WatchedFile watchedFiles[kWatchedFiles];

BOOL WINAPI deleteWatchedFiles(DWORD) {
  for (WatchedFile& file : watchedFiles) {
    if (!file.active.load()) continue;
    HANDLE handle = file.handle.load();
    if (handle != INVALID_HANDLE_VALUE) {
      FILE_DISPOSITION_INFO disposition{};
      disposition.DeleteFile = TRUE;
      SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
    }
    DeleteFileA(file.path);
  }
  return FALSE;  // on to the default handler, which ends the process
}

// Remembers the handle of a watched file that has just been opened as `path`.
void noteWatchedHandle(const std::string& path, HANDLE handle) {
  for (WatchedFile& file : watchedFiles) {
    if (file.active.load() && path == file.path) file.handle.store(handle);
  }
}

// Forgets `handle` before it is closed, so that the handler never uses a closed handle.
void forgetWatchedHandle(HANDLE handle) {
  for (WatchedFile& file : watchedFiles) {
    HANDLE expected = handle;
    file.handle.compare_exchange_strong(expected, INVALID_HANDLE_VALUE);
  }
}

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

}  // namespace

// Gives the implementation access to a handle's system handle.
struct FileAccess {
  static HANDLE handle(const FileHandle& file) { return reinterpret_cast<HANDLE>(file.native_); }
  static void adopt(FileHandle& file, HANDLE handle) {
    file.native_ = reinterpret_cast<std::intptr_t>(handle);
  }
  static void release(FileHandle& file) { file.native_ = FileHandle::kNone; }
};

// ---- Console ------------------------------------------------------------------------------

void takeConsole() { (void)console(); }

void native::writeConsole(std::string_view bytes) { (void)writeAll(console().output, bytes); }

std::size_t native::readConsole(char* buffer, std::size_t capacity) {
  DWORD count = 0;
  if (!ReadFile(console().input, buffer, transferSize(capacity), &count, nullptr)) return 0;
  return count;
}

bool native::consoleIsTerminal() { return GetFileType(console().output) == FILE_TYPE_CHAR; }

// ---- Process ------------------------------------------------------------------------------

void native::sleepMilliseconds(std::uint32_t milliseconds) { Sleep(milliseconds); }

void native::exitProcess(int code) { ExitProcess(static_cast<UINT>(code)); }

// ---- Files --------------------------------------------------------------------------------

Status openFile(const std::string& path, FileMode mode, FileHandle& file) {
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
      return codeFailure(ERROR_INVALID_PARAMETER);
  }
  HANDLE handle =
      CreateFileA(path.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastFailure();
  FileHandle opened;
  FileAccess::adopt(opened, handle);

  // Devices such as CON or NUL and pipes open too; only files on a disk are files here.
  if (GetFileType(handle) != FILE_TYPE_DISK) return codeFailure(ERROR_INVALID_FUNCTION);
  if (mode == FileMode::append) {
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(handle, zero, nullptr, FILE_END)) return lastFailure();
  }
  if (mode == FileMode::createNew) noteWatchedHandle(path, handle);
  file = std::move(opened);
  return success();
}

Status readFile(FileHandle& file, char* buffer, std::size_t capacity, std::size_t* count) {
  *count = 0;
  if (!file.isOpen()) return codeFailure(ERROR_INVALID_HANDLE);
  DWORD got = 0;
  if (!ReadFile(FileAccess::handle(file), buffer, transferSize(capacity), &got, nullptr)) {
    return lastFailure();
  }
  *count = got;
  return success();
}

Status writeFile(FileHandle& file, std::string_view bytes) {
  if (!file.isOpen()) return codeFailure(ERROR_INVALID_HANDLE);
  return writeAll(FileAccess::handle(file), bytes);
}

Status fileSize(FileHandle& file, std::uint64_t* size) {
  *size = 0;
  if (!file.isOpen()) return codeFailure(ERROR_INVALID_HANDLE);
  LARGE_INTEGER measured{};
  if (!GetFileSizeEx(FileAccess::handle(file), &measured)) return lastFailure();
  *size = static_cast<std::uint64_t>(measured.QuadPart);
  return success();
}

Status seekFile(FileHandle& file, std::uint64_t offset) {
  if (!file.isOpen()) return codeFailure(ERROR_INVALID_HANDLE);
  if (offset > static_cast<std::uint64_t>(LLONG_MAX)) return codeFailure(ERROR_NEGATIVE_SEEK);
  LARGE_INTEGER distance{};
  distance.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(FileAccess::handle(file), distance, nullptr, FILE_BEGIN)) {
    return lastFailure();
  }
  return success();
}

Status flushFile(FileHandle& file) {
  if (!file.isOpen()) return codeFailure(ERROR_INVALID_HANDLE);
  if (!FlushFileBuffers(FileAccess::handle(file))) return lastFailure();
  return success();
}

Status closeFile(FileHandle& file) {
  if (!file.isOpen()) return success();
  HANDLE handle = FileAccess::handle(file);
  FileAccess::release(file);
  forgetWatchedHandle(handle);
  if (!CloseHandle(handle)) return lastFailure();
  return success();
}

void watchTemporaryFile(const std::string& path) {
  if (path.size() >= kWatchedPathBytes) return;
  static const bool installed = SetConsoleCtrlHandler(deleteWatchedFiles, TRUE) != 0;
  (void)installed;
  for (WatchedFile& file : watchedFiles) {
    if (file.active.load()) continue;
    std::memcpy(file.path, path.c_str(), path.size() + 1);
    file.handle.store(INVALID_HANDLE_VALUE);
    file.active.store(true);
    return;
  }
}

void forgetTemporaryFile(const std::string& path) {
  for (WatchedFile& file : watchedFiles) {
    if (file.active.load() && path == file.path) {
      file.active.store(false);
      file.handle.store(INVALID_HANDLE_VALUE);
    }
  }
}

// ---- Whole files and directories ----------------------------------------------------------

Status makeDirectory(const std::string& path) {
  if (!CreateDirectoryA(path.c_str(), nullptr)) return lastFailure();
  return success();
}

Status copyFile(const std::string& source, const std::string& destination) {
  if (!CopyFileA(source.c_str(), destination.c_str(), FALSE)) return lastFailure();
  return success();
}

Status deleteFile(const std::string& path) {
  if (!DeleteFileA(path.c_str())) return lastFailure();
  return success();
}

Status renameFile(const std::string& from, const std::string& to) {
  if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return lastFailure();
  }
  return success();
}

Status syncDirectory(const std::string&) { return success(); }

bool pathExists(const std::string& path) {
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  // Something that cannot be queried (in use, access denied) is still there.
  DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

Status resolvePath(const std::string& path, std::string* resolved) {
  *resolved = path;
  return success();
}

std::uint64_t uniqueNumber() {
  static std::atomic<std::uint64_t> counter{0};
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  std::uint64_t value = static_cast<std::uint64_t>(GetCurrentProcessId()) << 40;
  value ^= static_cast<std::uint64_t>(now.QuadPart);
  return value + counter.fetch_add(1) * 0x9E3779B97F4A7C15ull;
}

Status copyPermissions(const std::string&, const std::string&) { return success(); }

}  // namespace platform
