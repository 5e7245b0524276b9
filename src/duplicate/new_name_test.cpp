#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

using testing_support::ScopedTempDir;
using testing_support::writeBytes;

struct NameCase {
  std::string name;
  std::string_view refusal;  // empty when the name is accepted
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << testing::PrintToString(c.name); }

class NewNameTest : public testing::TestWithParam<NameCase> {};

// The workspace dir/ws.hws lists "blink" in its menu and "late" beyond the menu's rows; the
// directory also holds a file "notes" and a directory "old".
TEST_P(NewNameTest, RefusesWithItsReasonOrAccepts) {
  ScopedTempDir dir;
  writeBytes(dir.file("ws.hws"), "");
  writeBytes(dir.file("notes"), "x");
  std::filesystem::create_directory(dir.file("old"));
  DuplicationRun run;
  run.workspacePath = dir.file("ws.hws");
  run.projects.rows[0].name = "blink";
  run.projects.count = 1;
  run.projects.allNames = {"blink", "late"};
  run.newName = GetParam().name;
  EXPECT_EQ(checkNewName(run), GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NewNameTest,
    testing::Values(NameCase{"ws2", {}}, NameCase{"my_proj-1", {}}, NameCase{"a.b", {}},
                    NameCase{"\x93\xfa\x96\x7b", {}},  // two double-byte characters without 0x5C
                    NameCase{"CONSOLE", {}}, NameCase{"COM0", {}}, NameCase{"LPT10", {}},
                    NameCase{"types_beep2", {}}, NameCase{"blink2", {}},
                    // Empty and dot names.
                    NameCase{"", kNameEmpty}, NameCase{".", kNameDots}, NameCase{"..", kNameDots},
                    NameCase{"ws2.", kNameEndsWithDot}, NameCase{"...", kNameEndsWithDot},
                    // Separators, characters Windows refuses, a blank, control bytes.
                    NameCase{"a/b", kNameBadCharacter}, NameCase{"..\\x", kNameBadCharacter},
                    NameCase{"a\\b", kNameBadCharacter}, NameCase{"a<b", kNameBadCharacter},
                    NameCase{"a>b", kNameBadCharacter}, NameCase{"c:", kNameBadCharacter},
                    NameCase{"a\"b", kNameBadCharacter}, NameCase{"a|b", kNameBadCharacter},
                    NameCase{"a?", kNameBadCharacter}, NameCase{"a*", kNameBadCharacter},
                    NameCase{"a b", kNameBadCharacter}, NameCase{"a\tb", kNameBadCharacter},
                    NameCase{"a\x01", kNameBadCharacter}, NameCase{"a\x1f", kNameBadCharacter},
                    NameCase{std::string("a\0b", 3), kNameBadCharacter},
                    // Names the workspace directory needs for itself.
                    NameCase{"types_beep", kNameReserved}, NameCase{"ws.hws", kNameReserved},
                    NameCase{"ws.hws.bak", kNameReserved}, NameCase{"CON", kNameReserved},
                    NameCase{"con", kNameReserved}, NameCase{"Prn", kNameReserved},
                    NameCase{"AUX", kNameReserved}, NameCase{"nul.txt", kNameReserved},
                    NameCase{"COM1", kNameReserved}, NameCase{"com9.c", kNameReserved},
                    NameCase{"LPT1", kNameReserved}, NameCase{"lpt9", kNameReserved},
                    // Names already taken.
                    NameCase{"blink", kNameTakenByProject}, NameCase{"late", kNameTakenByProject},
                    NameCase{"notes", kNameTakenByPath}, NameCase{"old", kNameTakenByPath}));

}  // namespace

// Only the system's "not found" makes a name free: a look-up that fails refuses the name with the
// system's reason, instead of taking it for free or for taken.
TEST(NewName, ALookUpThatFailsRefusesTheNameWithItsReason) {
  ScopedTempDir dir;
  DuplicationRun run;
  run.workspacePath = dir.file("ws.hws");
  run.newName = "ws2";
  platform::Platform table = platform::nativePlatform();
  table.pathExists = [](const std::string& path, bool* exists) {
    *exists = false;
    return platform::failure("look up", path, "The network path was not found");
  };
  platform::installPlatform(table);
  Status lookUp;
  std::string_view refusal = checkNewName(run, &lookUp);
  platform::installPlatform({});
  EXPECT_EQ(refusal, kNameNotLookedUp);
  EXPECT_FALSE(lookUp.ok);
  EXPECT_EQ(lookUp.path, dir.file("ws2"));
  EXPECT_EQ(lookUp.reason, "The network path was not found");
}
