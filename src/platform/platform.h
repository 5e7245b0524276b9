// The operating-system layer: everything the tool asks of the system goes through here.
// One implementation per system (platform_posix.cpp, platform_windows.cpp), chosen by the build.
// Paths are byte strings handed to the system unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// The outcome of an operation that can fail. On failure `reason` holds the system's own text
// for it (strerror on POSIX, FormatMessage on Windows), without a trailing line end.
struct Status {
  bool ok = true;
  std::string reason;
};

inline Status success() { return {}; }
inline Status failure(std::string reason) { return {false, std::move(reason)}; }

// The separator the tool puts between the parts of a path it joins: "\" on Windows, "/" on
// POSIX.
extern const char kPathSeparator;

// True for a byte that separates path parts on this system ("\" and "/" on Windows, "/" on
// POSIX).
bool isPathSeparator(char byte);

// The position of the character after the one that starts at `pos` in `text`, in the system's
// code page: pos + 2 for a double-byte character on Windows, pos + 1 otherwise. Never moves past
// text.size().
std::size_t nextCharacter(std::string_view text, std::size_t pos);

// Equality under the system default locale's comparison (CompareStringA on Windows; byte
// equality on POSIX).
bool textsEqualInLocale(std::string_view left, std::string_view right);

// Equality of two file names as the file system compares them: without regard to letter case
// on Windows, byte for byte on POSIX.
bool namesEqualAsFileNames(std::string_view left, std::string_view right);

// ---- Console ------------------------------------------------------------------------------

// Takes the process's standard output and standard input, in that order. Called once, before
// anything is written or read.
void takeConsole();

// Writes all bytes to standard output, unbuffered. Failures are ignored by design: a closed
// console must not stop the run (SIGPIPE is ignored on POSIX).
void writeConsole(std::string_view bytes);

// Reads at most `capacity` bytes from standard input with one read; returns the count
// delivered, 0 when the input has ended or the read failed.
std::size_t readConsole(char* buffer, std::size_t capacity);

// True when standard output is an interactive console (a terminal), where each write must
// reach the user at once.
bool consoleIsTerminal();

// ---- Process ------------------------------------------------------------------------------

void sleepMilliseconds(std::uint32_t milliseconds);

// Ends the process with `code`. Never returns.
[[noreturn]] void exitProcess(int code);

// In-process replacements for the console, the clock and the process end, so that tests can
// drive a whole run without real pauses or exits. A member left empty keeps the system's
// behaviour. `exit` must not return (a test's handler throws its own exception).
struct ProcessHooks {
  std::function<void(std::string_view)> write;
  std::function<std::size_t(char*, std::size_t)> read;
  std::function<bool()> isTerminal;
  std::function<void(std::uint32_t)> sleep;
  std::function<void(int)> exit;
};

// Installs `hooks` for the rest of the process (or until called again); only tests call it.
void setProcessHooks(ProcessHooks hooks);

// ---- Files --------------------------------------------------------------------------------

// How a file is opened. The first four follow the file slots' modes; createNew makes a file
// that must not exist yet (never following a link), readable and writable by the owner only.
enum class FileMode {
  readWrite,  // read and write; created empty when missing
  read,       // read only; fails when missing or not a regular file
  write,      // write only; emptied, or created empty when missing
  append,     // write only, positioned at the end; created empty when missing
  createNew,  // write only; fails when the path exists in any form
};

// An open file, closed when the handle is destroyed (its outcome then ignored). While any
// handle of this process holds a file, opening that same file again fails: on Windows by
// share mode 0, on POSIX by comparing device and inode before anything is truncated.
class FileHandle {
 public:
  FileHandle() = default;
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  bool isOpen() const { return native_ != kNone; }

 private:
  friend struct FileAccess;
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t native_ = kNone;
};

// Opens `path`; on failure `file` holds no file. A file that `file` held before is closed first.
Status openFile(const std::string& path, FileMode mode, FileHandle& file);

// Reads up to `capacity` bytes at the file's position; `*count` receives the number read,
// 0 at the end of the file.
Status readFile(FileHandle& file, char* buffer, std::size_t capacity, std::size_t* count);

// Writes all of `bytes` at the file's position; a short write is a failure.
Status writeFile(FileHandle& file, std::string_view bytes);

// The file's current size in bytes.
Status fileSize(FileHandle& file, std::uint64_t* size);

// Moves the position to `offset` bytes from the start.
Status seekFile(FileHandle& file, std::uint64_t offset);

// Forces written data to the storage device.
Status flushFile(FileHandle& file);

// Closes the file; the handle then holds no file, whatever the outcome. Closing a handle that
// holds no file succeeds. A failed close can mean that written data was lost.
Status closeFile(FileHandle& file);

// Has `path`, a temporary file of ours, deleted when the process is interrupted (SIGINT, SIGTERM
// or SIGHUP on POSIX; Ctrl+C or a closed console window on Windows) before forgetTemporaryFile.
// The handler touches nothing else. At most a few files are watched at once; a path beyond
// that, or one too long to keep, is simply not watched.
void watchTemporaryFile(const std::string& path);
void forgetTemporaryFile(const std::string& path);

// ---- Whole files and directories ----------------------------------------------------------

// Creates one directory; its parent must exist. An existing path is a failure.
Status makeDirectory(const std::string& path);

// Copies the bytes of `source` to `destination`, replacing an existing destination file.
Status copyFile(const std::string& source, const std::string& destination);

// Deletes one file.
Status deleteFile(const std::string& path);

// Renames `from` to `to` in one step, replacing an existing `to` (a link at `to` is replaced,
// not followed).
Status renameFile(const std::string& from, const std::string& to);

// Makes a completed rename in `directory` durable (fsync of the directory on POSIX; nothing to
// do on Windows, where the rename is written through).
Status syncDirectory(const std::string& directory);

// True when something exists at `path` (a file, a directory or a link, even a dangling one).
bool pathExists(const std::string& path);

// The path of the file that `path` finally names once every link on the way is followed
// (POSIX); on Windows `path` itself.
Status resolvePath(const std::string& path, std::string* resolved);

// A number that differs between calls and between processes, for naming temporary files.
std::uint64_t uniqueNumber();

// Gives `to` the permission bits of `from` (POSIX); nothing on Windows.
Status copyPermissions(const std::string& from, const std::string& to);

}  // namespace platform
