// POSIX behaviour of the file slots: owner-only modes, links, and a file changed by another name
// while a slot reads it.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"
#include "textfile/textfile.h"

namespace {

using testing_support::fileExists;
using testing_support::readBytes;
using testing_support::ScopedTempDir;
using testing_support::writeBytes;

// A fresh directory; the slots the tests use are closed after each test.
class TextFilePosixTest : public testing::Test {
 protected:
  // Runs after a failed ASSERT too, and before `dir_` is destroyed, so no slot still holds a file
  // when its directory goes. Slots a test never opened are no problem: closing an empty slot
  // succeeds.
  void TearDown() override {
    for (FileSlot slot = 1; slot <= 3; ++slot) (void)closeFile(slot);
  }

  ScopedTempDir dir_;
};

TEST_F(TextFilePosixTest, NewFileIsPrivateAndNeverFollowsALink) {
  std::string path = dir_.file("tmp.txt");
  ASSERT_TRUE(openNewFile(path, 2).ok);
  ASSERT_TRUE(closeFile(2).ok);
  // Masking with perms::all leaves only the nine permission bits. A file created with mode 0644
  // would fail here; the expected value is 0600.
  auto permissions = std::filesystem::status(path).permissions();
  EXPECT_EQ(permissions & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  std::string target = dir_.file("target.txt");
  writeBytes(target, "kept");
  // The link leads to an existing file, so an open that followed it could empty or overwrite
  // "kept"; the bytes are compared afterwards to show that it did not.
  std::filesystem::create_symlink(target, dir_.file("link.txt"));
  EXPECT_FALSE(openNewFile(dir_.file("link.txt"), 2).ok);
  EXPECT_EQ(readBytes(target), "kept");
}

// How the file is emptied behind the slot's back.
enum class Truncation { byAHardLink, byAnotherDescriptor };

TEST_F(TextFilePosixTest, PassEndsWhenItsFileShrinksWhileItIsRead) {
  // Several blocks of the reader, so that the size taken at the open is far beyond the first.
  std::string content;
  std::size_t fields = 0;
  // Stops at 16240 fields and 200010 bytes, a little over three 64 KiB blocks. Each field has its
  // own line end, so `fields` is also the number of calls an undisturbed pass makes.
  for (; content.size() < 200000; ++fields) content += "field " + std::to_string(fields) + "\r\n";
  for (Truncation truncation : {Truncation::byAHardLink, Truncation::byAnotherDescriptor}) {
    SCOPED_TRACE(truncation == Truncation::byAHardLink ? "by a hard link" : "by a descriptor");
    const std::string path = dir_.file("shrinking.hws");
    const std::string link = dir_.file("other-name.hws");
    // In the second round the link from the first is still there, and ::link fails on an existing
    // name. Removing a name that does not exist is no error.
    std::filesystem::remove(link);
    writeBytes(path, content);
    ASSERT_EQ(::link(path.c_str(), link.c_str()), 0) << std::strerror(errno);

    // A pass that went on after the file ended would reach this bound.
    const std::size_t bound = fields + 10;
    std::size_t calls = 0;
    ReadOutcome last = ReadOutcome::field;
    Text target;
    FieldRead account;
    Status read = readEachField(path, 1, target, account, [&](const FieldRead& each) {
      // The cut comes during the first call, when the reader has already buffered its first block.
      // Fields from that block still come out afterwards; the next refill finds no bytes.
      if (++calls == 1) {
        EXPECT_EQ(target, "field 0");
        if (truncation == Truncation::byAHardLink) {
          EXPECT_EQ(::truncate(link.c_str(), 0), 0) << std::strerror(errno);
        } else {
          int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
          EXPECT_GE(descriptor, 0) << std::strerror(errno);
          EXPECT_EQ(::ftruncate(descriptor, 0), 0) << std::strerror(errno);
          ::close(descriptor);
        }
      }
      last = each.outcome;
      return calls < bound;
    });
    EXPECT_TRUE(read.ok) << platform::describe(read);
    // Roughly a third of the fields lie in the first block, so a pass that stops at the cut stays
    // far below `fields`.
    EXPECT_LE(calls, fields) << "the pass went on after its file ended";
    // The position never reaches the size taken at the open, so it is the noField outcome, not
    // atEnd, that ends the pass.
    EXPECT_EQ(last, ReadOutcome::noField);
    EXPECT_TRUE(atEnd(1)) << "the slot was closed";
    EXPECT_EQ(readBytes(path), "");
  }
}

TEST_F(TextFilePosixTest, ALongFieldOfAFileTruncatedBeforeItIsReadBackEndsAtTheNewEnd) {
  const std::string head = "ab,cd\r\n";
  std::string longField(3 * 64 * 1024 + 5, 'l');
  // Every seventh byte becomes a letter that depends on its index (0 gives 'a', 7 gives 'h', 14
  // gives 'o'), so bytes taken from a wrong offset do not compare equal.
  for (std::size_t i = 0; i < longField.size(); i += 7) {
    longField[i] = static_cast<char>('a' + i % 23);
  }
  const std::string path = dir_.file("truncated.hwp");
  // One end lies before the long field, the other 1000 bytes inside it (7 + 1000 = 1007).
  for (std::size_t newEnd : {std::size_t{0}, head.size() + 1000}) {
    SCOPED_TRACE(newEnd);
    writeBytes(path, head + longField + "\r\nz,w\r\n");
    // The file is cut by another descriptor just before the reader seeks back to the field.
    platform::Platform table = platform::nativePlatform();
    // The reader seeks only to read back a field that outgrew two blocks, so the cut falls after
    // the scan has found the field's end and before its bytes are fetched again.
    table.seekFile = [&](platform::FileHandle& file, std::uint64_t offset) {
      int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      EXPECT_GE(descriptor, 0) << std::strerror(errno);
      EXPECT_EQ(::ftruncate(descriptor, static_cast<off_t>(newEnd)), 0) << std::strerror(errno);
      ::close(descriptor);
      return platform::nativePlatform().seekFile(file, offset);
    };
    testing_support::ScriptedConsole installed("", table);
    std::vector<std::string> fields;
    std::vector<ReadOutcome> outcomes;
    std::vector<FieldEnding> endings;
    Text target;
    FieldRead account;
    Status read = readEachField(path, 1, target, account, [&](const FieldRead& each) {
      outcomes.push_back(each.outcome);
      endings.push_back(each.ending);
      fields.push_back(target);
      return outcomes.size() < 20;
    });
    EXPECT_TRUE(read.ok) << platform::describe(read);
    // The test for a cut inside the head keeps the unsigned subtraction from wrapping: 0 gives
    // length 0, 1007 gives 1000.
    const std::string kept = longField.substr(0, newEnd < head.size() ? 0 : newEnd - head.size());
    // `kept` appears twice because the final noField read leaves the target as the long field left
    // it.
    EXPECT_THAT(fields, testing::ElementsAre("ab", "cd", kept, kept));
    EXPECT_THAT(outcomes, testing::ElementsAre(ReadOutcome::field, ReadOutcome::field,
                                               ReadOutcome::field, ReadOutcome::noField));
    EXPECT_THAT(endings, testing::ElementsAre(FieldEnding::comma, FieldEnding::crLf,
                                              FieldEnding::endOfFile, FieldEnding::endOfFile));
  }
}

}  // namespace
