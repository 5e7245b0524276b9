/* The file I/O that duplicating a project must do on its project file, and nothing else: the
 * floor that benchmarks/compare.sh sets beside the tool.
 *
 *   bare_io <project file> <new file>
 *
 * Reads the project file through once, writing every block to the new file and to standard
 * output (the rewrite and its echo), then forces the new file to the disk. All in 64 KiB blocks,
 * with no parsing. Exits 1 with a message on the first failure. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

enum { kBlock = 64 * 1024 };

static char block[kBlock];

/* Reports the failed call on `path` with the system's reason and returns the exit code 1. */
static int fail(const char* what, const char* path) {
  fprintf(stderr, "bare_io: %s %s: %s\n", what, path, strerror(errno));
  return 1;
}

/* Writes all `count` bytes of `block` to `fd`; 0 on success, -1 on a failed or short write. */
static int writeAll(int fd, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t written = write(fd, block + done, count - done);
    if (written <= 0) return -1;
    done += (size_t)written;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: bare_io <project file> <new file>\n");
    return 2;
  }
  const char* source = argv[1];
  const char* target = argv[2];
  int in = open(source, O_RDONLY);
  if (in < 0) return fail("open", source);
  int out = open(target, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) return fail("open", target);
  for (;;) {
    ssize_t count = read(in, block, kBlock);
    if (count < 0) return fail("read", source);
    if (count == 0) break;
    if (writeAll(out, (size_t)count) != 0) return fail("write", target);
    if (writeAll(STDOUT_FILENO, (size_t)count) != 0) return fail("write", "stdout");
  }
  if (close(in) != 0) return fail("close", source);
  if (fsync(out) != 0) return fail("fsync", target);
  return close(out) == 0 ? 0 : fail("close", target);
}
