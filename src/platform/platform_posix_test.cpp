// POSIX behaviour of the platform layer that needs links: a copy whose two names reach one file
// must refuse before anything is emptied.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "test_support.h"

namespace {

using platform::Call;
using platform::Status;
using testing_support::readBytes;
using testing_support::ScopedTempDir;
using testing_support::writeBytes;

// The look-up and the folder's listing both tell a link without following it.
TEST(PosixPaths, LookUpPathAndListingTellALinkWithoutFollowingIt) {
  ScopedTempDir dir;
  writeBytes(dir.file("main.c"), "int main;\n");
  ASSERT_EQ(::symlink(dir.file("main.c").c_str(), dir.file("to-main.c").c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("gone.c").c_str(), dir.file("to-gone.c").c_str()), 0);
  ASSERT_EQ(::symlink(dir.path().c_str(), dir.file("to-dir").c_str()), 0);
  std::vector<std::string> listedLinks;
  ASSERT_TRUE(
      platform::listDirectory(dir.path(), [&](std::string_view name, platform::PathKind kind) {
        if (kind == platform::PathKind::link) listedLinks.emplace_back(name);
        return true;
      }).ok);
  std::sort(listedLinks.begin(), listedLinks.end());
  EXPECT_EQ(listedLinks, (std::vector<std::string>{"to-dir", "to-gone.c", "to-main.c"}));
  for (const char* name : {"to-main.c", "to-gone.c", "to-dir"}) {
    SCOPED_TRACE(name);
    platform::PathKind kind = platform::PathKind::nothing;
    ASSERT_TRUE(platform::lookUpPath(dir.file(name), &kind).ok);
    EXPECT_EQ(kind, platform::PathKind::link);
  }
}

// The superscript digits that Windows takes for device numbers, as UTF-8 writes them.
TEST(PosixText, SuperscriptDigitsMakeDeviceNames) {
  for (std::string_view name : {"COM\xC2\xB9", "lpt\xC2\xB2.c", "COM\xC2\xB3"}) {
    EXPECT_TRUE(platform::isDeviceName(name)) << name;
  }
  EXPECT_FALSE(platform::isDeviceName("COM\xC2\xB4"));  // an acute accent, no digit
  EXPECT_FALSE(platform::isDeviceName("COM\xC2"));
}

// A valid UTF-8 sequence is one character; a byte of no valid sequence is one of its own.
TEST(PosixText, NextCharacterStepsOverWholeUtf8Characters) {
  struct Step {
    std::string_view text;
    std::size_t next;
  };
  for (const Step& step : {Step{"a", 1}, Step{"\xC3\xA9x", 2}, Step{"\xE3\x81\x82", 3},
                           Step{"\xF0\x9F\x98\x80", 4}, Step{"\xE3\x81", 1}, Step{"\xC0\xAF", 1},
                           Step{"\xED\xA0\x80", 1}, Step{"\x80", 1}, Step{"\xE3\x81x", 1}}) {
    EXPECT_EQ(platform::nextCharacter(step.text, 0), step.next)
        << testing::PrintToString(step.text);
  }
  EXPECT_EQ(platform::nextCharacter("ab", 2), 2u);
}

}  // namespace

TEST(PosixArguments, AreTheBytesMainReceivedWithoutTheProgramsName) {
  std::string program = "projdup";
  std::string workspace = "/home/me/my ws/\xe8\xa1\xa8\xe7\xa4\xba.hws";
  std::string empty;
  std::string latin1 = "caf\xe9";  // no UTF-8: bytes pass as they are
  std::vector<char*> values = {program.data(), workspace.data(), empty.data(), latin1.data()};
  platform::setUpProcess(static_cast<int>(values.size()), values.data());
  const std::vector<platform::Argument> arguments = platform::nativePlatform().arguments();
  ASSERT_EQ(arguments.size(), 3u);
  EXPECT_EQ(arguments[0].bytes, workspace);
  EXPECT_EQ(arguments[1].bytes, "");
  EXPECT_EQ(arguments[2].bytes, latin1);
  for (const platform::Argument& argument : arguments) EXPECT_FALSE(argument.unheld);
  // Kept afresh each time.
  platform::setUpProcess(1, values.data());
  EXPECT_TRUE(platform::nativePlatform().arguments().empty());
}
