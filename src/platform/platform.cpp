// The part of the platform layer that is the same on every system: the status texts, the file
// handle's ownership, and the table in force with the free functions that call through it.
#include "platform/platform.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace platform {

Status failure(std::string_view operation, std::string_view path, std::string_view reason) {
  return {false, std::string(operation), std::string(path), std::string(reason)};
}

std::string describe(const Status& status) {
  if (status.path.empty()) return status.reason;
  return status.path + ": " + status.reason;
}

FileHandle::~FileHandle() { (void)closeFile(*this); }

FileHandle::FileHandle(FileHandle&& other) noexcept
    : native_(std::exchange(other.native_, kNone)), path_(std::move(other.path_)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    (void)closeFile(*this);
    native_ = std::exchange(other.native_, kNone);
    path_ = std::move(other.path_);
  }
  return *this;
}

void FileHandle::adopt(std::intptr_t native, std::string path) {
  native_ = native;
  path_ = std::move(path);
}

void FileHandle::release() { native_ = kNone; }

namespace {

// Never destroyed, so that handles closed during the process's own teardown still find it.
Platform& table() {
  static Platform* installed = new Platform(nativePlatform());
  return *installed;
}

}  // namespace

const Platform& installedPlatform() { return table(); }

void installPlatform(Platform replacement) { table() = std::move(replacement); }

ScopedPlatform::ScopedPlatform() : previous_(installedPlatform()), table_(previous_) {}

ScopedPlatform::~ScopedPlatform() { installPlatform(std::move(previous_)); }

void ScopedPlatform::install() { installPlatform(table_); }

std::size_t nextCharacter(std::string_view text, std::size_t pos) {
  return table().nextCharacter(text, pos);
}

bool isWholeText(std::string_view text) { return table().isWholeText(text); }

bool textsEqualInLocale(std::string_view left, std::string_view right) {
  return table().textsEqualInLocale(left, right);
}

bool namesEqualAsFileNames(std::string_view left, std::string_view right) {
  return table().namesEqualAsFileNames(left, right);
}

std::string fileNameKey(std::string_view name) { return table().fileNameKey(name); }

void takeConsole() { table().takeConsole(); }

void writeConsolePieces(std::span<const ConsolePiece> pieces) {
  table().writeConsolePieces(pieces);
}

ConsoleRead readConsoleAnswer(char* buffer, std::size_t capacity) {
  return table().readConsoleAnswer(buffer, capacity);
}

bool consoleIsTerminal() { return table().consoleIsTerminal(); }

bool consoleIsOwnWindow() { return table().consoleIsOwnWindow(); }

void discardTypedInput() { table().discardTypedInput(); }

void sleepMilliseconds(std::uint32_t milliseconds) { table().sleepMilliseconds(milliseconds); }

void exitProcess(int code) {
  table().exitProcess(code);
  // A table whose exit returned: the process ends all the same.
  nativePlatform().exitProcess(code);
  std::abort();
}

std::vector<Argument> arguments() { return table().arguments(); }

Status openFile(const std::string& path, FileMode mode, FileHandle& file) {
  return table().openFile(path, mode, file);
}

Status readFile(FileHandle& file, char* buffer, std::size_t capacity, std::size_t* count) {
  return table().readFile(file, buffer, capacity, count);
}

Status writeFile(FileHandle& file, std::string_view bytes) {
  return table().writeFile(file, bytes);
}

Status fileSize(FileHandle& file, std::uint64_t* size) { return table().fileSize(file, size); }

Status seekFile(FileHandle& file, std::uint64_t offset) { return table().seekFile(file, offset); }

Status flushFile(FileHandle& file) { return table().flushFile(file); }

Status closeFile(FileHandle& file) { return table().closeFile(file); }

Status makeDirectory(const std::string& path) { return table().makeDirectory(path); }

Status removeDirectory(const std::string& path) { return table().removeDirectory(path); }

Status checkPathLength(const std::string& path, bool directory) {
  return table().checkPathLength(path, directory);
}

Status checkReplaceable(const std::string& path) { return table().checkReplaceable(path); }

Status checkDirectoryTakesFiles(const std::string& directory) {
  return table().checkDirectoryTakesFiles(directory);
}

Status copyFile(const std::string& source, const std::string& destination, FileHandle& copy) {
  return table().copyFile(source, destination, copy);
}

Status deleteFile(const std::string& path) { return table().deleteFile(path); }

Status renameFile(const std::string& from, const std::string& to) {
  return table().renameFile(from, to);
}

Status renameDirectory(const std::string& from, const std::string& to) {
  return table().renameDirectory(from, to);
}

Status syncDirectory(const std::string& directory) { return table().syncDirectory(directory); }

Status syncFileSystem(const std::string& directory) { return table().syncFileSystem(directory); }

Status pathExists(const std::string& path, bool* exists) {
  return table().pathExists(path, exists);
}

Status isDirectory(const std::string& path, bool* directory) {
  return table().isDirectory(path, directory);
}

Status lookUpPath(const std::string& path, PathKind* kind) {
  return table().lookUpPath(path, kind);
}

Status listDirectory(const std::string& directory,
                     const std::function<bool(std::string_view)>& take) {
  return table().listDirectory(directory, take);
}

bool isDeviceName(std::string_view name) {
  auto equalsIgnoringCase = [](std::string_view left, std::string_view right) {
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(), [](char a, char b) {
             return (a >= 'a' && a <= 'z' ? a - 'a' + 'A' : a) == b;
           });
  };
  const std::string_view stem = name.substr(0, name.find('.'));
  // CONIN$ and CONOUT$ open the console's input and output wherever they stand.
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (equalsIgnoringCase(stem, device)) return true;
  }
  if (stem.size() < 4 || !isDeviceNumber(stem.substr(3))) return false;
  const std::string_view prefix = stem.substr(0, 3);
  return equalsIgnoringCase(prefix, "COM") || equalsIgnoringCase(prefix, "LPT");
}

Status resolvePath(const std::string& path, std::string* resolved) {
  return table().resolvePath(path, resolved);
}

Status absolutePath(const std::string& path, std::string* absolute) {
  return table().absolutePath(path, absolute);
}

Status copyFileProperties(const std::string& from, const std::string& to) {
  return table().copyFileProperties(from, to);
}

Status stampFile(const std::string& path, FileStamp* stamp) {
  return table().stampFile(path, stamp);
}

Status tryLockDirectory(const std::string& directory, FileHandle& lock, bool* busy) {
  return table().tryLockDirectory(directory, lock, busy);
}

std::uint64_t uniqueNumber() { return table().uniqueNumber(); }

void watchInterruptions() { table().watchInterruptions(); }

int interruption() { return table().interruption(); }

}  // namespace platform
