/* The least that a program can do to duplicate a project with the durability the tool gives:
 * the floor that benchmarks/realistic.sh measures the tool against. Linux only.
 *
 *   least_copy <old directory> <new directory> <project file> <new project file>
 *              <workspace file> <project line>
 *
 * Makes the new directory under a name of its own (the new directory's with ".tmp"), puts an
 * empty marker file in it, fsyncs the marker and the folder and renames the folder to the new
 * directory, as the tool does so that the new directory is never there unmarked. Copies the old
 * directory's tree into it, each folder with mkdirat and each file with openat, copy_file_range
 * (read and write where the file system cannot) and close, the names listed with getdents64 and
 * every call relative to its folder's descriptor; no file is synced on its own. The project file (a
 * name in the old directory) is not copied but written as the new project file (a name in the new
 * directory) with every occurrence of the old directory replaced by the new one, bytes only. Then
 * one syncfs makes all of it durable, and the registration follows as the tool does it: the
 * workspace file is read, its backup (the name with ".bak") and its new version (the project line
 * appended with CR LF) are written to temporary files in its folder, both fsynced, renamed into
 * place, and the folder fsynced once. Last, the marker is removed and the new directory fsynced.
 * Exits 1 with a message on the first failure. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

enum { kBlock = 64 * 1024, kListing = 32 * 1024 };

static const char kMarker[] = ".projdup-incomplete";

static char block[kBlock];

/* Whether copy_file_range works here; cleared on the first refusal, then read and write copy. */
static int canCopyRange = 1;

/* Reports the failed call on `path` with the system's reason and returns the exit code 1. */
static int fail(const char* what, const char* path) {
  fprintf(stderr, "least_copy: %s %s: %s\n", what, path, strerror(errno));
  return 1;
}

/* Writes all `count` bytes at `data` to `fd`; 0 on success, -1 on a failed or short write. */
static int writeAll(int fd, const char* data, size_t count) {
  while (count > 0) {
    ssize_t written = write(fd, data, count);
    if (written <= 0) return -1;
    data += written;
    count -= (size_t)written;
  }
  return 0;
}

/* Copies the open file `from` to the open file `to` (both at their start); 0 or -1. */
static int copyData(int from, int to) {
  while (canCopyRange) {
    ssize_t copied = copy_file_range(from, NULL, to, NULL, 1 << 30, 0);
    if (copied == 0) return 0;
    if (copied > 0) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
    canCopyRange = 0;
  }
  for (;;) {
    ssize_t count = read(from, block, kBlock);
    if (count == 0) return 0;
    if (count < 0 || writeAll(to, block, (size_t)count) != 0) return -1;
  }
}

/* Reads the whole of `name` in the folder `dir` into a buffer of its own, its size in `size`;
 * NULL after a failure. */
static char* readWhole(int dir, const char* name, size_t* size) {
  int fd = openat(dir, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return NULL;
  size_t capacity = kBlock, used = 0;
  char* data = malloc(capacity);
  for (;;) {
    if (data == NULL) return NULL;
    ssize_t count = read(fd, data + used, capacity - used);
    if (count < 0) return NULL;
    if (count == 0) break;
    used += (size_t)count;
    if (used == capacity) data = realloc(data, capacity *= 2);
  }
  *size = used;
  return close(fd) == 0 ? data : NULL;
}

/* Copies the entries of the folder `from` into the folder `to`, folders first made and then
 * copied in turn, leaving out the name `skip` (NULL: none). `path` names `from` in messages. */
static int copyTree(int from, int to, const char* skip, const char* path) {
  char* listing = malloc(kListing);
  if (listing == NULL) return fail("malloc", path);
  for (;;) {
    ssize_t count = getdents64(from, listing, kListing);
    if (count < 0) return fail("getdents64", path);
    if (count == 0) break;
    for (ssize_t at = 0; at < count;) {
      const struct dirent64* entry = (const struct dirent64*)(listing + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
      if (skip != NULL && strcmp(name, skip) == 0) continue;
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        struct stat status;
        if (fstatat(from, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return fail("stat", name);
        type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_UNKNOWN;
      }
      if (type == DT_DIR) {
        if (mkdirat(to, name, 0777) != 0) return fail("mkdir", name);
        int subFrom = openat(from, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int subTo = openat(to, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (subFrom < 0 || subTo < 0) return fail("open", name);
        int failed = copyTree(subFrom, subTo, NULL, name);
        if (failed) return failed;
        close(subFrom);
        close(subTo);
      } else if (type == DT_REG) {
        int in = openat(from, name, O_RDONLY | O_CLOEXEC);
        if (in < 0) return fail("open", name);
        int out = openat(to, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out < 0) return fail("open", name);
        if (copyData(in, out) != 0) return fail("copy", name);
        close(in);
        if (close(out) != 0) return fail("close", name);
      }
    }
  }
  free(listing);
  return 0;
}

/* Writes the `size` bytes at `data` to the new file `name` in `dir`, fsyncs and closes it. */
static int writeSynced(int dir, const char* name, const char* data, size_t size) {
  int fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return fail("open", name);
  if (writeAll(fd, data, size) != 0) return fail("write", name);
  if (fsync(fd) != 0) return fail("fsync", name);
  return close(fd) == 0 ? 0 : fail("close", name);
}

int main(int argc, char** argv) {
  if (argc != 7) {
    fprintf(stderr,
            "usage: least_copy <old directory> <new directory> <project file> <new project file>"
            " <workspace file> <project line>\n");
    return 2;
  }
  const char* oldDir = argv[1];
  const char* newDir = argv[2];
  const char* projectName = argv[3];
  const char* newProjectName = argv[4];
  const char* workspace = argv[5];
  const char* projectLine = argv[6];
  const size_t oldSize = strlen(oldDir), newSize = strlen(newDir);

  /* The new directory, marked on the disk before it takes its name. */
  char staging[4096];
  snprintf(staging, sizeof staging, "%s.tmp", newDir);
  if (mkdir(staging, 0777) != 0) return fail("mkdir", staging);
  int to = open(staging, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (to < 0) return fail("open", staging);
  if (writeSynced(to, kMarker, "", 0) != 0) return 1;
  if (fsync(to) != 0) return fail("fsync", staging);
  if (rename(staging, newDir) != 0) return fail("rename", newDir);

  /* The tree. */
  int from = open(oldDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (from < 0) return fail("open", oldDir);
  int failed = copyTree(from, to, projectName, oldDir);
  if (failed) return failed;

  /* The new project file: the old one with the old directory replaced, written in one go. */
  size_t size = 0;
  char* text = readWhole(from, projectName, &size);
  if (text == NULL) return fail("read", projectName);
  char* replaced = malloc(size / (oldSize > 0 ? oldSize : 1) * newSize + size + 1);
  if (replaced == NULL) return fail("malloc", projectName);
  size_t length = 0;
  for (const char* at = text; at < text + size;) {
    const char* found = memmem(at, (size_t)(text + size - at), oldDir, oldSize);
    const char* end = found != NULL ? found : text + size;
    memcpy(replaced + length, at, (size_t)(end - at));
    length += (size_t)(end - at);
    if (found == NULL) break;
    memcpy(replaced + length, newDir, newSize);
    length += newSize;
    at = found + oldSize;
  }
  int project = openat(to, newProjectName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (project < 0) return fail("open", newProjectName);
  if (writeAll(project, replaced, length) != 0) return fail("write", newProjectName);
  if (close(project) != 0) return fail("close", newProjectName);

  /* Everything made so far reaches the disk before the workspace names it. */
  if (syncfs(to) != 0) return fail("syncfs", newDir);
  close(from);

  /* The registration: backup and new version side by side, then both renamed into place. */
  const char* slash = strrchr(workspace, '/');
  const char* base = slash != NULL ? slash + 1 : workspace;
  char folder[4096], backup[4096], backupTemporary[4096], temporary[4096];
  snprintf(folder, sizeof folder, "%.*s", slash != NULL ? (int)(slash - workspace + 1) : 1,
           slash != NULL ? workspace : ".");
  snprintf(backup, sizeof backup, "%s.bak", base);
  snprintf(backupTemporary, sizeof backupTemporary, ".%s.bak.tmp", base);
  snprintf(temporary, sizeof temporary, ".%s.tmp", base);
  int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return fail("open", folder);
  char* old = readWhole(dir, base, &size);
  if (old == NULL) return fail("read", workspace);
  const size_t lineSize = strlen(projectLine);
  char* grown = realloc(old, size + lineSize + 2);
  if (grown == NULL) return fail("malloc", workspace);
  if (writeSynced(dir, backupTemporary, grown, size) != 0) return 1;
  memcpy(grown + size, projectLine, lineSize);
  memcpy(grown + size + lineSize, "\r\n", 2);
  if (writeSynced(dir, temporary, grown, size + lineSize + 2) != 0) return 1;
  if (renameat(dir, backupTemporary, dir, backup) != 0) return fail("rename", backup);
  if (renameat(dir, temporary, dir, base) != 0) return fail("rename", workspace);
  if (fsync(dir) != 0) return fail("fsync", folder);
  if (close(dir) != 0) return fail("close", folder);

  /* The new directory is no unfinished copy once the workspace names it. */
  if (unlinkat(to, kMarker, 0) != 0) return fail("unlink", kMarker);
  if (fsync(to) != 0) return fail("fsync", newDir);
  return close(to) == 0 ? 0 : fail("close", newDir);
}
