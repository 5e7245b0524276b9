// The old directory as the review finds it on Windows: letter case ignored as the file system
// ignores it, one character of the code page at a time.
#include <gtest/gtest.h>
#include <windows.h>

#include "text/whole_paths.h"

namespace {

TEST(WindowsNamesDirectory, IgnoresLetterCaseAndTakesEitherSeparator) {
  const DirectorySearch blink = directorySearch(R"(C:\ws\blink)", R"(C:\ws\blink2)");
  EXPECT_TRUE(namesDirectory(R"("c:\WS\Blink\a.c")", blink));
  EXPECT_TRUE(namesDirectory(R"(-I C:/WS/BLINK -O2)", blink));
  EXPECT_FALSE(namesDirectory(R"("C:\WS\BLINK2\a.c")", blink));
  EXPECT_FALSE(namesDirectory(R"("C:\WS\BLINK_LIB\a.c")", blink));
}

TEST(WindowsNamesDirectory, ComparesDoubleByteCharactersWhole) {
  if (GetACP() != 932) GTEST_SKIP() << "needs the ANSI code page 932";
  // ソース: its first character ends in the byte of "\", its last in the byte of "X".
  const std::string source = "\x83\x5c\x81\x5b\x83\x58";
  const std::string dir = "C:\\" + source;
  const std::string newDir = dir + "2";
  const DirectorySearch search = directorySearch(dir, newDir);
  EXPECT_TRUE(namesDirectory("\"C:\\" + source + "\\a.c\"", search));
  // ソーベ: a byte-wise folding would take the second byte "x" of ベ for the "X" of ス.
  EXPECT_FALSE(namesDirectory("\"C:\\\x83\x5c\x81\x5b\x83\x78\\a.c\"", search));
  // No character of the line begins at the second byte of ソ.
  EXPECT_FALSE(namesDirectory("\"\x83\x5cx\"", directorySearch("\\x", "\\y")));
}

}  // namespace
