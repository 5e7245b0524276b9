// Windows behaviour of the platform layer that POSIX cannot show: share mode 0, names compared
// as the file system compares them, double-byte characters of code page 932, and the system's
// own reason texts.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "test_support.h"

namespace {

using platform::FileHandle;
using platform::FileMode;
using platform::Status;
using testing_support::readBytes;
using testing_support::ScopedTempDir;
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
    EXPECT_FALSE(second.isOpen());
  }
  EXPECT_FALSE(platform::copyFile(other, path).ok) << "a held destination is not replaced";
  EXPECT_FALSE(platform::copyFile(path, dir.file("copy.txt")).ok) << "a held source is not read";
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
    Status copied = platform::copyFile(source, destination);
    EXPECT_FALSE(copied.ok);
    EXPECT_EQ(copied.operation, "copy to");
    EXPECT_EQ(copied.path, destination);
    EXPECT_FALSE(copied.reason.empty());
    EXPECT_EQ(readBytes(path), bytes);
    EXPECT_EQ(readBytes(link), bytes);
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
  EXPECT_TRUE(platform::pathExists(path));
  EXPECT_FALSE(platform::pathExists(dir.file(kFunction) + ".hws"));
  EXPECT_EQ(readBytes(path), "x");
}

TEST(WindowsText, SeparatorsAreBothSlashes) {
  EXPECT_EQ(platform::kPathSeparator, '\\');
  EXPECT_TRUE(platform::isPathSeparator('\\'));
  EXPECT_TRUE(platform::isPathSeparator('/'));
  EXPECT_FALSE(platform::isPathSeparator(':'));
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
  }
}

TEST(WindowsText, DoubleByteNamesCompareWholeCharacters) {
  if (!codePageIs932()) GTEST_SKIP() << "needs the ANSI code page 932";
  EXPECT_TRUE(platform::namesEqualAsFileNames(kSource, kSource));
  EXPECT_FALSE(platform::namesEqualAsFileNames(kSource, kDisplay));
  // Upper-casing the second byte of a double-byte character would make these equal.
  EXPECT_FALSE(platform::namesEqualAsFileNames("\x83\x61", "\x83\x41"));
}

}  // namespace
