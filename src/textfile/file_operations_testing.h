// What the tests of the file operations share.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "textfile/file_operations.h"

// Copies `source` to `destination` (copyNewFile) and closes the copy.
inline platform::Status copyClosed(const std::string& source, const std::string& destination) {
  platform::FileHandle copy;
  return copyNewFile(source, destination, copy);
}

// Expects `status` to be a failure of `call` on `path` with a reason of the system's.
inline void expectFailure(const platform::Status& status, platform::Call call,
                          const std::string& path) {
  EXPECT_FALSE(status.ok);
  EXPECT_EQ(status.call, call);
  EXPECT_EQ(status.path, path);
  EXPECT_FALSE(status.reason.empty());
}
