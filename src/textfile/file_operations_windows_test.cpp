// Windows behaviour of the files that POSIX cannot show: share mode 0 against copies, checks and
// opens, and what a copy or a new version takes of its file's attributes, times and access rules.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "test_support.h"
#include "textfile/file_operations.h"
#include "textfile/file_operations_testing.h"
#include "textfile/temporary_file.h"
#include "windows_access_rules.h"

namespace {

using platform::Call;
using platform::FileHandle;
using platform::FileMode;
using platform::Status;
using testing_support::daclText;
using testing_support::listDirectory;
using testing_support::readBytes;
using testing_support::ScopedTempDir;
using testing_support::setProtectedDacl;
using testing_support::systemText;
using testing_support::writeBytes;

TEST(WindowsFiles, AFileHeldByOneHandleCannotBeOpenedByAnotherAndStaysIntact) {
  ScopedTempDir dir;
  const std::string path = dir.file("held.txt");
  const std::string other = dir.file("other.txt");
  writeBytes(path, "one,two\r\n");
  writeBytes(other, "other");

  FileHandle held;
  ASSERT_TRUE(platform::openFile(path, FileMode::read, held).ok);
  for (FileMode mode : {FileMode::write, FileMode::read}) {
    SCOPED_TRACE(static_cast<int>(mode));
    FileHandle second;
    Status opened = platform::openFile(path, mode, second);
    EXPECT_FALSE(opened.ok);
    EXPECT_EQ(opened.reason, systemText(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(opened.heldElsewhere);
    EXPECT_FALSE(second.isOpen());
  }
  EXPECT_FALSE(copyClosed(other, path).ok) << "a held destination is not replaced";
  EXPECT_FALSE(copyClosed(path, dir.file("copy.txt")).ok) << "a held source is not read";
  EXPECT_FALSE(platform::deleteFile(path).ok);
  EXPECT_FALSE(platform::rename(other, path, platform::Existing::replaced).ok);

  // The holder still reads the whole file from where it was.
  char buffer[64];
  std::size_t count = 0;
  ASSERT_TRUE(platform::readFile(held, buffer, sizeof buffer, &count).ok);
  EXPECT_EQ(std::string(buffer, count), "one,two\r\n");
  ASSERT_TRUE(platform::closeFile(held).ok);
  EXPECT_EQ(readBytes(path), "one,two\r\n");

  // Once the file is free, the same open succeeds and empties it.
  FileHandle writer;
  ASSERT_TRUE(platform::openFile(path, FileMode::write, writer).ok);
  ASSERT_TRUE(platform::closeFile(writer).ok);
  EXPECT_EQ(readBytes(path), "");
}

TEST(WindowsFiles, CopyOntoAHardLinkOfTheSourceFailsAndKeepsTheBytes) {
  ScopedTempDir dir;
  const std::string path = dir.file("a.hwp");
  const std::string link = dir.file("b.hwp");
  std::string bytes;
  for (int line = 0; bytes.size() < 200000; ++line) {
    bytes += "line " + std::to_string(line) + "\r\n";
  }
  writeBytes(path, bytes);
  ASSERT_TRUE(CreateHardLinkA(link.c_str(), path.c_str(), nullptr)) << systemText(GetLastError());

  for (const auto& [source, destination] : {std::pair{path, link}, std::pair{link, path}}) {
    SCOPED_TRACE(source + " onto " + destination);
    expectFailure(copyClosed(source, destination), Call::copyTo, destination);
    EXPECT_EQ(readBytes(path), bytes);
    EXPECT_EQ(readBytes(link), bytes);
  }
}

// The time of the last write of `path`, or zero when it cannot be read.
FILETIME lastWriteTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return {};
  return data.ftLastWriteTime;
}

std::uint64_t ticks(FILETIME time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

bool isReadOnly(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// Makes `path` read-only for the lifetime of the object, and writable again at its end so that
// the temporary directory can be removed.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(std::string path) : path_(std::move(path)) {
    EXPECT_TRUE(SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_READONLY))
        << systemText(GetLastError());
  }
  ~ReadOnlyFile() { SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_NORMAL); }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

 private:
  std::string path_;
};

// A handle that holds `path`, shared as `share` says (not at all unless told), closed at the end
// of the object.
class HeldFile {
 public:
  explicit HeldFile(const std::string& path, DWORD share = 0)
      : handle_(CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << systemText(GetLastError());
  }
  ~HeldFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

 private:
  HANDLE handle_;
};

// Another program's handle, whatever it shares, keeps the run's open out (it shares nothing), and
// one that does not share deletion keeps the workspace from being replaced: both are told as held
// elsewhere, which the run waits on. A file that is missing is not held.
TEST(WindowsFiles, AFileThatAnotherHandleKeepsOpenInAnyShareModeIsHeldElsewhere) {
  ScopedTempDir dir;
  const std::string path = dir.file("ws.hws");
  writeBytes(path, "x");
  const DWORD kShares[] = {0, FILE_SHARE_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE};
  for (DWORD share : kShares) {
    SCOPED_TRACE(share);
    HeldFile held(path, share);
    FileHandle file;
    Status opened = platform::openFile(path, FileMode::read, file);
    EXPECT_FALSE(opened.ok);
    EXPECT_TRUE(opened.heldElsewhere);
    Status replaceable = platform::checkReplaceable(path);
    EXPECT_EQ(replaceable.ok, (share & FILE_SHARE_DELETE) != 0) << replaceable.describe();
    EXPECT_EQ(replaceable.heldElsewhere, !replaceable.ok);
  }
  FileHandle file;
  Status missing = platform::openFile(dir.file("missing.hws"), FileMode::read, file);
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(missing.heldElsewhere);
  EXPECT_FALSE(platform::checkReplaceable(dir.file("missing.hws")).heldElsewhere);
}

// ---- What a new version takes of the file it replaces -----------------------------------------

std::uint64_t creationTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return ticks(data.ftCreationTime);
}

// Sets the creation time of `path`; false when the system does not keep it (Wine does not).
bool setCreationTime(const std::string& path, std::uint64_t time) {
  HANDLE handle = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const FILETIME created = {static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
  const bool set = SetFileTime(handle, &created, nullptr, nullptr) != 0;
  CloseHandle(handle);
  return set && creationTime(path) == time;
}

struct KeptCase {
  const char* label;
  DWORD attributes;  // of the file replaced
  DWORD kept;        // the new version's afterwards
};

// The new version of a file takes the attributes the replaced one shows (but read-only, and with
// archive set, as its bytes are new), so that the rename over it changes none of them. (The
// version is not named as a temporary file here: Wine shows every name that starts with a dot as
// hidden.)
TEST(WindowsFiles, ANewVersionTakesTheAttributesOfTheFileItReplaces) {
  constexpr DWORD kArchive = FILE_ATTRIBUTE_ARCHIVE;
  constexpr DWORD kHidden = FILE_ATTRIBUTE_HIDDEN;
  constexpr DWORD kSystem = FILE_ATTRIBUTE_SYSTEM;
  const KeptCase kCases[] = {
      {"hidden and archive", kHidden | kArchive, kHidden | kArchive},
      {"archive alone", kArchive, kArchive},
      {"hidden, system and archive", kHidden | kSystem | kArchive, kHidden | kSystem | kArchive},
      {"read-only and hidden", FILE_ATTRIBUTE_READONLY | kHidden, kHidden | kArchive},
  };
  constexpr DWORD kShown = FILE_ATTRIBUTE_READONLY | kHidden | kSystem | kArchive;
  for (const KeptCase& c : kCases) {
    SCOPED_TRACE(c.label);
    ScopedTempDir dir;
    const std::string replaced = dir.file("ws.hws");
    const std::string version = dir.file("ws.hws.new");
    writeBytes(replaced, "old");
    writeBytes(version, "new");
    ASSERT_TRUE(SetFileAttributesA(replaced.c_str(), c.attributes));

    Status carried = copyFileProperties(replaced, version);
    ASSERT_TRUE(carried.ok) << carried.describe();
    EXPECT_EQ(GetFileAttributesA(version.c_str()) & kShown, c.kept);
    EXPECT_EQ(readBytes(version), "new");
    SetFileAttributesA(replaced.c_str(), c.attributes & ~FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(platform::rename(version, replaced, platform::Existing::replaced).ok);
    EXPECT_EQ(GetFileAttributesA(replaced.c_str()) & kShown, c.kept);
  }
}

// It takes the access rules of the file it replaces, and its creation time where the system keeps
// one (Wine does not); a file that is not there gives nothing.
TEST(WindowsFiles, ANewVersionTakesTheAccessRulesAndTheCreationOfTheFileItReplaces) {
  ScopedTempDir dir;
  const std::string replaced = dir.file("ws.hws");
  const std::string version = dir.file(".projdup-0123456789abcdef.tmp");
  writeBytes(replaced, "old");
  writeBytes(version, "new");
  ASSERT_TRUE(setProtectedDacl(replaced, "D:P(A;;FA;;;WD)"));
  ASSERT_NE(daclText(replaced), daclText(version)) << "the fixture shows no access rule carried";
  constexpr std::uint64_t kCreated = 126000000000000000ull;  // in 2000
  const bool keepsCreation = setCreationTime(replaced, kCreated);

  Status carried = copyFileProperties(replaced, version);
  ASSERT_TRUE(carried.ok) << carried.describe();
  EXPECT_EQ(daclText(version), daclText(replaced));
  if (keepsCreation) {
    EXPECT_EQ(creationTime(version), kCreated);
  }
  ASSERT_TRUE(platform::rename(version, replaced, platform::Existing::replaced).ok);
  EXPECT_EQ(readBytes(replaced), "new");

  Status missing = copyFileProperties(dir.file("gone.hws"), replaced);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.path, dir.file("gone.hws"));
}

TEST(WindowsFiles, ACopyOfAReadOnlySourceIsReadOnlyWithItsTimeAndCanBeDeleted) {
  ScopedTempDir dir;
  const std::string source = dir.file("main.c");
  const std::string destination = dir.file("copy.c");
  // More than two of the copy's blocks, so that the time is set after the last of them.
  std::string bytes;
  for (int line = 0; bytes.size() < 600000; ++line) bytes += std::to_string(line) + ";\r\n";
  writeBytes(source, bytes);
  const SYSTEMTIME written = {2001, 2, 0, 3, 4, 5, 6, 0};
  FILETIME time{};
  ASSERT_TRUE(SystemTimeToFileTime(&written, &time));
  HANDLE stamp = CreateFileA(source.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(stamp, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(SetFileTime(stamp, nullptr, nullptr, &time));
  CloseHandle(stamp);
  ReadOnlyFile readOnlySource(source);

  FileHandle copy;
  Status copied = copyNewFile(source, destination, copy);
  ASSERT_TRUE(copied.ok) << copied.describe();
  ASSERT_TRUE(copy.isOpen());
  EXPECT_TRUE(platform::flushFile(copy).ok) << "the handle still writes the read-only copy";
  ASSERT_TRUE(platform::closeFile(copy).ok);

  EXPECT_EQ(readBytes(destination), bytes);
  EXPECT_TRUE(isReadOnly(destination));
  EXPECT_EQ(ticks(lastWriteTime(destination)), ticks(time));
  EXPECT_EQ(ticks(lastWriteTime(source)), ticks(time));
  {
    // A read-only file that another program holds stays, read-only as it was.
    HeldFile held(destination);
    EXPECT_FALSE(platform::deleteFile(destination).ok);
    EXPECT_TRUE(isReadOnly(destination));
  }
  Status deleted = platform::deleteFile(destination);
  EXPECT_TRUE(deleted.ok) << deleted.reason;
  EXPECT_FALSE(testing_support::fileExists(destination));
  EXPECT_TRUE(isReadOnly(source));
  EXPECT_EQ(readBytes(source), bytes);
}

TEST(WindowsFiles, ACopyOntoAnExistingPathFailsAndKeepsWhatIsThere) {
  struct TakenCase {
    const char* label;
    bool readOnly;
    bool held;
  };
  const std::vector<TakenCase> cases = {
      {"a file", false, false},
      {"a read-only file", true, false},
      {"a file held without sharing", false, true},
  };
  for (const TakenCase& taken : cases) {
    SCOPED_TRACE(taken.label);
    ScopedTempDir dir;
    const std::string source = dir.file("main.c");
    const std::string destination = dir.file("copy.c");
    writeBytes(source, "new bytes");
    writeBytes(destination, "kept");
    const DWORD attributes = GetFileAttributesA(destination.c_str());
    std::optional<ReadOnlyFile> readOnly;
    if (taken.readOnly) readOnly.emplace(destination);
    std::optional<HeldFile> held;
    if (taken.held) held.emplace(destination);

    FileHandle copy;
    Status copied = copyNewFile(source, destination, copy);
    EXPECT_FALSE(copied.ok);
    EXPECT_EQ(copied.call, Call::copyTo);
    EXPECT_EQ(copied.path, destination);
    EXPECT_EQ(copied.reason, systemText(ERROR_FILE_EXISTS));
    EXPECT_FALSE(copy.isOpen());
    held.reset();
    EXPECT_EQ(readBytes(destination), "kept");
    EXPECT_EQ(isReadOnly(destination), taken.readOnly);
    if (!taken.readOnly) {
      EXPECT_EQ(GetFileAttributesA(destination.c_str()), attributes);
    }
  }

  // A directory in the place stays too, and empty.
  ScopedTempDir dir;
  const std::string source = dir.file("main.c");
  writeBytes(source, "new bytes");
  ASSERT_TRUE(platform::makeDirectory(dir.file("copy.c")).ok);
  FileHandle copy;
  EXPECT_FALSE(copyNewFile(source, dir.file("copy.c"), copy).ok);
  EXPECT_FALSE(copy.isOpen());
  EXPECT_TRUE(listDirectory(dir.file("copy.c")).empty());
}

TEST(WindowsFiles, AProbeLeftByAnEarlierToolBlocksNoCheckAndTheCheckLeavesNothing) {
  // The fixed name an earlier probe took: left behind as a file, read-only, or held open.
  struct StaleCase {
    const char* label;
    bool readOnly;
    bool held;
  };
  const std::vector<StaleCase> cases = {
      {"a stale probe", false, false},
      {"a read-only stale probe", true, false},
      {"a stale probe held without sharing", false, true},
  };
  for (const StaleCase& stale : cases) {
    SCOPED_TRACE(stale.label);
    ScopedTempDir dir;
    const std::string probe = dir.file(".projdup-probe.tmp");
    writeBytes(probe, "left");
    std::optional<ReadOnlyFile> readOnly;
    if (stale.readOnly) readOnly.emplace(probe);
    std::optional<HeldFile> held;
    if (stale.held) held.emplace(probe);

    for (const std::string& directory : {dir.path(), dir.path() + "\\"}) {
      Status checked = checkDirectoryTakesFiles(directory);
      EXPECT_TRUE(checked.ok) << directory << ": " << checked.reason;
      EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{".projdup-probe.tmp"});
    }
    held.reset();
    EXPECT_EQ(readBytes(probe), "left");
  }
}

}  // namespace
