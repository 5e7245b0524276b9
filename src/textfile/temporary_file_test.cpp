// Temporary files: created exclusively beside their target, committed in one step, and gone
// when they are not committed.
#include "textfile/temporary_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "test_support.h"
#include "textfile/textfile.h"

namespace {

using testing_support::fileExists;
using testing_support::readBytes;
using testing_support::ScopedTempDir;
using testing_support::writeBytes;
using namespace std::string_literals;

constexpr std::size_t kBlock = 64 * 1024;

// A directory holding the target "ws.hws" with the bytes "old\r\n".
class TemporaryFileTest : public testing::Test {
 protected:
  void SetUp() override {
    target_ = dir_.file("ws.hws");
    writeBytes(target_, "old\r\n");
  }

  // Creates `file` for the target, writes "new\r\n" and commits it.
  Status commitNewBytes(TemporaryFile& file, bool* replaced) {
    Status created = createTemporaryFile(target_, target_, file);
    EXPECT_TRUE(created.ok) << created.describe();
    EXPECT_TRUE(file.out.write("new\r\n").ok);
    return commitTemporaryFile(file, replaced);
  }

  // The names in the test's directory.
  std::vector<std::string> names() const { return testing_support::listDirectory(dir_.path()); }

  ScopedTempDir dir_;
  std::string target_;
};

TEST_F(TemporaryFileTest, IsCreatedBesideItsTargetUnderAFreshName) {
  TemporaryFile first;
  TemporaryFile second;
  ASSERT_TRUE(createTemporaryFile(target_, target_, first).ok);
  ASSERT_TRUE(createTemporaryFile(target_, target_, second).ok);
  EXPECT_EQ(first.target, target_);
  EXPECT_TRUE(first.out.file.isOpen());
  EXPECT_TRUE(second.out.file.isOpen());
  EXPECT_NE(first.path, second.path);
  for (const Text& path : {first.path, second.path}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(directoryOf(path), directoryOf(target_));
    EXPECT_TRUE(fileExists(path));
  }
  EXPECT_EQ(names().size(), 3u);
  EXPECT_EQ(readBytes(target_), "old\r\n");
}

TEST_F(TemporaryFileTest, IsCreatedExclusivelyAndNeverTakesAnExistingFile) {
  // Every temporary name comes from the next number of the script.
  std::vector<std::uint64_t> numbers;
  std::size_t nextNumber = 0;
  platform::Platform table = platform::nativePlatform();
  table.uniqueNumber = [&] { return numbers[std::min(nextNumber++, numbers.size() - 1)]; };
  testing_support::ScriptedConsole installed("", table);

  // The name that the number 7 gives, learnt from a file that then goes.
  numbers = {7};
  Text taken;
  {
    TemporaryFile probe;
    ASSERT_TRUE(createTemporaryFile(target_, target_, probe).ok);
    taken = probe.path;
  }
  ASSERT_FALSE(fileExists(taken));
  writeBytes(taken, "someone else's");

  // A name that exists is passed over for the next one.
  numbers = {7, 8};
  nextNumber = 0;
  {
    TemporaryFile file;
    ASSERT_TRUE(createTemporaryFile(target_, target_, file).ok);
    EXPECT_NE(file.path, taken);
    ASSERT_TRUE(file.out.write("mine").ok);
  }
  EXPECT_EQ(readBytes(taken), "someone else's");

  // When every name is taken the creation fails, names the target and takes nothing.
  numbers = {7};
  nextNumber = 0;
  {
    TemporaryFile file;
    Status created = createTemporaryFile(target_, target_, file);
    EXPECT_FALSE(created.ok);
    EXPECT_EQ(created.path, target_);
    EXPECT_FALSE(created.reason.empty());
    EXPECT_EQ(file.path, "");
    EXPECT_FALSE(file.out.file.isOpen());
  }
  EXPECT_EQ(readBytes(taken), "someone else's");
  EXPECT_EQ(readBytes(target_), "old\r\n");
  EXPECT_EQ(names().size(), 2u);
  EXPECT_EQ(installed.output(), "");
}

TEST_F(TemporaryFileTest, CommittedItReplacesItsTargetWithTheBytesWritten) {
  const std::string propertiesFrom = dir_.file("model.hws");
  writeBytes(propertiesFrom, "model");
  // Pieces that stay in the write buffer and one larger than it.
  const std::vector<std::string> pieces = {"[WORKSPACE]\r\n", std::string(kBlock + 5, 'w'),
                                           "\r\n\0end"s};
  for (bool targetExists : {true, false}) {
    SCOPED_TRACE(targetExists ? "over an existing target" : "as a new file");
    if (!targetExists) {
      ASSERT_TRUE(platform::deleteFile(target_).ok);
    }
    testing_support::ScriptedConsole console("");
    std::string expected;
    {
      TemporaryFile file;
      ASSERT_TRUE(createTemporaryFile(target_, propertiesFrom, file).ok);
      for (const std::string& piece : pieces) {
        ASSERT_TRUE(file.out.write(piece).ok);
        expected += piece;
      }
      bool replaced = false;
      Status committed = commitTemporaryFile(file, &replaced);
      ASSERT_TRUE(committed.ok) << committed.describe();
      EXPECT_TRUE(replaced);
      EXPECT_EQ(file.path, "");
      EXPECT_FALSE(file.out.file.isOpen());
    }
    EXPECT_EQ(readBytes(target_), expected);
    EXPECT_EQ(names(), (std::vector<std::string>{"model.hws", "ws.hws"}));
    EXPECT_EQ(readBytes(propertiesFrom), "model");
    EXPECT_EQ(console.output(), "") << "a committed file is not deleted";
  }
}

TEST_F(TemporaryFileTest, DestroyedUncommittedItIsClosedAndGone) {
  testing_support::ScriptedConsole console("");
  Text path;
  {
    TemporaryFile file;
    ASSERT_TRUE(createTemporaryFile(target_, target_, file).ok);
    ASSERT_TRUE(file.out.write(std::string(kBlock + 1, 'n')).ok);
    path = file.path;
  }
  EXPECT_FALSE(fileExists(path));
  EXPECT_EQ(names(), std::vector<std::string>{"ws.hws"});
  EXPECT_EQ(readBytes(target_), "old\r\n");
  EXPECT_EQ(console.output(), "");
}

// A commit that fails at one step of its own: how that step is made to fail.
struct CommitFailure {
  const char* name;
  platform::Call call;
  std::function<void(platform::Platform&)> breakStep;
};

TEST_F(TemporaryFileTest, AFailedCommitNamesTheTargetAndLeavesItAlone) {
  const std::string kReason = "the test refuses";
  auto refuse = [kReason](platform::Call call) {
    return [kReason, call](platform::FileHandle& file) {
      return Status::failure(call, file.path(), kReason);
    };
  };
  const std::vector<CommitFailure> cases = {
      {"flush", platform::Call::flush,
       [&](platform::Platform& table) { table.flushFile = refuse(platform::Call::flush); }},
      {"close", platform::Call::close,
       [&](platform::Platform& table) {
         // Still releases the handle, as a replaced close must.
         table.closeFile = [kReason](platform::FileHandle& file) {
           if (!file.isOpen()) return Status::success();
           std::string path = file.path();
           (void)platform::nativePlatform().closeFile(file);
           return Status::failure(platform::Call::close, path, kReason);
         };
       }},
      {"copy permissions to", platform::Call::copyPropertiesTo,
       [&](platform::Platform& table) {
         table.setFileProperties = [kReason](platform::FileHandle& file, const platform::FileInfo&,
                                             platform::Properties) {
           return Status::failure(platform::Call::copyPropertiesTo, file.path(), kReason);
         };
       }},
      {"rename", platform::Call::rename,
       [&](platform::Platform& table) {
         table.rename = [kReason](const std::string& from, const std::string&, platform::Existing) {
           return Status::failure(platform::Call::rename, from, kReason);
         };
       }},
  };
  for (const CommitFailure& failure : cases) {
    SCOPED_TRACE(failure.name);
    platform::Platform table = platform::nativePlatform();
    failure.breakStep(table);
    testing_support::ScriptedConsole console("", table);
    {
      TemporaryFile file;
      bool replaced = true;
      Status committed = commitNewBytes(file, &replaced);
      EXPECT_FALSE(committed.ok);
      EXPECT_FALSE(replaced);
      EXPECT_EQ(committed.call, failure.call);
      EXPECT_EQ(committed.path, target_);
      EXPECT_EQ(committed.reason, kReason);
      EXPECT_EQ(readBytes(target_), "old\r\n");
    }
    EXPECT_EQ(names(), std::vector<std::string>{"ws.hws"}) << "the failed file is gone";
    EXPECT_EQ(console.output(), "");
  }
}

// When the directory's sync fails after the rename, the target holds the new bytes: the commit
// fails, naming the directory, but tells that it replaced the target, and nothing is left.
TEST_F(TemporaryFileTest, ASyncFailingAfterTheRenameStillTellsTheTargetReplaced) {
  platform::Platform table = platform::nativePlatform();
  table.syncDirectory = [](const std::string& directory, platform::Sync) {
    return Status::failure(platform::Call::syncDirectory, directory, "the test refuses");
  };
  testing_support::ScriptedConsole console("", table);
  TemporaryFile file;
  bool replaced = false;
  Status committed = commitNewBytes(file, &replaced);
  EXPECT_FALSE(committed.ok);
  EXPECT_EQ(committed.call, platform::Call::syncDirectory);
  EXPECT_EQ(committed.path, directoryOf(target_));
  EXPECT_TRUE(replaced);
  EXPECT_EQ(readBytes(target_), "new\r\n");
  EXPECT_EQ(file.path, "");
  EXPECT_EQ(names(), std::vector<std::string>{"ws.hws"});
}

TEST_F(TemporaryFileTest, FailuresOfTheSystemNameTheTarget) {
  // Creation in a directory that does not exist.
  const std::string noDirectory = dir_.file("missing") + platform::kPathSeparator + "ws.hws";
  {
    TemporaryFile file;
    Status created = createTemporaryFile(noDirectory, target_, file);
    EXPECT_FALSE(created.ok);
    EXPECT_EQ(created.call, platform::Call::open);
    EXPECT_EQ(created.path, noDirectory);
    EXPECT_FALSE(created.reason.empty());
    EXPECT_EQ(file.path, "");
  }
  EXPECT_EQ(names(), std::vector<std::string>{"ws.hws"});

  // A commit onto a directory that holds a file: the rename is refused.
  const std::string occupied = dir_.file("occupied.hws");
  ASSERT_TRUE(platform::makeDirectory(occupied).ok);
  writeBytes(occupied + platform::kPathSeparator + "kept", "kept");
  {
    TemporaryFile file;
    ASSERT_TRUE(createTemporaryFile(occupied, target_, file).ok);
    ASSERT_TRUE(file.out.write("new\r\n").ok);
    bool replaced = true;
    Status committed = commitTemporaryFile(file, &replaced);
    EXPECT_FALSE(committed.ok);
    EXPECT_FALSE(replaced);
    EXPECT_EQ(committed.call, platform::Call::rename);
    EXPECT_EQ(committed.path, occupied);
    EXPECT_FALSE(committed.reason.empty());
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"occupied.hws", "ws.hws"}));
  EXPECT_EQ(readBytes(occupied + platform::kPathSeparator + "kept"), "kept");
}

// The owner names such a file to the user from the failure that the discarding returns; the file
// itself prints nothing, discarded or destroyed.
TEST_F(TemporaryFileTest, AFileThatCannotBeDeletedIsToldToItsOwnerWithItsPath) {
  std::vector<std::string> deletions;
  platform::Platform table = platform::nativePlatform();
  table.deleteFile = [&deletions](const std::string& path) {
    deletions.push_back(path);
    return Status::failure(platform::Call::deleteFile, path, "the test refuses");
  };
  Text discardedPath;
  Text destroyedPath;
  {
    testing_support::ScriptedConsole console("", table);
    {
      TemporaryFile file;
      ASSERT_TRUE(createTemporaryFile(target_, target_, file).ok);
      discardedPath = file.path;
      Status discarded = discardTemporaryFile(file);
      EXPECT_FALSE(discarded.ok);
      EXPECT_EQ(discarded.call, platform::Call::deleteFile);
      EXPECT_EQ(discarded.path, discardedPath);
      EXPECT_EQ(discarded.reason, "the test refuses");
      EXPECT_TRUE(discardTemporaryFile(file).ok) << "discarded once, it is not tried again";
    }
    {
      TemporaryFile file;
      ASSERT_TRUE(createTemporaryFile(target_, target_, file).ok);
      destroyedPath = file.path;
    }
    EXPECT_EQ(deletions, (std::vector<std::string>{discardedPath, destroyedPath}));
    EXPECT_EQ(console.output(), "");
  }
  // Each was closed before its deletion was tried, so that it can be deleted by hand.
  EXPECT_TRUE(platform::deleteFile(discardedPath).ok);
  EXPECT_TRUE(platform::deleteFile(destroyedPath).ok);
  EXPECT_EQ(readBytes(target_), "old\r\n");
}

// The check of a directory tries a temporary name in it, with or without the separator at the
// end of the directory, and leaves nothing; a directory that cannot take a file is named with the
// system's reason.
TEST(DirectoryTakesFilesTest, ProbesAFreshTemporaryNameAndNamesTheDirectoryOnAFailure) {
  ScopedTempDir dir;
  std::vector<std::string> probes;
  platform::ScopedPlatform scoped;
  scoped.table().checkCreatable = [&probes](const std::string& path) {
    probes.push_back(path);
    return platform::nativePlatform().checkCreatable(path);
  };
  scoped.install();
  const std::string sep(1, platform::kPathSeparator);
  for (const std::string& directory : {dir.path(), dir.path() + sep}) {
    SCOPED_TRACE(directory);
    probes.clear();
    Status checked = checkDirectoryTakesFiles(directory);
    EXPECT_TRUE(checked.ok) << checked.describe();
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(directoryOf(probes[0]), dir.path() + sep);
    EXPECT_TRUE(isTemporaryName(probes[0].substr(dir.path().size() + 1)));
    EXPECT_TRUE(testing_support::listDirectory(dir.path()).empty());
  }
  const std::string missing = dir.file("missing") + sep;
  Status checked = checkDirectoryTakesFiles(missing);
  EXPECT_FALSE(checked.ok);
  EXPECT_EQ(checked.call, platform::Call::createIn);
  EXPECT_EQ(checked.path, missing);
  EXPECT_FALSE(checked.reason.empty());
}

}  // namespace
