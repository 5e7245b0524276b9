// The operating-system layer. What a test may replace goes through one table of functions,
// `Platform`: the console and the process, open files, whole files and directories, the
// interruptions, and the code page's steps and comparisons. Each system's implementation
// (platform_posix.cpp, platform_windows.cpp, chosen by the build) fills the native table, which
// is in force unless a test installs a changed copy of it (ScopedPlatform); a native function
// calls the native ones it needs directly, never through the table in force. A FileHandle is
// closed through the table in force when it is destroyed.
// Outside the table, each system's own and never replaced: the path separator (kPathSeparator,
// isPathSeparator), the reserved device names (isDeviceName, isDeviceNumber), whether one sync
// covers a whole file system (kSyncsWholeFileSystems), whether a listing gives every name of a
// folder (kListingsHoldEveryName) and setUpProcess; and the statuses, the same everywhere.
// Paths are byte strings handed to the system unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

// The call that failed, which tells what kind of failure a Status is.
enum class Call : std::uint8_t {
  none,
  open,
  read,
  write,
  flush,
  close,
  createDirectory,
  removeDirectory,
  createIn,
  replace,
  copyFrom,
  copyTo,
  copyPropertiesFrom,
  copyPropertiesTo,
  deleteFile,
  rename,
  syncDirectory,
  sync,
  lookUp,
  list,
  resolve,
  absolutePath,
  stat,
  lock,
};

// The outcome of an operation that can fail. On failure it says which call failed (`call`), of
// which file (`path`, empty when no file is concerned) and the system's own text for why
// (strerror on POSIX, FormatMessage on Windows, without a trailing line end).
struct [[nodiscard]] Status {
  bool ok = true;
  Call call = Call::none;
  std::string path;
  std::string reason;
  // The call failed because another program has the file open in a way that excludes it (a
  // sharing violation on Windows; on POSIX, whose opens exclude no one, only a lock that another
  // holder has, FileMode::lock).
  bool heldElsewhere = false;
  // The call failed because something is at the name it was to create.
  bool nameTaken = false;
  // The call failed because the file is marked read-only (the read-only attribute on Windows;
  // never on POSIX, where a file's mode keeps no rename from replacing it).
  bool readOnly = false;

  // Success: the record default-initialised, as `return {}` would zero it before constructing it.
  static Status success() {
    Status status;
    return status;
  }
  // A failure of `call` on `path` for `reason`.
  static Status failure(Call call, std::string_view path, std::string_view reason);

  // "<path>: <reason>", or the reason alone when no path is concerned: what the console shows
  // after the tool's own text for what failed.
  std::string describe() const;
};

// The separator the tool puts between the parts of a path it joins: "\" on Windows, "/" on
// POSIX.
extern const char kPathSeparator;

// True for a byte that separates path parts on this system ("\" and "/" on Windows, "/" on
// POSIX). Inline, as the scans of paths ask it of every byte.
inline bool isPathSeparator(char byte) { return byte == '/' || byte == kPathSeparator; }

// How a file is opened. createNew makes a file that must not exist yet (never following a link),
// readable and writable by the owner only unless the open is given the permission bits to take.
enum class FileMode {
  read,       // read only; fails when missing or not a regular file
  write,      // write only; emptied, or created empty when missing
  createNew,  // write only; fails when the path exists in any form
  // As read, with the file shared for reading with other programs on Windows (a program that
  // reads it too is no obstacle), read from start to end.
  readShared,
  // An existing file, opened to change its properties (setFileProperties) and nothing else.
  properties,
  // The lock that runs of this tool hold on the directory `path` ("" for the current one), taken
  // at once or not at all: flock on the directory itself on POSIX; on Windows a lock file in it,
  // opened with share mode 0 and deleted on close. The system releases it however the process
  // ends. A lock that another holder has fails with Status::heldElsewhere set.
  lock,
};

// An open file, closed through the installed table when the handle is destroyed (the outcome
// then ignored). While any handle of this process holds a file, opening that same file again
// fails (but for FileMode::properties, which asks for no data): on Windows by share mode 0, on
// POSIX by comparing device and inode before anything is truncated. The handle remembers the path
// it was opened by, for the statuses of its calls.
class FileHandle {
 public:
  FileHandle() = default;
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  bool isOpen() const { return native_ != kNone; }
  const std::string& path() const { return path_; }

  // For the implementations only: the system's handle (a descriptor on POSIX), kNone for none.
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t native() const { return native_; }
  void adopt(std::intptr_t native, std::string path);
  void release();

 private:
  std::intptr_t native_ = kNone;
  std::string path_;
};

// Where bytes written to the console come from, which decides how a Windows console shows them.
enum class TextOrigin {
  tool,  // the tool's own texts (console/messages.h): code page 932 on Windows, UTF-8 on POSIX
  file,  // bytes from files, the answers and the system: the ANSI code page on Windows
};

// One stretch of a console write: its bytes and where they come from.
struct ConsolePiece {
  TextOrigin origin = TextOrigin::tool;
  std::string_view bytes;
};

// For the implementations only: gives `write` the bytes of `pieces` as one text, in one call: a
// text of one piece (a long echoed line, say) as it is, without a copy, more pieces joined.
void writeJoined(std::span<const ConsolePiece> pieces, void (*write)(std::string_view));

// What one read of standard input gave.
struct ConsoleRead {
  std::size_t count = 0;  // bytes delivered; 0 when the input has ended or the read failed
  // A character typed on a Windows console that the ANSI code page cannot hold; nothing of the
  // read is delivered then.
  bool unheld = false;
};

// One argument the program was started with, in the code page that the file calls take.
struct Argument {
  std::string bytes;
  // On Windows: the argument holds a character that the ANSI code page cannot hold exactly, and
  // `bytes` shows each such character as "?", for a message only.
  bool unheld = false;
};

// What is at a path, a link at its end not followed.
enum class PathKind : std::uint8_t {
  nothing,    // no entry, or a file on the way ("a.c/x.h")
  file,       // a regular file
  directory,  // a real directory, no link to one
  link,       // a symbolic link, or on Windows any reparse point (a junction, a cloud placeholder)
  other,      // a device, a pipe or a socket
};

// What the system keeps of a file beside its bytes and its name, as far as the tool carries it.
// Each system fills what it has.
struct FileInfo {
  PathKind kind = PathKind::nothing;
  std::uint64_t size = 0;
  std::uint64_t created = 0;     // Windows: the creation time, in the system's own unit
  std::uint64_t modified = 0;    // the time of the last write, in the system's own unit
  std::uint32_t attributes = 0;  // Windows: the file's attributes
  std::uint32_t mode = 0;        // POSIX: the file's type and permission bits
  std::uint32_t owner = 0;       // POSIX: the owning user and group
  std::uint32_t group = 0;
  // Given only by pathInfo: the file's identity on its volume, which with its size and its last
  // write tells one version of a file from another; and on Windows the access rules (a security
  // descriptor holding the DACL; none on a volume without them).
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::shared_ptr<const void> accessRules;
};

// Which of a file's properties setFileProperties gives another file: those a copy takes along
// (the system's own copy keeps them), or those a new version keeps of the file it replaces.
enum class Properties : std::uint8_t {
  ofACopy,         // POSIX: none beyond the permission bits the copy is created with;
                   // Windows: the last write time and the attributes read-only, hidden, system
                   // and archive (normal when none), as CopyFile carries them
  ofAReplacement,  // POSIX: the permission bits, and the owner and group where this process
                   // may; Windows: the attributes hidden, system and not content indexed (never
                   // read-only; archive set), the creation time and the access rules, protected
                   // from inheritance as they were
};

// What withinLimits measures a path against: the limits of a file's path, of a directory's, or of
// one name.
enum class Limit : std::uint8_t { file, directory, name };

// What rename does with something already at its new name.
enum class Existing : std::uint8_t { replaced, refused };

// How the member textsEqual compares two texts: as textsEqualInLocale or as namesEqualAsFileNames.
enum class Comparison : std::uint8_t { inLocale, asFileNames };

// What syncDirectory makes durable: the names in one directory, or all its file system holds.
enum class Sync : std::uint8_t { directory, fileSystem };

// What a member of the table may be made from: a function, not a null pointer, and not another
// member (which the copy takes).
template <typename Callable, typename Member>
concept MemberFunction = !std::is_same_v<std::remove_cvref_t<Callable>, Member> &&
                         !std::is_null_pointer_v<std::remove_cvref_t<Callable>>;

// One member of the table: a std::function that cannot be made without a function, so that a
// table that leaves a member out does not compile (`Platform table;` or an initializer without
// the member). The constructor is implicit, so that a member is written `.member = function`.
template <typename Signature>
class Operation : public std::function<Signature> {
 public:
  // The concept keeps an Operation itself away from this constructor, which clang-tidy 14 does
  // not see through, so the copy and the move stay the class's own.
  template <MemberFunction<Operation> Callable>
  Operation(Callable&& callable)  // NOLINT(bugprone-forwarding-reference-overload)
      : std::function<Signature>(std::forward<Callable>(callable)) {}
};

// Everything the tool asks of the system that a test may replace. Each member is the operation
// that the free function of the same name below describes; the native table fills every one, and
// a table cannot be made without all of them. A test copies the table in force (ScopedPlatform),
// replaces the members it needs (a scripted console, a recording clock, a call that fails) and
// installs the copy. A replaced closeFile must still release the handle.
struct Platform {
  // Console and process.
  Operation<void(std::span<const ConsolePiece>)> writeConsolePieces;
  Operation<ConsoleRead(char*, std::size_t)> readConsoleAnswer;
  Operation<bool()> clearOwnWindowInput;
  Operation<void(std::uint32_t)> sleepMilliseconds;
  Operation<std::vector<Argument>()> arguments;
  // Open files.
  Operation<Status(const std::string&, FileMode, FileHandle&, FileInfo*)> openFile;
  Operation<Status(FileHandle&, char*, std::size_t, std::size_t*)> readFile;
  Operation<Status(FileHandle&, std::string_view)> writeFile;
  Operation<Status(FileHandle&, FileHandle&, std::size_t, std::size_t*)> copyRange;
  Operation<Status(FileHandle&, const FileInfo&, Properties)> setFileProperties;
  Operation<Status(FileHandle&)> flushFile;
  Operation<Status(FileHandle&)> closeFile;
  // Whole files and directories.
  Operation<Status(const std::string&)> makeDirectory;
  Operation<Status(const std::string&)> removeDirectory;
  Operation<bool(std::string_view, Limit)> withinLimits;
  Operation<Status(const std::string&)> checkReplaceable;
  Operation<Status(const std::string&)> checkCreatable;
  Operation<Status(const std::string&)> deleteFile;
  Operation<Status(const std::string&, const std::string&, Existing)> rename;
  Operation<Status(const std::string&, Sync)> syncDirectory;
  Operation<Status(const std::string&, PathKind*)> lookUpPath;
  Operation<Status(const std::string&, FileInfo*)> pathInfo;
  Operation<Status(const std::string&, const std::function<bool(std::string_view, PathKind)>&)>
      listDirectory;
  Operation<Status(const std::string&, bool, std::string*)> fullPath;
  Operation<std::uint64_t()> uniqueNumber;
  Operation<void()> watchInterruptions;
  Operation<int()> interruption;
  // The code page.
  Operation<std::size_t(std::string_view, std::size_t)> nextCharacter;
  Operation<bool(std::string_view)> isWholeText;
  Operation<bool(std::string_view, std::string_view, Comparison)> textsEqual;
  Operation<std::string(std::string_view)> fileNameKey;
};

// The table of this system's own operations.
const Platform& nativePlatform();

// The table in force: the native one unless a test installed another.
const Platform& installedPlatform();

// Puts `table`, a whole table, in force for the rest of the process, or until called again. Only
// tests call it, with no file open through the old table; most do through ScopedPlatform.
void installPlatform(Platform table);

// Replaces members of the table in force for a scope (tests only): the guard starts from a copy of
// the table in force, a test replaces members of table() and puts it in force with install(), and
// the destructor puts back the table that was in force when the guard was made.
class ScopedPlatform {
 public:
  ScopedPlatform();
  ~ScopedPlatform();
  ScopedPlatform(const ScopedPlatform&) = delete;
  ScopedPlatform& operator=(const ScopedPlatform&) = delete;

  Platform& table() { return table_; }
  void install();

 private:
  Platform previous_;
  Platform table_;
};

// ---- The operations, through the table in force where it holds them ----------------------

// The position of the character after the one that starts at `pos` in `text`, in the system's
// code page: pos + 2 for a double-byte character on Windows; on POSIX, where texts are UTF-8 or
// bytes, past a whole valid UTF-8 sequence; pos + 1 otherwise. Never moves past text.size().
inline std::size_t nextCharacter(std::string_view text, std::size_t pos) {
  return installedPlatform().nextCharacter(text, pos);
}

// True when `text` is made of whole, valid characters of the system's code page: on Windows the
// system converts it without an invalid sequence and it does not end in a lead byte; on POSIX,
// where names are bytes, any text.
inline bool isWholeText(std::string_view text) { return installedPlatform().isWholeText(text); }

// Equality under the system default locale's comparison (CompareStringA on Windows; byte
// equality on POSIX): the member textsEqual, Comparison::inLocale.
inline bool textsEqualInLocale(std::string_view left, std::string_view right) {
  return installedPlatform().textsEqual(left, right, Comparison::inLocale);
}

// Equality of two file names as the file system compares them: without regard to letter case
// on Windows, byte for byte on POSIX; the member textsEqual, Comparison::asFileNames.
inline bool namesEqualAsFileNames(std::string_view left, std::string_view right) {
  return installedPlatform().textsEqual(left, right, Comparison::asFileNames);
}

// A text by which to keep file names in a hash table: two names have the same key exactly when
// namesEqualAsFileNames takes them for one (the name itself on POSIX, its sort key without
// regard to letter case on Windows).
inline std::string fileNameKey(std::string_view name) {
  return installedPlatform().fileNameKey(name);
}

// Writes the pieces to standard output as one text, unbuffered. Failures are ignored by design:
// a closed console must not stop the run. On a Windows console (GetConsoleMode succeeds on
// standard output) each piece is converted to UTF-16 from the code page of its origin (932 for
// the tool's texts, the ANSI code page for the rest) and the whole goes out in one WriteConsoleW;
// anywhere else the pieces' bytes go out joined, unchanged.
inline void writeConsolePieces(std::span<const ConsolePiece> pieces) {
  installedPlatform().writeConsolePieces(pieces);
}

// Reads the answers of the dialogue from standard input, at most `capacity` bytes with one read.
// From a Windows console the typed characters are read as UTF-16 (ReadConsoleW) and converted to
// the ANSI code page, which the file calls take; a character that code page cannot hold, exactly
// and without a best fit, makes the read unheld. Elsewhere the bytes arrive as they are.
inline ConsoleRead readConsoleAnswer(char* buffer, std::size_t capacity) {
  return installedPlatform().readConsoleAnswer(buffer, capacity);
}

// True when the console is a window of this process alone, which closes when it ends (Windows,
// started from Explorer: GetConsoleProcessList lists this process only, and standard input and
// output are that console); what was typed on it and not read yet is then dropped
// (FlushConsoleInputBuffer), so that the next read waits for new keys. False, and nothing done,
// anywhere else: always on POSIX.
inline bool clearOwnWindowInput() { return installedPlatform().clearOwnWindowInput(); }

// Waits `milliseconds`, less when an interruption comes (see watchInterruptions).
inline void sleepMilliseconds(std::uint32_t milliseconds) {
  installedPlatform().sleepMilliseconds(milliseconds);
}

// Sets the process up for the run, as main starts, before anything is written or read: on POSIX
// it keeps the arguments that main received, for the native `arguments`, and makes a closed pipe
// or a file-size limit fail the write instead of ending the process. Windows keeps nothing: there
// the C library's arguments have passed through a best fit into the code page, and the console
// is taken at its first use. Called again, it keeps the new arguments.
void setUpProcess(int count, char** values);

// The arguments the program was started with, its own name left out: on POSIX the bytes that
// main received (setUpProcess); on Windows the system's UTF-16 command line (GetCommandLineW,
// split by CommandLineToArgvW), each argument converted to the ANSI code page exactly, as a
// typed answer is (readConsoleAnswer), or else marked unheld.
inline std::vector<Argument> arguments() { return installedPlatform().arguments(); }

// Opens `path`; on failure `file` holds no file. A file that `file` held before is closed first.
// When `info` is given: a file that createNew makes takes its permission bits (`info->mode`, less
// the process's umask; POSIX), and any other open fills it with what the system keeps of the
// opened file: kind, size, times, attributes or mode and owner (no access rules).
inline Status openFile(const std::string& path, FileMode mode, FileHandle& file,
                       FileInfo* info = nullptr) {
  return installedPlatform().openFile(path, mode, file, info);
}

// Reads up to `capacity` bytes at the file's position; `*count` receives the number read,
// 0 at the end of the file.
inline Status readFile(FileHandle& file, char* buffer, std::size_t capacity, std::size_t* count) {
  return installedPlatform().readFile(file, buffer, capacity, count);
}

// Writes all of `bytes` at the file's position; a short write is a failure.
inline Status writeFile(FileHandle& file, std::string_view bytes) {
  return installedPlatform().writeFile(file, bytes);
}

// Moves up to `count` bytes from the position of `from` to that of `to` inside the system, where
// it can (copy_file_range on Linux): `*moved` receives the number moved, 0 at the end of `from`
// or where the system cannot copy between these two files so (then read and write them).
inline Status copyRange(FileHandle& from, FileHandle& to, std::size_t count, std::size_t* moved) {
  return installedPlatform().copyRange(from, to, count, moved);
}

// Gives the open `file` the properties `which` of `from` (the info of another file).
inline Status setFileProperties(FileHandle& file, const FileInfo& from, Properties which) {
  return installedPlatform().setFileProperties(file, from, which);
}

// Forces written data to the storage device.
inline Status flushFile(FileHandle& file) { return installedPlatform().flushFile(file); }

// Closes the file; the handle then holds no file, whatever the outcome. Closing a handle that
// holds no file succeeds. A failed close can mean that written data was lost.
inline Status closeFile(FileHandle& file) { return installedPlatform().closeFile(file); }

// Creates one directory; its parent must exist. An existing path is a failure.
inline Status makeDirectory(const std::string& path) {
  return installedPlatform().makeDirectory(path);
}

// Removes one empty directory.
inline Status removeDirectory(const std::string& path) {
  return installedPlatform().removeDirectory(path);
}

// True when `path` is within the system's limits for `limit`. A file's path and a directory's:
// on Windows at most 259 and 247 characters (UTF-16 units); on POSIX fewer than PATH_MAX bytes,
// and at most NAME_MAX in each part. One name, a part of a path: at most 255 characters on
// Windows, NAME_MAX bytes on POSIX.
inline bool withinLimits(std::string_view path, Limit limit) {
  return installedPlatform().withinLimits(path, limit);
}

// Fails when the file at `path` could not now be replaced by a rename: it is no regular file, or
// on Windows it is read-only or held by a program that does not share it for deletion.
inline Status checkReplaceable(const std::string& path) {
  return installedPlatform().checkReplaceable(path);
}

// Fails when no new file could be made now at `path`, a name that nothing has in a directory: on
// POSIX when this process may not write and search that directory; on Windows when a file made
// at `path` (and deleted by the system as it is closed) cannot be.
inline Status checkCreatable(const std::string& path) {
  return installedPlatform().checkCreatable(path);
}

// Deletes one file; on Windows a read-only file too, its attribute cleared first (a copy of a
// read-only source is read-only, and the run must be able to take back what it made).
inline Status deleteFile(const std::string& path) { return installedPlatform().deleteFile(path); }

// Renames `from` to `to` in one step. Existing::replaced replaces a file at `to` (a link there is
// replaced, not followed); Existing::refused, for a directory, fails when `to` exists in any form
// (an empty directory there is not replaced either).
inline Status rename(const std::string& from, const std::string& to, Existing existing) {
  return installedPlatform().rename(from, to, existing);
}

// True where one sync of a whole file system (Sync::fileSystem) makes every write and name
// change on it durable, so that a run need not force each file it makes to the disk as it goes
// (Linux, by syncfs). Where false (Windows), each file is flushed as it is written and each
// directory synced.
extern const bool kSyncsWholeFileSystems;

// Sync::directory makes a completed rename in `directory` durable (fsync of the directory on
// POSIX; nothing to do on Windows, where the rename is written through). Sync::fileSystem forces
// every write and every name change on the file system that holds `directory` to the storage
// device, whoever made them (syncfs on Linux); it fails where kSyncsWholeFileSystems is false.
inline Status syncDirectory(const std::string& directory, Sync what = Sync::directory) {
  return installedPlatform().syncDirectory(directory, what);
}

// Tells in `*kind` what is at `path`, without following a link at its end: the one look-up that
// says both whether something is there and what it is. Only the system's own "not found" means
// nothing is there; any other error (no access, a name too long or invalid, a network path that
// cannot be reached) fails.
inline Status lookUpPath(const std::string& path, PathKind* kind) {
  return installedPlatform().lookUpPath(path, kind);
}

// What the system keeps of the file that `path` names (a link followed), its identity and on
// Windows its access rules among it: what setFileProperties gives another file, and what tells
// whether a file changed between two looks. Its kind tells a directory that a link leads to (on
// Windows, where the attributes and the creation time are a link's own, a link to a folder).
inline Status pathInfo(const std::string& path, FileInfo* info) {
  return installedPlatform().pathInfo(path, info);
}

// Calls `take(name, kind)` for each name by which an entry of `directory` can be opened there
// (on Windows an entry's short name too, when it has one), "." and ".." left out, until `take`
// returns false. The names are in the system's code page; the order is the system's. `kind` is
// what lookUpPath tells of the name in `directory`; nothing where a look-up by that name would
// not reach the entry (on Windows a name that the code page holds only by a best fit, as it is
// given then, a name ending in a dot or a blank, or a device name).
inline Status listDirectory(const std::string& directory,
                            const std::function<bool(std::string_view, PathKind)>& take) {
  return installedPlatform().listDirectory(directory, take);
}

// True where a name that the listing of a folder does not give names nothing in it (POSIX,
// where a name is its bytes); false where the system finds an entry by other names too (Windows:
// in any letter case, and without the dots and blanks at the end of a name).
extern const bool kListingsHoldEveryName;

// True when `name` is one of the device names that Windows reserves in every directory (CON,
// PRN, AUX, NUL, CONIN$, CONOUT$, COM0 to COM9 and LPT0 to LPT9, in any letter case, the digit
// also one of the superscripts ¹ ² ³ as the system's code page writes them), with or without an
// extension.
bool isDeviceName(std::string_view name);

// True when `digit` is the one character that ends a COM or LPT device name: 0 to 9, or one of
// the superscripts ¹ ² ³ in the system's code page (UTF-8 on POSIX).
bool isDeviceNumber(std::string_view digit);

// The system's full path for `path`. With `resolveLinks`, the path of the file that `path`
// finally names once every link on the way is followed (realpath on POSIX); on Windows `path`
// itself. Without: on Windows the system's full path (GetFullPathNameA: the current drive and
// directory put in, "/" made "\"), spelled as the disk spells it where it names a file (each part
// in the disk's letter case, a short 8.3 name as its long name, the drive letter in capitals; a
// long form that the ANSI code page cannot hold exactly is not taken); on POSIX a relative path
// joined to the current directory.
inline Status fullPath(const std::string& path, bool resolveLinks, std::string* full) {
  return installedPlatform().fullPath(path, resolveLinks, full);
}

// A number that differs between calls and between processes, for naming temporary files.
inline std::uint64_t uniqueNumber() { return installedPlatform().uniqueNumber(); }

// From now on the user's interruptions (SIGINT, SIGTERM and SIGHUP on POSIX; Ctrl+C, Ctrl+Break
// and a closed console window on Windows) no longer end the process: each is noted for
// interruption() to tell, and nothing else is done when it comes. A wait (sleepMilliseconds) and
// a copy (copyNewFile) end early on one. A closed Windows console gives the process a few seconds,
// in which the run must end. A POSIX signal that the process started with ignored (SIGHUP under
// nohup, SIGINT in a background job) stays ignored. Calling it again changes nothing.
inline void watchInterruptions() { installedPlatform().watchInterruptions(); }

// 0 until an interruption is noted after watchInterruptions; from the first one on, the exit code
// of a run that it ends: 128 + the signal's number on POSIX, as the shells report a process that
// a signal ended; 1 on Windows.
inline int interruption() { return installedPlatform().interruption(); }

}  // namespace platform
