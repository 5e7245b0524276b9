// The workspace lock of a process that is killed while it holds it does not block the next run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"
#include "test_support.h"
#include "textfile/file_operations.h"

namespace {

TEST(WorkspaceLock, AKilledHolderReleasesIt) {
  testing_support::ScopedTempDir temp;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::FileHandle lock;
    bool busy = false;
    char taken = tryLockDirectory(temp.path(), lock, &busy).ok ? 'y' : 'n';
    (void)!::write(ready[1], &taken, 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char taken = 0;
  ASSERT_EQ(::read(ready[0], &taken, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(taken, 'y');

  platform::FileHandle lock;
  bool busy = false;
  EXPECT_FALSE(tryLockDirectory(temp.path(), lock, &busy).ok);
  EXPECT_TRUE(busy) << "the child holds it";

  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(tryLockDirectory(temp.path(), lock, &busy).ok);
  EXPECT_TRUE(testing_support::listDirectory(temp.path()).empty()) << "no lock file is left";
}

}  // namespace
