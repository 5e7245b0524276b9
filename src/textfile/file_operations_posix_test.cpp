// The copy and the absolute paths on POSIX: a copy whose two names reach one file must refuse
// before anything is emptied, and every byte arrives whichever way the system moves it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "textfile/file_operations.h"
#include "textfile/file_operations_testing.h"

namespace {

using platform::Call;
using platform::FileHandle;
using platform::Status;
using testing_support::readBytes;
using testing_support::ScopedTempDir;
using testing_support::writeBytes;

// How the second name of the file is made.
enum class LinkKind { hard, symbolic };

// Two names of one file, and which of them the copy reads.
struct SameFileCase {
  const char* name;
  LinkKind kind;
  bool linkIsSource;  // the copy goes from the link to the file instead of from the file
};

// A link is told as a link, wherever it leads or whether it leads anywhere.
TEST(PosixCopy, CopyBetweenTwoNamesOfOneFileFailsAndKeepsTheBytes) {
  const std::vector<SameFileCase> cases = {
      {"onto a hard link of the source", LinkKind::hard, false},
      {"onto a symbolic link to the source", LinkKind::symbolic, false},
      {"from a hard link onto the file", LinkKind::hard, true},
      {"from a symbolic link onto the file it names", LinkKind::symbolic, true},
  };
  std::string bytes;
  for (int line = 0; bytes.size() < 200000; ++line)
    bytes += "line " + std::to_string(line) + "\r\n";
  for (const SameFileCase& sameFile : cases) {
    SCOPED_TRACE(sameFile.name);
    ScopedTempDir dir;
    const std::string file = dir.file("a.hwp");
    const std::string link = dir.file("b.hwp");
    writeBytes(file, bytes);
    int made = sameFile.kind == LinkKind::hard ? ::link(file.c_str(), link.c_str())
                                               : ::symlink(file.c_str(), link.c_str());
    ASSERT_EQ(made, 0);
    const std::string& source = sameFile.linkIsSource ? link : file;
    const std::string& destination = sameFile.linkIsSource ? file : link;

    expectFailure(copyClosed(source, destination), Call::copyTo, destination);
    EXPECT_EQ(readBytes(file), bytes);
    EXPECT_EQ(readBytes(link), bytes);
  }
}

// Files that the kernel copies by itself, and one that gives it no bytes though it has some (a
// file of /proc, sized 0), which must be copied through the buffer: every byte arrives.
TEST(PosixCopy, CopiesEveryByteWhetherTheKernelOrTheBufferMovesThem) {
  ScopedTempDir dir;
  std::string large;
  for (int line = 0; large.size() < 3 * 262144 + 17; ++line) large += std::to_string(line) + "\n";
  const std::vector<std::string> contents = {"", "one line\r\n", large};
  for (std::size_t i = 0; i < contents.size(); ++i) {
    SCOPED_TRACE(contents[i].size());
    const std::string source = dir.file("source" + std::to_string(i));
    const std::string destination = dir.file("copy" + std::to_string(i));
    writeBytes(source, contents[i]);
    ASSERT_TRUE(copyClosed(source, destination).ok);
    EXPECT_EQ(readBytes(destination), contents[i]);
  }
  if (::access("/proc/self/cmdline", R_OK) != 0) GTEST_SKIP() << "no /proc here";
  const std::string destination = dir.file("cmdline");
  ASSERT_TRUE(copyClosed("/proc/self/cmdline", destination).ok);
  EXPECT_FALSE(readBytes(destination).empty());
}

// A typed path keeps no "." part: the IDE's files get the folder as it is.
TEST(PosixPaths, AbsolutePathsLoseTheirDotPartsButKeepDotDot) {
  struct Case {
    std::string typed;
    std::string absolute;
  };
  for (const Case& c : {Case{"/ws/./././ws.hws", "/ws/ws.hws"}, Case{"/ws/.", "/ws/"},
                        Case{"/./ws/../ws.hws", "/ws/../ws.hws"}, Case{"/ws/.hws", "/ws/.hws"},
                        Case{"/ws/a./b", "/ws/a./b"}}) {
    std::string absolute;
    ASSERT_TRUE(absolutePath(c.typed, &absolute).ok);
    EXPECT_EQ(absolute, c.absolute) << c.typed;
  }
  std::string absolute;
  ASSERT_TRUE(absolutePath("./././ws.hws", &absolute).ok);
  EXPECT_EQ(absolute.find("/./"), std::string::npos) << absolute;
  EXPECT_TRUE(absolute.ends_with("/ws.hws")) << absolute;
}

}  // namespace
