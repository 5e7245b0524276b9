// POSIX behaviour of the files the run creates: owner-only modes and links.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.h"
#include "textfile/textfile.h"

namespace {

using testing_support::readBytes;
using testing_support::ScopedTempDir;
using testing_support::writeBytes;

TEST(TextFilePosixTest, NewFileIsPrivateAndNeverFollowsALink) {
  ScopedTempDir dir;
  std::string path = dir.file("tmp.txt");
  platform::FileHandle file;
  ASSERT_TRUE(platform::openFile(path, platform::FileMode::createNew, file).ok);
  ASSERT_TRUE(platform::closeFile(file).ok);
  auto permissions = std::filesystem::status(path).permissions();
  EXPECT_EQ(permissions & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  std::string target = dir.file("target.txt");
  writeBytes(target, "kept");
  std::filesystem::create_symlink(target, dir.file("link.txt"));
  EXPECT_FALSE(platform::openFile(dir.file("link.txt"), platform::FileMode::createNew, file).ok);
  EXPECT_EQ(readBytes(target), "kept");
}

}  // namespace
