/* The file I/O that duplicating a project must do on its project file, and nothing else: the
 * floor that benchmarks/compare.sh measures the tool against.
 *
 *   bare_io <project file> <new file> [io2]
 *
 * Reads the project file through once (the scan), reads it again writing every block to the new
 * file and to standard output (the rewrite and its echo), forces the new file to the disk, and
 * reads the new file back through (the registration reads the new project file). All in 64 KiB
 * blocks, with no parsing. With io2 it stops after the fsync: two reads of the project file, the
 * write and echo of every line and the sync, which any correct run pays even with the scan and
 * the copy of the named files in one pass and the registration reading nothing back. Exits 1
 * with a message on the first failure. */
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

/* Reads `path` through to its end; with `copy` >= 0 each block also goes to `copy` and to
 * standard output. 0 on success, else the exit code after the failure is told. */
static int readThrough(const char* path, int copy, const char* copyPath) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) return fail("open", path);
  for (;;) {
    ssize_t count = read(fd, block, kBlock);
    if (count < 0) return fail("read", path);
    if (count == 0) break;
    if (copy >= 0 && writeAll(copy, (size_t)count) != 0) return fail("write", copyPath);
    if (copy >= 0 && writeAll(STDOUT_FILENO, (size_t)count) != 0) return fail("write", "stdout");
  }
  return close(fd) == 0 ? 0 : fail("close", path);
}

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || (argc == 4 && strcmp(argv[3], "io2") != 0)) {
    fprintf(stderr, "usage: bare_io <project file> <new file> [io2]\n");
    return 2;
  }
  const int readBack = argc == 3;
  const char* source = argv[1];
  const char* target = argv[2];
  int failed = readThrough(source, -1, NULL);
  if (failed) return failed;
  int out = open(target, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) return fail("open", target);
  failed = readThrough(source, out, target);
  if (failed) return failed;
  if (fsync(out) != 0) return fail("fsync", target);
  if (close(out) != 0) return fail("close", target);
  return readBack ? readThrough(target, -1, NULL) : 0;
}
