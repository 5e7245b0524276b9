// POSIX behaviour of temporary files: the permission bits they take, a target with a second
// name, and a directory that refuses their deletion.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "test_support.h"
#include "textfile/temporary_file.h"
#include "textfile/textfile.h"

namespace {

using testing_support::fileExists;
using testing_support::readBytes;
using testing_support::ScopedTempDir;
using testing_support::writeBytes;

// A fresh directory.
class TemporaryFilePosixTest : public testing::Test {
 protected:
  ScopedTempDir dir_;
};

TEST_F(TemporaryFilePosixTest, CommittedFileTakesThePermissionBitsAndReplacesTheTargetInOneStep) {
  const std::string target = dir_.file("ws.hws");
  const std::string model = dir_.file("model.hws");
  const std::string oldName = dir_.file("old-name.hws");
  writeBytes(target, "old\r\n");
  writeBytes(model, "model");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  ASSERT_EQ(::chmod(model.c_str(), 0644), 0);
  // A second name of the old file: a target rewritten in place would change it too.
  ASSERT_EQ(::link(target.c_str(), oldName.c_str()), 0);

  // The target enters each pass with bits other than the model's (0600 against 0644, then 0644
  // against 0640), so a match cannot come from keeping the target's own.
  for (mode_t mode : {0644, 0640, 0604, 0400}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(model.c_str(), mode), 0);
    TemporaryFile file;
    ASSERT_TRUE(createTemporaryFile(target, model, file).ok);
    // Copied now because a commit empties the file's path.
    const std::string temporary = file.path;
    // The mode prints in decimal, so 0644 gives "new 420" and every pass writes different bytes.
    ASSERT_TRUE(file.out.write("new " + std::to_string(mode) + "\r\n").ok);
    bool replaced = false;
    ASSERT_TRUE(commitTemporaryFile(file, &replaced).ok);
    EXPECT_TRUE(replaced);
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    // The mask drops the file type: 0100640 becomes 0640. Set-ID and sticky bits stay in the
    // comparison.
    EXPECT_EQ(status.st_mode & 07777, mode);
    EXPECT_EQ(readBytes(target), "new " + std::to_string(mode) + "\r\n");
    EXPECT_FALSE(fileExists(temporary));
  }
  // The first rename only moved the target's name to another file, so the old one lives on under
  // this name.
  EXPECT_EQ(readBytes(oldName), "old\r\n");
}

TEST_F(TemporaryFilePosixTest, AFileThatCannotBeDeletedIsToldToItsOwnerWithItsPath) {
  const std::string directory = dir_.file("locked");
  ASSERT_TRUE(platform::makeDirectory(directory).ok);
  const std::string target = directory + "/ws.hws";
  writeBytes(target, "old\r\n");
  std::string temporary;
  Status discarded;
  std::string output;
  bool enforced = false;
  {
    // Outlives the file below, so output from its destructor is captured too.
    testing_support::ScriptedConsole console("");
    {
      TemporaryFile file;
      ASSERT_TRUE(createTemporaryFile(target, target, file).ok);
      temporary = file.path;
      // Deleting a name needs write permission on its directory, not on the file, so this must
      // follow the creation.
      ASSERT_EQ(::chmod(directory.c_str(), 0500), 0);
      // A process that may change any directory (root) is not refused.
      const std::string probe = directory + "/probe";
      int descriptor = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      enforced = descriptor < 0;
      if (!enforced) {
        ::close(descriptor);
        ::unlink(probe.c_str());
      }
      discarded = discardTemporaryFile(file);
    }
    // Read after the file is destroyed but before the console goes.
    output = console.output();
  }
  // Write permission comes back before the skip can leave the test, or the directory's contents
  // could not be removed.
  ASSERT_EQ(::chmod(directory.c_str(), 0700), 0);
  if (!enforced) GTEST_SKIP() << "permissions are not enforced for this user";
  EXPECT_FALSE(discarded.ok);
  EXPECT_EQ(discarded.path, temporary);
  EXPECT_EQ(discarded.reason, std::strerror(EACCES));
  EXPECT_EQ(output, "");
  // Neither the discard nor the destructor removed it.
  EXPECT_TRUE(fileExists(temporary));
  EXPECT_EQ(readBytes(target), "old\r\n");
}

}  // namespace
