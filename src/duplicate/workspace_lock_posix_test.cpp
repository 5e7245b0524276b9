// The workspace lock of a process that is killed while it holds it does not block the next run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"
#include "test_support.h"
#include "textfile/file_operations.h"

namespace {

// The child dies by SIGKILL, so no destructor of its handle runs and only the system can release
// the lock.
TEST(WorkspaceLock, AKilledHolderReleasesIt) {
  testing_support::ScopedTempDir temp;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::FileHandle lock;
    // The result goes through the pipe, as an assertion failing in the child would not reach the
    // parent's test.
    char taken = platform::openFile(temp.path(), platform::FileMode::lock, lock).ok ? 'y' : 'n';
    (void)!::write(ready[1], &taken, 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char taken = 0;
  // Waits until the child has tried the lock.
  ASSERT_EQ(::read(ready[0], &taken, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(taken, 'y');

  platform::FileHandle lock;
  platform::Status held = platform::openFile(temp.path(), platform::FileMode::lock, lock);
  EXPECT_FALSE(held.ok);
  EXPECT_TRUE(held.heldElsewhere) << "the child holds it";

  ::kill(child, SIGKILL);
  int status = 0;
  // The signal is not instant; the lock is sure to be free only once the child has ended.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(platform::openFile(temp.path(), platform::FileMode::lock, lock).ok);
  EXPECT_TRUE(testing_support::listDirectory(temp.path()).empty()) << "no lock file is left";
}

}  // namespace
