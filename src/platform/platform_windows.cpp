// The platform layer on Windows: the ANSI (A) calls, so paths and texts are the system code
// page's bytes, handed over unchanged.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "platform/windows_console.h"

namespace platform {

const char kPathSeparator = '\\';
const bool kSyncsWholeFileSystems = false;
const bool kListingsHoldEveryName = false;

namespace {

// ---- Code page ----------------------------------------------------------------------------

// `bytes` of code page `codePage` as UTF-16, converted in one go with `flags`; empty when the
// conversion fails.
std::wstring widened(std::string_view bytes, unsigned codePage, DWORD flags) {
  std::wstring wide;
  if (bytes.empty() || bytes.size() > INT_MAX) return wide;
  const int count = static_cast<int>(bytes.size());
  const int needed = MultiByteToWideChar(codePage, flags, bytes.data(), count, nullptr, 0);
  if (needed <= 0) return wide;
  wide.resize(static_cast<std::size_t>(needed));
  MultiByteToWideChar(codePage, flags, bytes.data(), count, wide.data(), needed);
  return wide;
}

// `text` in code page `codePage`, converted in one go with `flags`; empty when the conversion
// fails. `*usedDefault`, when given, tells whether the default character stood in for another.
std::string narrowed(std::wstring_view text, unsigned codePage, DWORD flags, BOOL* usedDefault) {
  std::string bytes;
  if (text.empty() || text.size() > INT_MAX / 4) return bytes;
  const int count = static_cast<int>(text.size());
  const int needed =
      WideCharToMultiByte(codePage, flags, text.data(), count, nullptr, 0, nullptr, usedDefault);
  if (needed <= 0) return bytes;
  bytes.resize(static_cast<std::size_t>(needed));
  if (WideCharToMultiByte(codePage, flags, text.data(), count, bytes.data(), needed, nullptr,
                          usedDefault) != needed) {
    bytes.clear();
  }
  return bytes;
}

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
bool nativeTextsEqual(std::string_view left, std::string_view right, Comparison how) {
  if (left.size() > INT_MAX || right.size() > INT_MAX) return false;
  const DWORD flags = how == Comparison::asFileNames ? NORM_IGNORECASE : 0;
  // An empty view may carry no pointer; the call wants one even for no characters.
  const char* leftBytes = left.empty() ? "" : left.data();
  const char* rightBytes = right.empty() ? "" : right.data();
  return CompareStringA(LOCALE_SYSTEM_DEFAULT, flags, leftBytes, static_cast<int>(left.size()),
                        rightBytes, static_cast<int>(right.size())) == CSTR_EQUAL;
}

// The sort key of `name` under the flags of Comparison::asFileNames: sort keys are equal exactly
// when CompareStringA finds the texts equal. A name the call cannot take is its own key, with a
// byte no sort key holds first, so that it matches only itself.
std::string nativeFileNameKey(std::string_view name) {
  const char* bytes = name.empty() ? "" : name.data();
  if (name.size() < INT_MAX / 8) {
    const int length = static_cast<int>(name.size());
    const DWORD flags = LCMAP_SORTKEY | NORM_IGNORECASE;
    const int size = LCMapStringA(LOCALE_SYSTEM_DEFAULT, flags, bytes, length, nullptr, 0);
    if (size > 0) {
      std::string key(static_cast<std::size_t>(size), '\0');
      if (LCMapStringA(LOCALE_SYSTEM_DEFAULT, flags, bytes, length, key.data(), size) == size) {
        return key;
      }
    }
  }
  return std::string("\xff") + std::string(name);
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

Status codeFailure(Call call, std::string_view path, DWORD code) {
  Status failed = Status::failure(call, path, systemText(code));
  failed.heldElsewhere = code == ERROR_SHARING_VIOLATION;
  failed.nameTaken = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
  failed.readOnly = code == ERROR_FILE_READ_ONLY;
  return failed;
}

Status lastFailure(Call call, std::string_view path) {
  return codeFailure(call, path, GetLastError());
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

// The interruption the console control handler noted, as the exit code it gives the run (1), 0 for
// none. The handler runs on a thread of its own and sets it, nothing else; the run looks at it at
// its safe points, and a wait ends early on it.
std::atomic<int> pendingEvent{0};
HANDLE interruptionEvent = nullptr;  // set when pendingEvent is

BOOL WINAPI noteInterruption(DWORD event) {
  int none = 0;
  if (pendingEvent.compare_exchange_strong(none, 1) && interruptionEvent != nullptr) {
    SetEvent(interruptionEvent);
  }
  // A closed window, a logoff or a shutdown ends the process once the handler returns: it waits,
  // so that the run can take back what it made in the few seconds the system gives it.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    Sleep(10000);
  }
  return TRUE;
}

// ---- Console and process ------------------------------------------------------------------

// The console endpoints and whether each is a console.
struct Console {
  HANDLE output = INVALID_HANDLE_VALUE;
  HANDLE input = INVALID_HANDLE_VALUE;
  bool outputIsConsole = false;
  bool inputIsConsole = false;
};

// The endpoints, taken at their first use.
const Console& console() {
  static const Console endpoints = [] {
    Console taken{GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_INPUT_HANDLE)};
    taken.outputIsConsole =
        windows_console::isConsole(reinterpret_cast<std::intptr_t>(taken.output));
    taken.inputIsConsole = windows_console::isConsole(reinterpret_cast<std::intptr_t>(taken.input));
    return taken;
  }();
  return endpoints;
}

void nativeWriteConsolePieces(std::span<const ConsolePiece> pieces) {
  if (console().outputIsConsole) {
    windows_console::writePieces(reinterpret_cast<std::intptr_t>(console().output), pieces);
    return;
  }
  // Files, pipes, NUL and COM ports get the bytes as they are, failures ignored.
  writeJoined(pieces, [](std::string_view bytes) { (void)writeAll(console().output, bytes); });
}

ConsoleRead nativeReadConsoleAnswer(char* buffer, std::size_t capacity) {
  if (console().inputIsConsole) {
    return windows_console::readAnswer(reinterpret_cast<std::intptr_t>(console().input), buffer,
                                       capacity);
  }
  // Elsewhere the bytes as they are; a failed read delivers nothing.
  DWORD count = 0;
  if (!ReadFile(console().input, buffer, transferSize(capacity), &count, nullptr)) return {};
  return {count, false};
}

bool nativeClearOwnWindowInput() {
  const Console& endpoints = console();
  if (!endpoints.outputIsConsole || !endpoints.inputIsConsole) return false;
  // The list holds the shell as well when the tool was started from one.
  DWORD processes[2] = {};
  if (GetConsoleProcessList(processes, 2) != 1) return false;
  FlushConsoleInputBuffer(endpoints.input);
  return true;
}

void nativeSleepMilliseconds(std::uint32_t milliseconds) {
  // An interruption cuts the wait short: the run has something to do about it.
  if (interruptionEvent == nullptr) {
    Sleep(milliseconds);
  } else if (pendingEvent.load() == 0) {
    WaitForSingleObject(interruptionEvent, milliseconds);
  }
}

std::vector<Argument> nativeArguments() { return windows_console::argumentsOf(GetCommandLineW()); }

// ---- Open files ---------------------------------------------------------------------------

Status nativeCloseFile(FileHandle& file);

std::uint64_t joined(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << 32) | static_cast<std::uint64_t>(low);
}

std::uint64_t timeOf(const FILETIME& time) {
  return joined(time.dwHighDateTime, time.dwLowDateTime);
}

LARGE_INTEGER largeOf(std::uint64_t value) {
  LARGE_INTEGER large{};
  large.QuadPart = static_cast<LONGLONG>(value);
  return large;
}

PathKind kindOf(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return PathKind::link;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::directory;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return PathKind::other;
  return PathKind::file;
}

// Two queries, each of which the system answers from the file alone (the identity on its volume
// would cost a question about the volume besides).
Status handleInfo(HANDLE handle, const std::string& path, FileInfo* info) {
  FILE_BASIC_INFO basic{};
  LARGE_INTEGER size{};
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileSizeEx(handle, &size)) {
    return lastFailure(Call::open, path);
  }
  *info = {};
  info->kind = kindOf(basic.FileAttributes);
  info->size = static_cast<std::uint64_t>(size.QuadPart);
  info->created = static_cast<std::uint64_t>(basic.CreationTime.QuadPart);
  info->modified = static_cast<std::uint64_t>(basic.LastWriteTime.QuadPart);
  info->attributes = basic.FileAttributes;
  return Status::success();
}

// Share mode 0 makes a second open fail while this one lasts; the system closes the handle,
// and so deletes the file, however the process ends.
Status openLock(const std::string& directory, FileHandle& lock) {
  std::string path = directory;
  if (!path.empty() && !isPathSeparator(path.back())) path += '\\';
  path += ".projdup.lock";
  HANDLE handle =
      CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    Status failed = codeFailure(Call::lock, path, error);
    // A lock file whose holder has just closed it may still be on its way out.
    failed.heldElsewhere = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
    return failed;
  }
  lock.adopt(reinterpret_cast<std::intptr_t>(handle), path);
  return Status::success();
}

Status nativeOpenFile(const std::string& path, FileMode mode, FileHandle& file, FileInfo* info) {
  (void)nativeCloseFile(file);
  // An existing file, read and shared with no one, unless the mode says otherwise.
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  DWORD share = 0;
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  switch (mode) {
    case FileMode::read:
      break;
    case FileMode::readShared:
      // As CopyFile opens its source.
      share = FILE_SHARE_READ;
      flags = FILE_FLAG_SEQUENTIAL_SCAN;
      break;
    case FileMode::write:
      // Truncates at open; share mode 0 makes the open fail first when a handle holds the file.
      access = GENERIC_WRITE;
      disposition = CREATE_ALWAYS;
      break;
    case FileMode::createNew:
      // The attributes too, which a copy takes from its source while it is open.
      access = GENERIC_WRITE | FILE_WRITE_ATTRIBUTES;
      disposition = CREATE_NEW;
      break;
    case FileMode::properties:
      access = FILE_WRITE_ATTRIBUTES | READ_CONTROL | WRITE_DAC;
      break;
    case FileMode::lock:
      return openLock(path, file);
  }
  HANDLE handle = CreateFileA(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastFailure(Call::open, path);
  FileHandle opened;
  opened.adopt(reinterpret_cast<std::intptr_t>(handle), path);

  // Devices such as CON or NUL and pipes open too; only files on a disk are files here. A copy
  // asks nothing more of its two files than CopyFile does.
  const bool copying =
      mode == FileMode::readShared || (mode == FileMode::createNew && info != nullptr);
  if (!copying && GetFileType(handle) != FILE_TYPE_DISK) {
    (void)nativeCloseFile(opened);
    return codeFailure(Call::open, path, ERROR_INVALID_FUNCTION);
  }
  if (info != nullptr && mode != FileMode::createNew) {
    if (Status described = handleInfo(handle, path, info); !described.ok) {
      (void)nativeCloseFile(opened);
      return described;
    }
  }
  file = std::move(opened);
  return Status::success();
}

Status notOpen(Call call, const FileHandle& file) {
  return codeFailure(call, file.path(), ERROR_INVALID_HANDLE);
}

Status nativeReadFile(FileHandle& file, char* buffer, std::size_t capacity, std::size_t* count) {
  *count = 0;
  if (!file.isOpen()) return notOpen(Call::read, file);
  DWORD got = 0;
  if (!ReadFile(handleOf(file), buffer, transferSize(capacity), &got, nullptr)) {
    return lastFailure(Call::read, file.path());
  }
  *count = got;
  return Status::success();
}

Status nativeWriteFile(FileHandle& file, std::string_view bytes) {
  if (!file.isOpen()) return notOpen(Call::write, file);
  if (DWORD error = writeAll(handleOf(file), bytes); error != 0) {
    return codeFailure(Call::write, file.path(), error);
  }
  return Status::success();
}

// Windows copies no range inside the system for the tool: the copy reads and writes.
Status nativeCopyRange(FileHandle& from, FileHandle& to, std::size_t, std::size_t* moved) {
  *moved = 0;
  if (!from.isOpen()) return notOpen(Call::copyFrom, from);
  if (!to.isOpen()) return notOpen(Call::copyTo, to);
  return Status::success();
}

// What a replacement keeps of the file it replaces is carried by hand onto the new version before
// rename puts it in place in one step. ReplaceFile would carry it itself, but it moves the
// replaced file away (to the backup, or aside) before it moves the replacement in, as its
// documented failures show: for that moment there is no workspace file, for a power loss or the
// IDE to find. Wine's ReplaceFile carries no attributes either.
Status nativeSetFileProperties(FileHandle& file, const FileInfo& from, Properties which) {
  const Call call = which == Properties::ofACopy ? Call::copyTo : Call::copyPropertiesTo;
  if (!file.isOpen()) return notOpen(call, file);
  const HANDLE handle = handleOf(file);
  // The times left at zero stay as they are.
  FILE_BASIC_INFO info{};
  if (which == Properties::ofACopy) {
    // What CopyFile carries along: the time of the last write and the attributes, read-only
    // among them (the open handle keeps its right to write).
    info.LastWriteTime = largeOf(from.modified);
    info.FileAttributes = from.attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                             FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  } else {
    info.CreationTime = largeOf(from.created);
    info.FileAttributes = (from.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                              FILE_ATTRIBUTE_NOT_CONTENT_INDEXED)) |
                          FILE_ATTRIBUTE_ARCHIVE;
  }
  if (!SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info)) {
    return lastFailure(call, file.path());
  }
  if (which == Properties::ofACopy || from.accessRules == nullptr) return Status::success();
  const auto descriptor = const_cast<PSECURITY_DESCRIPTOR>(from.accessRules.get());
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present ||
      dacl == nullptr) {
    return Status::success();
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  const bool isProtected = GetSecurityDescriptorControl(descriptor, &control, &revision) &&
                           (control & SE_DACL_PROTECTED) != 0;
  // An unprotected DACL takes the folder's inherited entries afresh beside its own.
  const SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION |
      (isProtected ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
  if (const DWORD set =
          SetSecurityInfo(handle, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
      set != ERROR_SUCCESS) {
    return codeFailure(call, file.path(), set);
  }
  return Status::success();
}

Status nativeFlushFile(FileHandle& file) {
  if (!file.isOpen()) return notOpen(Call::flush, file);
  if (!FlushFileBuffers(handleOf(file))) return lastFailure(Call::flush, file.path());
  return Status::success();
}

Status nativeCloseFile(FileHandle& file) {
  if (!file.isOpen()) return Status::success();
  HANDLE handle = handleOf(file);
  file.release();
  if (!CloseHandle(handle)) return lastFailure(Call::close, file.path());
  return Status::success();
}

// ---- Whole files and directories ----------------------------------------------------------

Status nativeMakeDirectory(const std::string& path) {
  if (!CreateDirectoryA(path.c_str(), nullptr)) return lastFailure(Call::createDirectory, path);
  return Status::success();
}

Status nativeRemoveDirectory(const std::string& path) {
  if (!RemoveDirectoryA(path.c_str())) return lastFailure(Call::removeDirectory, path);
  return Status::success();
}

// Any length of `path` is looked at without a copy of it.
bool nativeWithinLimits(std::string_view path, Limit limit) {
  const std::size_t most = limit == Limit::name        ? 255
                           : limit == Limit::directory ? MAX_PATH - 13
                                                       : MAX_PATH - 1;
  // The limits count UTF-16 characters, not the code page's bytes: no code page gives more
  // characters than bytes, nor fewer than a third of them.
  if (path.size() <= most) return true;
  if (path.size() > 3 * most) return false;
  const int characters =
      MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  return static_cast<std::size_t>(characters) <= most;
}

Status nativeCheckReplaceable(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return lastFailure(Call::replace, path);
  if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    return codeFailure(Call::replace, path, ERROR_DIRECTORY);
  if (attributes & FILE_ATTRIBUTE_READONLY)
    return codeFailure(Call::replace, path, ERROR_FILE_READ_ONLY);
  // A rename over the file needs every program that holds it to share it for deletion.
  HANDLE handle =
      CreateFileA(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastFailure(Call::replace, path);
  CloseHandle(handle);
  return Status::success();
}

Status nativeCheckCreatable(const std::string& path) {
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastFailure(Call::createIn, path);
  CloseHandle(handle);
  return Status::success();
}

Status nativeDeleteFile(const std::string& path) {
  if (DeleteFileA(path.c_str())) return Status::success();
  DWORD error = GetLastError();
  // A read-only file is ours to delete all the same (a copy of a read-only source is one).
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY) != 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
      SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
    if (DeleteFileA(path.c_str())) return Status::success();
    error = GetLastError();
    // Left as it was found when it cannot go.
    SetFileAttributesA(path.c_str(), attributes);
  }
  return codeFailure(Call::deleteFile, path, error);
}

// Written through: the rename is on the disk when the call returns.
Status nativeRename(const std::string& from, const std::string& to, Existing existing) {
  const DWORD replacing = existing == Existing::replaced ? MOVEFILE_REPLACE_EXISTING : 0;
  if (!MoveFileExA(from.c_str(), to.c_str(), replacing | MOVEFILE_WRITE_THROUGH)) {
    return lastFailure(Call::rename, to);
  }
  return Status::success();
}

// A rename is written through, so a directory has nothing to sync; flushing a whole volume takes
// an administrator, so each file is flushed as it is written instead.
Status nativeSync(const std::string& directory, Sync what) {
  if (what == Sync::directory) return Status::success();
  return codeFailure(Call::sync, directory, ERROR_NOT_SUPPORTED);
}

Status nativeLookUpPath(const std::string& path, PathKind* kind) {
  *kind = PathKind::nothing;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_DIRECTORY) {
      return Status::success();
    }
    // A file that another program holds is there all the same; opening it tells the rest.
    if (error == ERROR_SHARING_VIOLATION) {
      *kind = PathKind::file;
      return Status::success();
    }
    return codeFailure(Call::lookUp, path, error);
  }
  *kind = kindOf(attributes);
  return Status::success();
}

Status nativePathInfo(const std::string& path, FileInfo* info) {
  *info = {};
  WIN32_FILE_ATTRIBUTE_DATA source{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &source)) {
    return lastFailure(Call::stat, path);
  }
  // A link to a folder stands for the folder.
  info->kind = (source.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                   ? PathKind::directory
                   : kindOf(source.dwFileAttributes);
  info->created = timeOf(source.ftCreationTime);
  info->attributes = source.dwFileAttributes;
  // The identity, the size, the last write and the access rules come with a handle, of the file a
  // link leads to; a handle that asks to read the access rules alone is refused by no share mode.
  HANDLE handle = CreateFileA(path.c_str(), READ_CONTROL,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastFailure(Call::stat, path);
  BY_HANDLE_FILE_INFORMATION opened{};
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const bool got = GetFileInformationByHandle(handle, &opened) != 0;
  const DWORD read = got ? GetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                           nullptr, nullptr, nullptr, nullptr, &descriptor)
                         : GetLastError();
  CloseHandle(handle);
  if (!got) return codeFailure(Call::stat, path, read);
  info->volume = opened.dwVolumeSerialNumber;
  info->index = joined(opened.nFileIndexHigh, opened.nFileIndexLow);
  info->size = joined(opened.nFileSizeHigh, opened.nFileSizeLow);
  info->modified = timeOf(opened.ftLastWriteTime);
  // A volume without access rules (FAT) has none to carry.
  if (read == ERROR_NOT_SUPPORTED || read == ERROR_INVALID_FUNCTION) return Status::success();
  if (read != ERROR_SUCCESS) return codeFailure(Call::stat, path, read);
  info->accessRules = std::shared_ptr<const void>(
      descriptor, [](const void* held) { LocalFree(const_cast<void*>(held)); });
  return Status::success();
}

// `wide`, a name from a listing, in the code page: exactly where it can be, as a look-up by it
// reaches the entry; else as the code page's best fit, which the ANSI calls give, with `*kind`
// nothing. So is a name that a look-up would take for another (a dot or a blank at its end, a
// device's name).
std::string listedName(const wchar_t* wide, PathKind* kind) {
  std::string name;
  if (!windows_console::fromWide(wide, CP_ACP, &name)) {
    *kind = PathKind::nothing;
    name = narrowed(wide, CP_ACP, 0, nullptr);
  } else if (name.ends_with('.') || name.ends_with(' ') || isDeviceName(name)) {
    *kind = PathKind::nothing;
  }
  return name;
}

// Read in UTF-16, so that a name the code page holds only by a best fit is known as one.
Status nativeListDirectory(const std::string& directory,
                           const std::function<bool(std::string_view, PathKind)>& take) {
  const std::wstring pattern = windows_console::toWide(directory + "\\*", CP_ACP);
  WIN32_FIND_DATAW entry{};
  HANDLE listing = FindFirstFileW(pattern.c_str(), &entry);
  if (listing == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A folder with no entry at all (a drive's empty root) gives "not found".
    if (error == ERROR_FILE_NOT_FOUND) return Status::success();
    return codeFailure(Call::list, directory, error);
  }
  Status listed = Status::success();
  auto give = [&](const wchar_t* wide) {
    PathKind kind = kindOf(entry.dwFileAttributes);
    const std::string name = listedName(wide, &kind);
    return take(name, kind);
  };
  for (;;) {
    const std::wstring_view name = entry.cFileName;
    if (name != L"." && name != L"..") {
      if (!give(entry.cFileName) ||
          (entry.cAlternateFileName[0] != L'\0' && !give(entry.cAlternateFileName))) {
        break;
      }
    }
    if (!FindNextFileW(listing, &entry)) {
      const DWORD error = GetLastError();
      if (error != ERROR_NO_MORE_FILES) listed = codeFailure(Call::list, directory, error);
      break;
    }
  }
  FindClose(listing);
  return listed;
}

// `full`, an absolute path, as the disk spells it: each part in the letter case the disk has it,
// a short 8.3 name as the long name it stands for, the drive letter in capitals. GetLongPathNameW
// alone keeps a part that is no 8.3 name as it was typed (so "workspace" for "WorkSpace"), so the
// path goes through its short form first, each part of which is the disk's own. A path that
// names nothing, or whose long form the ANSI code page cannot hold exactly, stays as it is.
std::string spelledAsOnDisk(std::string full) {
  if (full.size() >= 2 && full[1] == ':' && full[0] >= 'a' && full[0] <= 'z') {
    full[0] = static_cast<char>(full[0] - 'a' + 'A');
  }
  const std::wstring wide = widened(full, CP_ACP, MB_ERR_INVALID_CHARS);
  if (wide.empty()) return full;
  // Each call gives the length it needs when the buffer is too small, and 0 on a failure.
  auto call = [](auto function, const std::wstring& from, std::wstring* to) {
    DWORD length = function(from.c_str(), nullptr, 0);
    if (length == 0) return false;
    to->assign(length, L'\0');
    length = function(from.c_str(), to->data(), length);
    if (length == 0 || length >= to->size()) return false;
    to->resize(length);
    return true;
  };
  std::wstring shortForm;
  std::wstring longForm;
  std::string spelled;
  if (!call(GetShortPathNameW, wide, &shortForm) || !call(GetLongPathNameW, shortForm, &longForm) ||
      !windows_console::fromWide(longForm, CP_ACP, &spelled)) {
    return full;
  }
  return spelled;
}

Status nativeFullPath(const std::string& path, bool resolveLinks, std::string* absolute) {
  if (resolveLinks) {
    *absolute = path;
    return Status::success();
  }
  DWORD size = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return lastFailure(Call::absolutePath, path);
  std::string full(size, '\0');
  DWORD length = GetFullPathNameA(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return lastFailure(Call::absolutePath, path);
  full.resize(length);
  // The IDE's files take ordinary paths: "\\?\C:\x" is "C:\x", "\\?\UNC\h\s" is "\\h\s".
  if (full.starts_with("\\\\?\\UNC\\")) {
    full = "\\\\" + full.substr(8);
  } else if (full.starts_with("\\\\?\\")) {
    full = full.substr(4);
  }
  *absolute = spelledAsOnDisk(std::move(full));
  return Status::success();
}

std::uint64_t nativeUniqueNumber() {
  static std::atomic<std::uint64_t> counter{0};
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  std::uint64_t value = static_cast<std::uint64_t>(GetCurrentProcessId()) << 40;
  value ^= static_cast<std::uint64_t>(now.QuadPart);
  return value + counter.fetch_add(1) * 0x9E3779B97F4A7C15ull;
}

void nativeWatchInterruptions() {
  static const bool watching = [] {
    interruptionEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return SetConsoleCtrlHandler(noteInterruption, TRUE) != 0;
  }();
  (void)watching;
}

int nativeInterruption() { return pendingEvent.load(); }

}  // namespace

bool isDeviceNumber(std::string_view digit) {
  if (digit.size() > 2) return false;
  const std::wstring wide = widened(digit, CP_ACP, MB_ERR_INVALID_CHARS);
  return wide.size() == 1 && ((wide[0] >= L'0' && wide[0] <= L'9') || wide[0] == 0xB9 ||
                              wide[0] == 0xB2 || wide[0] == 0xB3);
}

// ---- The console's conversions ------------------------------------------------------------

namespace windows_console {

namespace {

// One WriteConsoleW takes at most this many UTF-16 units; older consoles refuse much more.
constexpr DWORD kMaxConsoleWrite = 8192;

bool isHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// The high surrogate that ended the last read, waiting for its low half.
wchar_t pendingSurrogate = 0;

}  // namespace

bool isConsole(std::intptr_t handle) {
  DWORD mode = 0;
  return GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0;
}

std::wstring toWide(std::string_view bytes, unsigned codePage) {
  std::wstring wide = widened(bytes, codePage, MB_ERR_INVALID_CHARS);
  if (!wide.empty() || bytes.empty()) return wide;
  // Not all valid: character by character, each the shortest run of bytes that converts, so
  // that a bad byte costs one U+FFFD and never the bytes after it (systems differ there).
  CPINFO info{};
  const std::size_t longest = GetCPInfo(codePage, &info) && info.MaxCharSize > 0
                                  ? static_cast<std::size_t>(info.MaxCharSize)
                                  : 4;
  for (std::size_t pos = 0; pos < bytes.size();) {
    std::size_t length = 1;
    int units = 0;
    wchar_t character[2];
    for (; length <= longest && pos + length <= bytes.size(); ++length) {
      units = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data() + pos,
                                  static_cast<int>(length), character, 2);
      if (units > 0) break;
    }
    if (units > 0) {
      wide.append(character, static_cast<std::size_t>(units));
      pos += length;
    } else {
      wide += L'\xFFFD';
      ++pos;
    }
  }
  return wide;
}

bool fromWide(std::wstring_view text, unsigned codePage, std::string* bytes) {
  bytes->clear();
  if (text.empty()) return true;
  // UTF-8 has a form for every character and takes neither flag; a lone surrogate fails there.
  // The ANSI code page may be UTF-8 too (a system set to use UTF-8 for its programs).
  if (codePage == CP_ACP) codePage = GetACP();
  const bool utf8 = codePage == CP_UTF8;
  BOOL usedDefault = FALSE;
  *bytes = narrowed(text, codePage, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS,
                    utf8 ? nullptr : &usedDefault);
  if (!bytes->empty() && !usedDefault) return true;
  bytes->clear();
  return false;
}

void writePieces(std::intptr_t handle, std::span<const ConsolePiece> pieces) {
  std::wstring wide;
  for (const ConsolePiece& piece : pieces) {
    wide += toWide(piece.bytes, piece.origin == TextOrigin::tool ? kToolCodePage : CP_ACP);
  }
  std::wstring_view rest = wide;
  while (!rest.empty()) {
    DWORD take = static_cast<DWORD>(std::min<std::size_t>(rest.size(), kMaxConsoleWrite));
    if (take < rest.size() && isHighSurrogate(rest[take - 1])) --take;
    DWORD written = 0;
    if (!WriteConsoleW(reinterpret_cast<HANDLE>(handle), rest.data(), take, &written, nullptr) ||
        written == 0) {
      return;  // a console that takes nothing more is left alone, as a closed output is
    }
    rest.remove_prefix(written);
  }
}

ConsoleRead readAnswer(std::intptr_t handle, char* buffer, std::size_t capacity) {
  CPINFO info{};
  const std::size_t perCharacter =
      GetCPInfo(CP_ACP, &info) && info.MaxCharSize > 0 ? info.MaxCharSize : 4;
  const std::size_t room = std::min<std::size_t>(capacity / perCharacter, kMaxConsoleWrite);
  if (room < 2) return {};
  wchar_t typed[kMaxConsoleWrite];
  DWORD count = 0;
  // Read again when all a read gave is the first half of a character.
  while (count == 0) {
    DWORD start = 0;
    if (pendingSurrogate != 0) {
      typed[start++] = pendingSurrogate;
      pendingSurrogate = 0;
    }
    DWORD got = 0;
    if (!ReadConsoleW(reinterpret_cast<HANDLE>(handle), typed + start,
                      static_cast<DWORD>(room) - start, &got, nullptr) ||
        got == 0) {
      return {};
    }
    count = start + got;
    // Ctrl+Z at the start of a line ends the input, as a read of the console's bytes would.
    if (typed[0] == 0x1A) return {};
    if (isHighSurrogate(typed[count - 1])) pendingSurrogate = typed[--count];
  }
  std::string bytes;
  if (!fromWide(std::wstring_view(typed, count), CP_ACP, &bytes)) return {0, true};
  std::memcpy(buffer, bytes.data(), bytes.size());
  return {bytes.size(), false};
}

std::vector<Argument> argumentsOf(const wchar_t* commandLine) {
  std::vector<Argument> given;
  int count = 0;
  LPWSTR* split = CommandLineToArgvW(commandLine, &count);
  if (split == nullptr) return given;
  bool workspaceTaken = false;
  for (int index = 1; index < count; ++index) {
    std::wstring_view wide = split[index];
    // A path read from a file that an editor saved as UTF-8 may begin with the file's mark.
    if (!workspaceTaken && !wide.starts_with(L'-')) {
      workspaceTaken = true;
      if (wide.starts_with(L'\uFEFF')) wide.remove_prefix(1);
    }
    Argument& argument = given.emplace_back();
    if (fromWide(wide, CP_ACP, &argument.bytes)) continue;
    // Shown character by character, a surrogate pair as one character.
    argument.unheld = true;
    for (std::size_t pos = 0; pos < wide.size();) {
      const std::size_t length =
          isHighSurrogate(wide[pos]) && pos + 1 < wide.size() ? std::size_t{2} : std::size_t{1};
      std::string character;
      argument.bytes += fromWide(wide.substr(pos, length), CP_ACP, &character) ? character : "?";
      pos += length;
    }
  }
  LocalFree(split);
  return given;
}

}  // namespace windows_console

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
      .isWholeText = nativeIsWholeText,
      .textsEqual = nativeTextsEqual,
      .fileNameKey = nativeFileNameKey,
  };
  return *table;
}

void setUpProcess(int, char**) {}

}  // namespace platform
