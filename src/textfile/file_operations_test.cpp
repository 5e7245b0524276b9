// The copy as every system must give it: a failure names the side that failed, and a copy never
// destroys its source.
#include "textfile/file_operations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "textfile/file_operations_testing.h"

namespace {

using platform::Call;
using platform::FileHandle;
using platform::Status;
using testing_support::fileExists;
using testing_support::readBytes;
using testing_support::ScopedTempDir;
using testing_support::writeBytes;

TEST(PlatformCopy, AFailedCopyNamesTheSideThatFailed) {
  ScopedTempDir dir;
  const std::string source = dir.file("a.hwp");
  writeBytes(source, "source\r\n");

  const std::string noDirectory = dir.file("missing") + platform::kPathSeparator + "b.hwp";
  expectFailure(copyClosed(source, noDirectory), Call::copyTo, noDirectory);
  EXPECT_FALSE(fileExists(dir.file("missing")));

  const std::string missing = dir.file("missing.hwp");
  const std::string destination = dir.file("b.hwp");
  writeBytes(destination, "old\r\n");
  expectFailure(copyClosed(missing, destination), Call::copyFrom, missing);
  EXPECT_EQ(readBytes(destination), "old\r\n");
  EXPECT_FALSE(fileExists(missing));

  EXPECT_EQ(readBytes(source), "source\r\n");
}

TEST(PlatformCopy, CopyOntoItselfFailsAndKeepsTheBytes) {
  ScopedTempDir dir;
  const std::string path = dir.file("self.hwp");
  // Larger than one block of the copy, so that a copy that truncated first would lose bytes.
  std::string bytes;
  for (int line = 0; bytes.size() < 200000; ++line)
    bytes += "line " + std::to_string(line) + "\r\n";
  writeBytes(path, bytes);

  expectFailure(copyClosed(path, path), Call::copyTo, path);
  EXPECT_EQ(readBytes(path), bytes);
  EXPECT_EQ(testing_support::listDirectory(dir.path()), std::vector<std::string>{"self.hwp"});
}

}  // namespace
