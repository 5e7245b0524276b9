// Windows behaviour of the platform layer that POSIX cannot show: share mode 0, names compared
// as the file system compares them, double-byte characters of code page 932, and the system's
// own reason texts.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/windows_console.h"
#include "test_support.h"
#include "windows_access_rules.h"

namespace {

using platform::Call;
using platform::FileHandle;
using platform::FileMode;
using platform::Status;
using testing_support::copyClosed;
using testing_support::daclText;
using testing_support::listDirectory;
using testing_support::readBytes;
using testing_support::ScopedTempDir;
using testing_support::setProtectedDacl;
using testing_support::writeBytes;

// The system's text for `code`, without its line end, as the platform layer must report it.
std::string systemText(DWORD code) {
  char buffer[1024];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                code, 0, buffer, sizeof buffer, nullptr);
  std::string text(buffer, length);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}

// ソース, 表示 and 機能 in code page 932: each holds a character whose second byte is "\".
constexpr std::string_view kSource = "\x83\x5c\x81\x5b\x83\x58";
constexpr std::string_view kDisplay = "\x95\x5c\x8e\xa6";
constexpr std::string_view kFunction = "\x8b\x40\x94\x5c";

bool codePageIs932() { return GetACP() == 932; }

TEST(WindowsFiles, AFileHeldByOneHandleCannotBeOpenedByAnotherAndStaysIntact) {
  ScopedTempDir dir;
  const std::string path = dir.file("held.txt");
  const std::string other = dir.file("other.txt");
  writeBytes(path, "one,two\r\n");
  writeBytes(other, "other");

  FileHandle held;
  ASSERT_TRUE(platform::openFile(path, FileMode::read, held).ok);
  for (FileMode mode : {FileMode::write, FileMode::readWrite, FileMode::append, FileMode::read}) {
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
  EXPECT_FALSE(platform::renameFile(other, path).ok);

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
    Status copied = copyClosed(source, destination);
    EXPECT_FALSE(copied.ok);
    EXPECT_EQ(copied.call, Call::copyTo);
    EXPECT_EQ(copied.path, destination);
    EXPECT_FALSE(copied.reason.empty());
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
    EXPECT_EQ(replaceable.ok, (share & FILE_SHARE_DELETE) != 0) << platform::describe(replaceable);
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

    Status carried = platform::copyFileProperties(replaced, version);
    ASSERT_TRUE(carried.ok) << platform::describe(carried);
    EXPECT_EQ(GetFileAttributesA(version.c_str()) & kShown, c.kept);
    EXPECT_EQ(readBytes(version), "new");
    SetFileAttributesA(replaced.c_str(), c.attributes & ~FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(platform::renameFile(version, replaced).ok);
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

  Status carried = platform::copyFileProperties(replaced, version);
  ASSERT_TRUE(carried.ok) << platform::describe(carried);
  EXPECT_EQ(daclText(version), daclText(replaced));
  if (keepsCreation) {
    EXPECT_EQ(creationTime(version), kCreated);
  }
  ASSERT_TRUE(platform::renameFile(version, replaced).ok);
  EXPECT_EQ(readBytes(replaced), "new");

  Status missing = platform::copyFileProperties(dir.file("gone.hws"), replaced);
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
  Status copied = platform::copyFile(source, destination, copy);
  ASSERT_TRUE(copied.ok) << platform::describe(copied);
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
    Status copied = platform::copyFile(source, destination, copy);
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
  EXPECT_FALSE(platform::copyFile(source, dir.file("copy.c"), copy).ok);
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
      Status checked = platform::checkDirectoryTakesFiles(directory);
      EXPECT_TRUE(checked.ok) << directory << ": " << checked.reason;
      EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{".projdup-probe.tmp"});
    }
    held.reset();
    EXPECT_EQ(readBytes(probe), "left");
  }
}

TEST(WindowsFiles, OnlyFilesOnADiskOpen) {
  ScopedTempDir dir;
  for (const std::string& path : {dir.path(), std::string("NUL"), std::string("CON")}) {
    for (FileMode mode : {FileMode::read, FileMode::write, FileMode::append}) {
      SCOPED_TRACE(path + " mode " + std::to_string(static_cast<int>(mode)));
      FileHandle file;
      Status opened = platform::openFile(path, mode, file);
      EXPECT_FALSE(opened.ok);
      EXPECT_FALSE(opened.reason.empty());
      EXPECT_FALSE(file.isOpen());
    }
  }
}

TEST(WindowsFiles, ReasonTextsComeFromTheSystem) {
  ScopedTempDir dir;
  FileHandle file;
  Status missing = platform::openFile(dir.file("missing.txt"), FileMode::read, file);
  ASSERT_FALSE(missing.ok);
  EXPECT_EQ(missing.reason, systemText(ERROR_FILE_NOT_FOUND));

  Status existing = platform::makeDirectory(dir.path());
  ASSERT_FALSE(existing.ok);
  EXPECT_EQ(existing.reason, systemText(ERROR_ALREADY_EXISTS));

  Status noParent = platform::makeDirectory(dir.file("a\\b"));
  ASSERT_FALSE(noParent.ok);
  EXPECT_EQ(noParent.reason, systemText(ERROR_PATH_NOT_FOUND));

  for (const Status& status : {missing, existing, noParent}) {
    ASSERT_FALSE(status.reason.empty());
    EXPECT_NE(status.reason.back(), '\n');
    EXPECT_NE(status.reason.back(), '\r');
  }
}

TEST(WindowsFiles, NamesWithDoubleByteCharactersAreHandedOverUnchanged) {
  if (!codePageIs932()) GTEST_SKIP() << "needs the ANSI code page 932";
  ScopedTempDir dir;
  const std::string directory = dir.file(kDisplay);
  ASSERT_TRUE(platform::makeDirectory(directory).ok);
  const std::string path = directory + "\\" + std::string(kFunction) + ".hws";
  FileHandle file;
  ASSERT_TRUE(platform::openFile(path, FileMode::createNew, file).ok);
  ASSERT_TRUE(platform::writeFile(file, "x").ok);
  ASSERT_TRUE(platform::closeFile(file).ok);
  bool exists = false;
  EXPECT_TRUE(platform::pathExists(path, &exists).ok);
  EXPECT_TRUE(exists);
  EXPECT_TRUE(platform::pathExists(dir.file(kFunction) + ".hws", &exists).ok);
  EXPECT_FALSE(exists);
  EXPECT_EQ(readBytes(path), "x");
}

TEST(WindowsText, SeparatorsAreBothSlashes) {
  EXPECT_EQ(platform::kPathSeparator, '\\');
  EXPECT_TRUE(platform::isPathSeparator('\\'));
  EXPECT_TRUE(platform::isPathSeparator('/'));
  EXPECT_FALSE(platform::isPathSeparator(':'));
}

TEST(WindowsText, AListingDecidesNoNameThatTheSystemFindsByAnotherSpelling) {
  // Trailing dots and blanks are dropped, wildcards match, a colon opens a stream, and device
  // names are found in every folder; the bytes no name may hold fail the lookup.
  for (std::string_view name : {"main.c.", "main.c ", "nul", "NUL.txt", "com1.c", "a*b", "a?b",
                                "a:b", "a<b", "a>b", "a|b", "a\"b"}) {
    EXPECT_FALSE(platform::listingDecides(name)) << name;
  }
  EXPECT_TRUE(platform::listingDecides("CONSOLE.c"));
}

TEST(WindowsText, NextCharacterStepsOverDoubleByteCharactersOfCodePage932) {
  if (!codePageIs932()) GTEST_SKIP() << "needs the ANSI code page 932";
  struct StepCase {
    std::string text;
    std::vector<std::size_t> starts;  // where each character starts
  };
  const std::vector<StepCase> cases = {
      {std::string(kSource), {0, 2, 4}},
      {std::string(kDisplay), {0, 2}},
      {std::string(kFunction) + ".hws", {0, 2, 4, 5, 6, 7}},
      {"a\\" + std::string(kDisplay) + "\\b", {0, 1, 2, 4, 6, 7}},
      {"\xb1\xb2", {0, 1}},  // half-width katakana take one byte
      {"\x83", {0}},         // a lead byte at the end stands alone
  };
  for (const StepCase& step : cases) {
    SCOPED_TRACE(testing::PrintToString(step.text));
    std::vector<std::size_t> starts;
    for (std::size_t pos = 0; pos < step.text.size();
         pos = platform::nextCharacter(step.text, pos)) {
      starts.push_back(pos);
    }
    EXPECT_EQ(starts, step.starts);
    EXPECT_EQ(platform::nextCharacter(step.text, step.text.size()), step.text.size());
  }
}

// COM and LPT with 0 or a superscript digit are device names too, where the ANSI code page
// can write the superscript at all (1252 can, 932 cannot).
TEST(WindowsText, SuperscriptDigitsAndZeroMakeDeviceNames) {
  for (std::string_view name : {"COM0", "lpt0.h"}) EXPECT_TRUE(platform::isDeviceName(name));
  for (wchar_t superscript : {L'\u00B9', L'\u00B2', L'\u00B3'}) {
    char bytes[4] = {};
    BOOL lossy = FALSE;
    const int count = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &superscript, 1, bytes,
                                          sizeof bytes, nullptr, &lossy);
    if (count <= 0 || lossy) continue;
    const std::string digit(bytes, static_cast<std::size_t>(count));
    EXPECT_TRUE(platform::isDeviceName("COM" + digit)) << static_cast<int>(superscript);
    EXPECT_TRUE(platform::isDeviceName("lpt" + digit + ".c")) << static_cast<int>(superscript);
  }
  EXPECT_FALSE(platform::isDeviceName("COM10"));
  EXPECT_FALSE(platform::isDeviceName("COM\x82\x4F"));  // a full-width digit in code page 932
}

TEST(WindowsText, FileNamesCompareWithoutRegardToCase) {
  struct NameCase {
    std::string_view left;
    std::string_view right;
    bool asFileNames;
    bool inLocale;
  };
  const std::vector<NameCase> cases = {
      {"blink", "blink", true, true},
      {"blink", "BLINK", true, false},
      {"Types_Beep", "types_beep", true, false},
      {"blink", "blink2", false, false},
      {"blink", "blinc", false, false},
      {"", "", true, true},
      {"a", "", false, false},
  };
  for (const NameCase& name : cases) {
    SCOPED_TRACE(std::string(name.left) + " / " + std::string(name.right));
    EXPECT_EQ(platform::namesEqualAsFileNames(name.left, name.right), name.asFileNames);
    EXPECT_EQ(platform::textsEqualInLocale(name.left, name.right), name.inLocale);
    // The keys by which names are kept in hash tables agree with the comparison.
    EXPECT_EQ(platform::fileNameKey(name.left) == platform::fileNameKey(name.right),
              name.asFileNames);
  }
}

TEST(WindowsText, DoubleByteNamesCompareWholeCharacters) {
  if (!codePageIs932()) GTEST_SKIP() << "needs the ANSI code page 932";
  EXPECT_TRUE(platform::namesEqualAsFileNames(kSource, kSource));
  EXPECT_FALSE(platform::namesEqualAsFileNames(kSource, kDisplay));
  // Upper-casing the second byte of a double-byte character would make these equal.
  EXPECT_FALSE(platform::namesEqualAsFileNames("\x83\x61", "\x83\x41"));
  EXPECT_NE(platform::fileNameKey("\x83\x61"), platform::fileNameKey("\x83\x41"));
  EXPECT_NE(platform::fileNameKey(kSource), platform::fileNameKey(kDisplay));
  // Full-width letters fold as the file system folds them.
  EXPECT_EQ(platform::namesEqualAsFileNames("\x82\x60", "\x82\x81"),
            platform::fileNameKey("\x82\x60") == platform::fileNameKey("\x82\x81"));
}

// ---- The console's conversions ------------------------------------------------------------

namespace console = platform::windows_console;

TEST(WindowsConsole, ConvertsTheToolsTextsAndTheAnsiCodePageToUtf16) {
  struct WideCase {
    std::string_view bytes;
    unsigned codePage;
    std::wstring_view wide;
  };
  const std::vector<WideCase> cases = {
      {"\x8f\x88\x97\x9d\x8a\xae\x97\xb9", 932, L"\u51e6\u7406\u5b8c\u4e86"},  // 処理完了
      {kSource, 932, L"\u30bd\u30fc\u30b9"},  // the second bytes "\" belong to their characters
      {"C:\\ws\\ws.hws", 932, L"C:\\ws\\ws.hws"},
      {"\xb1\xb2", 932, L"\uff71\uff72"},  // half-width katakana, one byte each
      {"caf\xe9 cr\xe8me", 1252, L"caf\u00e9 cr\u00e8me"},
      {"caf\xc3\xa9", CP_UTF8, L"caf\u00e9"},
      {"", 932, L""},
  };
  for (const WideCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)) + " in " +
                 std::to_string(c.codePage));
    EXPECT_EQ(console::toWide(c.bytes, c.codePage), c.wide);
  }
  // The ANSI code page is the system's own, whichever it is.
  EXPECT_EQ(console::toWide("caf\xe9", CP_ACP), console::toWide("caf\xe9", GetACP()));
}

TEST(WindowsConsole, AnInvalidByteBecomesOneReplacementAndTheRestStays) {
  struct InvalidCase {
    std::string_view bytes;
    unsigned codePage;
    std::wstring_view wide;
  };
  const std::vector<InvalidCase> cases = {
      {"a\x81 b", 932, L"a\ufffd b"},          // a lead byte before a blank
      {"a\x81", 932, L"a\ufffd"},              // a lead byte at the end
      {"\x81\x83\x5c", 932, L"\uff1c\\"},      // the bytes pair up as the code page says
      {"\xa0\x83\x5c", 932, L"\ufffd\u30bd"},  // no character at all, then one
      {"a\xff\xc3\xa9"
       "b",
       CP_UTF8, L"a\ufffd\u00e9b"},  // a stray byte among UTF-8
  };
  for (const InvalidCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(console::toWide(c.bytes, c.codePage), c.wide);
  }
}

TEST(WindowsConsole, ConvertsTypedCharactersOnlyWhereTheCodePageHoldsThemExactly) {
  struct NarrowCase {
    const char* label;
    std::wstring_view wide;
    unsigned codePage;
    bool held;
    std::string_view bytes;
  };
  const std::vector<NarrowCase> cases = {
      {"Japanese in 932", L"\u51e6\u7406", 932, true, "\x8f\x88\x97\x9d"},
      {"a backslash in 932", L"a\\b", 932, true, "a\\b"},
      {"Latin in 1252", L"caf\u00e9", 1252, true, "caf\xe9"},
      {"a question mark", L"why?", 1252, true, "why?"},
      {"an emoji in UTF-8", L"\U0001F600", CP_UTF8, true, "\xf0\x9f\x98\x80"},
      // Best fits that would change the answer: a yen sign into the separator "\", an accent
      // or a macron dropped, a full-width letter narrowed.
      {"a yen sign in 932", L"\u00a5", 932, false, ""},
      {"an accent in 932", L"caf\u00e9", 932, false, ""},
      {"a macron in 1252", L"\u0101", 1252, false, ""},
      {"a full-width letter in 1252", L"\uff21", 1252, false, ""},
      {"Chinese in 1252", L"\u4e2d", 1252, false, ""},
      {"an emoji in 932", L"\U0001F600", 932, false, ""},
      {"a lone surrogate in 932", L"a\xd800", 932, false, ""},
      {"a lone surrogate in UTF-8", L"a\xd800", CP_UTF8, false, ""},
  };
  for (const NarrowCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::string bytes = "stale";
    EXPECT_EQ(console::fromWide(c.wide, c.codePage, &bytes), c.held);
    EXPECT_EQ(bytes, c.bytes);
  }
  // The ANSI code page converts as the system's own code page does, whichever it is.
  for (std::wstring_view wide : {std::wstring_view(L"caf\u00e9"), std::wstring_view(L"\u51e6")}) {
    std::string viaAnsi = "stale";
    std::string viaNumber = "stale";
    EXPECT_EQ(console::fromWide(wide, CP_ACP, &viaAnsi),
              console::fromWide(wide, GetACP(), &viaNumber));
    EXPECT_EQ(viaAnsi, viaNumber);
  }
  // Every tool text comes back to its bytes through UTF-16.
  std::string back;
  const std::string_view done = "\x8f\x88\x97\x9d\x8a\xae\x97\xb9";
  ASSERT_TRUE(console::fromWide(console::toWide(done, 932), 932, &back));
  EXPECT_EQ(back, done);
}

TEST(WindowsConsole, OnlyAConsoleIsAConsoleNotEveryCharacterDevice) {
  ScopedTempDir dir;
  HANDLE file = CreateFileA(dir.file("out.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  HANDLE pipeRead = nullptr;
  HANDLE pipeWrite = nullptr;
  ASSERT_TRUE(CreatePipe(&pipeRead, &pipeWrite, nullptr, 0));

  EXPECT_EQ(GetFileType(nul), static_cast<DWORD>(FILE_TYPE_CHAR)) << "why GetFileType is not used";
  for (HANDLE handle : {file, nul, pipeRead, pipeWrite}) {
    EXPECT_FALSE(console::isConsole(reinterpret_cast<std::intptr_t>(handle)));
  }
  // Where the tests run in a console (by hand), it is one.
  HANDLE screen =
      CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (screen != INVALID_HANDLE_VALUE) {
    EXPECT_TRUE(console::isConsole(reinterpret_cast<std::intptr_t>(screen)));
    CloseHandle(screen);
  }
  for (HANDLE handle : {file, nul, pipeRead, pipeWrite}) CloseHandle(handle);
}

TEST(WindowsConsole, AScriptedConsoleGetsEveryPieceAndAnswerAsBytes) {
  // Even when this process's standard output is a console, the test's own console gets the
  // bytes: it stands in for the pieces and the answers themselves.
  testing_support::ScriptedConsole console("\xe9");
  platform::takeConsole();
  const platform::ConsolePiece pieces[] = {{platform::TextOrigin::tool, "\x8f\x88"},
                                           {platform::TextOrigin::file, ": caf\xe9"}};
  platform::writeConsolePieces(pieces);
  char buffer[8];
  platform::ConsoleRead read = platform::readConsoleAnswer(buffer, sizeof buffer);
  EXPECT_EQ(console.writes(), std::vector<std::string>{"\x8f\x88: caf\xe9"});
  EXPECT_EQ(read.count, 1u);
  EXPECT_FALSE(read.unheld);
  EXPECT_EQ(buffer[0], '\xe9');
}

TEST(WindowsConsole, AProcessWhosePipesAreNotConsolesIsNotInAWindowOfItsOwn) {
  DWORD mode = 0;
  const bool inConsole = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) &&
                         GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
  // The test runner gives pipes; run by hand in a console, the console is shared with the shell.
  EXPECT_FALSE(platform::nativePlatform().consoleIsOwnWindow()) << "in a console: " << inConsole;
}

}  // namespace

// ---- The program's arguments --------------------------------------------------------------

TEST(WindowsArguments, ArriveWholeAndExactlyInTheCodePageOrUnheld) {
  struct ArgumentsCase {
    const char* label;
    const wchar_t* commandLine;
    std::vector<platform::Argument> arguments;
  };
  std::vector<ArgumentsCase> cases = {
      {"the program alone", L"projdup.exe", {}},
      {"blanks inside quotes",
       L"\"C:\\Program Files\\projdup.exe\" \"Z:\\my ws\\ws.hws\" blink \"\"",
       {{"Z:\\my ws\\ws.hws", false}, {"blink", false}, {"", false}}},
      {"a quote inside an argument",
       L"projdup.exe \"a\\\"b\" c\\d",
       {{"a\"b", false}, {"c\\d", false}}},
  };
  if (codePageIs932()) {
    cases.push_back(
        {"Japanese names whose second bytes are \"\\\"",
         L"projdup.exe \"Z:\\\u8868\u793a\\\u6a5f\u80fd.hws\" \u30bd\u30fc\u30b9",
         {{"Z:\\" + std::string(kDisplay) + "\\" + std::string(kFunction) + ".hws", false},
          {std::string(kSource), false}}});
    // Hangul, a yen sign that a best fit would make "\", and a character beyond 16 bits.
    cases.push_back({"characters that code page 932 cannot hold",
                     L"projdup.exe \uD55C.hws a\u00a5b x\U0001F600 -\uD55C",
                     {{"?.hws", true}, {"a?b", true}, {"x?", true}, {"-?", true}}});
  }
  for (const ArgumentsCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<platform::Argument> arguments = console::argumentsOf(c.commandLine);
    ASSERT_EQ(arguments.size(), c.arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      EXPECT_EQ(arguments[i].bytes, c.arguments[i].bytes) << i;
      EXPECT_EQ(arguments[i].unheld, c.arguments[i].unheld) << i;
    }
  }
}

TEST(WindowsArguments, TheNativeTableReadsTheSystemsCommandLine) {
  const std::vector<platform::Argument> expected = console::argumentsOf(GetCommandLineW());
  const std::vector<platform::Argument> arguments = platform::nativePlatform().arguments();
  ASSERT_EQ(arguments.size(), expected.size());
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    EXPECT_EQ(arguments[i].bytes, expected[i].bytes);
  }
  // What main received is not taken: the C library's arguments went through a best fit.
  std::string program = "projdup.exe";
  std::string other = "other";
  std::vector<char*> values = {program.data(), other.data()};
  platform::keepArguments(2, values.data());
  EXPECT_EQ(platform::nativePlatform().arguments().size(), expected.size());
}
