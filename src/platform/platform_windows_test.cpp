// Windows behaviour of the platform layer that POSIX cannot show: share mode 0, names compared
// as the file system compares them, double-byte characters of code page 932, and the system's
// own reason texts.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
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
using testing_support::readBytes;
using testing_support::ScopedTempDir;
using testing_support::systemText;
using testing_support::writeBytes;

// ソース, 表示 and 機能 in code page 932: each holds a character whose second byte is "\".
constexpr std::string_view kSource = "\x83\x5c\x81\x5b\x83\x58";
constexpr std::string_view kDisplay = "\x95\x5c\x8e\xa6";
constexpr std::string_view kFunction = "\x8b\x40\x94\x5c";

bool codePageIs932() { return GetACP() == 932; }

TEST(WindowsFiles, OnlyFilesOnADiskOpen) {
  ScopedTempDir dir;
  for (const std::string& path : {dir.path(), std::string("NUL"), std::string("CON")}) {
    for (FileMode mode : {FileMode::read, FileMode::write}) {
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
  platform::PathKind kind = platform::PathKind::nothing;
  EXPECT_TRUE(platform::lookUpPath(path, &kind).ok);
  EXPECT_EQ(kind, platform::PathKind::file);
  EXPECT_TRUE(platform::lookUpPath(dir.file(kFunction) + ".hws", &kind).ok);
  EXPECT_EQ(kind, platform::PathKind::nothing);
  EXPECT_EQ(readBytes(path), "x");
}

// A listed name that a look-up by it would not reach comes with the kind nothing: one the code
// page holds only by a best fit, and one ending in a dot, which a look-up drops.
TEST(WindowsFiles, AListingTellsNamesThatALookUpWouldNotReach) {
  if (GetACP() == CP_UTF8) GTEST_SKIP() << "needs a code page that lacks some characters";
  ScopedTempDir dir;
  const std::wstring folder = platform::windows_console::toWide(dir.path(), CP_ACP);
  // U+0101, a with macron, is in neither code page 932 nor 1252.
  // Only a path that the system takes as it stands reaches a name ending in a dot.
  const std::wstring trailing = L"\\\\?\\" + folder + L"\\trail.";
  for (const std::wstring& name : {trailing, folder + L"\\caf\u0101.c", folder + L"\\plain.c"}) {
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
  }
  std::vector<std::pair<std::string, platform::PathKind>> entries;
  ASSERT_TRUE(
      platform::listDirectory(dir.path(), [&](std::string_view name, platform::PathKind kind) {
        entries.emplace_back(name, kind);
        return true;
      }).ok);
  std::size_t unreached = 0;
  for (const auto& [name, kind] : entries) {
    SCOPED_TRACE(name);
    if (name == "plain.c") {
      EXPECT_EQ(kind, platform::PathKind::file);
    } else if (name == "trail." || name.starts_with("caf")) {
      EXPECT_EQ(kind, platform::PathKind::nothing);
      ++unreached;
    }
  }
  EXPECT_EQ(unreached, 2u);
  // The temporary folder's removal could not reach it.
  EXPECT_TRUE(DeleteFileW(trailing.c_str()));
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
  EXPECT_FALSE(platform::nativePlatform().clearOwnWindowInput()) << "in a console: " << inConsole;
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
      // Only the workspace path, the first answer, loses it; nothing else does.
      {"byte-order marks",
       L"projdup.exe -n \uFEFFZ:\\ws.hws \uFEFF1 b2",
       {{"-n", false}, {"Z:\\ws.hws", false}, {"?1", true}, {"b2", false}}},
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
  platform::setUpProcess(2, values.data());
  EXPECT_EQ(platform::nativePlatform().arguments().size(), expected.size());
}
