/* The least work that duplicating a project does on its project file: the three reading passes
 * with only the per-field work that each must do, and no checks, messages or structure around
 * them. It is no tool: it shows how near to the bare I/O a run can come at all, so that
 * benchmarks/compare.sh measures the tool against this too.
 *
 *   three_passes <project file> <new file> <old directory> <new directory>
 *
 * Each pass reads the file in 64 KiB blocks and cuts it into fields as the tool does (a field
 * ends at LF, CR LF, NUL or a comma outside double quotes; blanks and tabs before it are
 * skipped). The scan looks in every field for the old directory from its ninth byte and, where
 * it stands, for ".src", ".c" and "types_beep.c". The copy pass walks a field's items to the first
 * that lies in the old directory and looks up its last part in a small hash table (a stand-in
 * for any lookup of a file, and cheaper than all of them). The rewrite replaces the first
 * occurrence of the old directory in every field, writes every field with CR LF to the new file
 * and every changed one to standard output as well; then the new file is forced to the disk.
 * Exits 1 with a message on the first failure, or on a field longer than a block. */
#include <emmintrin.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

enum { kBlock = 64 * 1024, kLanes = 16 };

enum Pass { kScan, kCopy, kRewrite };

/* One block and the bytes of a field that it cut, with room for a group of lanes after it. */
static char block[kBlock + kLanes];

/* What the rewrite has not yet written to the new file, and to standard output. */
static char written[2 * kBlock];
static size_t writtenSize;
static char echoed[2 * kBlock];
static size_t echoedSize;

static const char* oldDir;
static size_t oldDirSize;
static const char* newDir;
static size_t newDirSize;
static int newFile = -1;
static const char* newPath;

/* Counts what the passes found, so that no work is left out by the compiler. */
static unsigned long found;
static uint32_t lookUpTable[1024];

/* Reports the failed call on `path` with the system's reason and returns the exit code 1. */
static int fail(const char* what, const char* path) {
  fprintf(stderr, "three_passes: %s %s: %s\n", what, path, strerror(errno));
  return 1;
}

/* The first of `size` bytes of `needle` in the `length` bytes at `text`, or NULL: the first byte
 * sought with memchr, the last compared before the rest. */
static const char* findBytes(const char* text, size_t length, const char* needle, size_t size) {
  const char* end = text + length;
  if (size == 0) return text;
  while ((size_t)(end - text) >= size) {
    const char* at = memchr(text, needle[0], (size_t)(end - text) - size + 1);
    if (at == NULL) return NULL;
    if (at[size - 1] == needle[size - 1] && memcmp(at, needle, size) == 0) return at;
    text = at + 1;
  }
  return NULL;
}

/* The first byte at or after `at` that may end a field, sixteen at a time; `stop` if none. */
static size_t nextEndCandidate(size_t at, size_t stop) {
  const __m128i comma = _mm_set1_epi8(','), lineFeed = _mm_set1_epi8('\n');
  const __m128i carriageReturn = _mm_set1_epi8('\r'), nul = _mm_setzero_si128();
  for (; at < stop; at += kLanes) {
    const __m128i bytes = _mm_loadu_si128((const __m128i*)(block + at));
    const __m128i ends = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, comma), _mm_cmpeq_epi8(bytes, lineFeed)),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, carriageReturn), _mm_cmpeq_epi8(bytes, nul)));
    const int mask = _mm_movemask_epi8(ends);
    if (mask != 0) return at + (size_t)__builtin_ctz((unsigned)mask);
  }
  return stop;
}

/* Whether [from, to) holds an odd number of double quotes: a comma after them is quoted. */
static int oddQuotes(const char* from, const char* to) {
  int odd = 0;
  for (; from < to; ++from) odd ^= *from == '"';
  return odd;
}

/* Hands what the rewrite holds to the new file and to standard output; 0, or the exit code. */
static int flushWritten(void) {
  if (write(newFile, written, writtenSize) != (ssize_t)writtenSize) return fail("write", newPath);
  if (write(STDOUT_FILENO, echoed, echoedSize) != (ssize_t)echoedSize) {
    return fail("write", "stdout");
  }
  writtenSize = 0;
  echoedSize = 0;
  return 0;
}

/* The scan: the startup file and the main C file that a field in the directory names. */
static void scanField(const char* field, size_t size) {
  const size_t keyStart = oldDirSize < 8 ? oldDirSize : 8;
  if (findBytes(field, size, oldDir + keyStart, oldDirSize - keyStart) == NULL) return;
  found += findBytes(field, size, ".src", 4) != NULL;
  /* A field that names types_beep.c gives no main C file; most hold no ".c" at all. */
  if (findBytes(field, size, ".c", 2) != NULL) {
    found += findBytes(field, size, "types_beep.c", 12) == NULL;
  }
}

/* The copy step: whether the first item of a field that lies in the directory is there. */
static void copyField(const char* field, size_t size) {
  size_t pos = 0;
  while (pos < size) {
    if (field[pos] == ' ' || field[pos] == '\t') {
      ++pos;
      continue;
    }
    size_t start = pos;
    size_t end;
    if (field[pos] == '"') {
      const char* close = memchr(field + pos + 1, '"', size - pos - 1);
      start = pos + 1;
      end = close == NULL ? size : (size_t)(close - field);
      pos = end + 1;
    } else {
      end = pos + 1;
      while (end < size && field[end] != ' ' && field[end] != '\t' && field[end] != '"') ++end;
      pos = end;
    }
    if (end - start > oldDirSize && field[start + oldDirSize] == '/' &&
        memcmp(field + start, oldDir, oldDirSize) == 0) {
      size_t name = end;
      while (name > start && field[name - 1] != '/') --name;
      uint32_t hash = 2166136261u;
      for (size_t at = name; at < end; ++at) hash = (hash ^ (unsigned char)field[at]) * 16777619u;
      found += lookUpTable[hash & 1023] != hash;
      return;
    }
  }
}

/* The rewrite: the field with the directory replaced, to the new file and, when changed, to
 * standard output; 0, or the exit code. */
static int rewriteField(const char* field, size_t size) {
  if (writtenSize + size + newDirSize + 2 > sizeof written) {
    int failed = flushWritten();
    if (failed) return failed;
  }
  const size_t start = writtenSize;
  const char* at = findBytes(field, size, oldDir, oldDirSize);
  if (at == NULL) {
    memcpy(written + writtenSize, field, size);
    writtenSize += size;
  } else {
    const size_t before = (size_t)(at - field);
    memcpy(written + writtenSize, field, before);
    memcpy(written + writtenSize + before, newDir, newDirSize);
    memcpy(written + writtenSize + before + newDirSize, at + oldDirSize,
           size - before - oldDirSize);
    writtenSize += size - oldDirSize + newDirSize;
  }
  written[writtenSize++] = '\r';
  written[writtenSize++] = '\n';
  if (at != NULL) {
    memcpy(echoed + echoedSize, written + start, writtenSize - start);
    echoedSize += writtenSize - start;
  }
  return 0;
}

/* Reads `path` through field by field, giving each field to the pass `pass`. */
static int readPass(const char* path, enum Pass pass) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) return fail("open", path);
  size_t kept = 0; /* the bytes of a cut field at the start of the block */
  for (;;) {
    ssize_t count = read(fd, block + kept, kBlock - kept);
    if (count < 0) return fail("read", path);
    if (count == 0) break;
    const size_t stop = kept + (size_t)count;
    memset(block + stop, 0xFF, kLanes);
    size_t at = 0;
    for (;;) {
      while (at < stop && (block[at] == ' ' || block[at] == '\t')) ++at;
      size_t end = at;
      size_t next = 0;
      for (;; ++end) {
        end = nextEndCandidate(end, stop);
        if (end >= stop) break;
        if (block[end] == '\r') {
          if (end + 1 == stop) {
            end = stop;
            break;
          }
          if (block[end + 1] != '\n') continue;
          next = end + 2;
        } else if (block[end] == ',' && oddQuotes(block + at, block + end)) {
          continue;
        } else {
          next = end + 1;
        }
        break;
      }
      if (end >= stop) break;
      if (pass == kScan) {
        scanField(block + at, end - at);
      } else if (pass == kCopy) {
        copyField(block + at, end - at);
      } else if (rewriteField(block + at, end - at) != 0) {
        return 1;
      }
      at = next;
    }
    kept = stop - at;
    if (kept == kBlock) {
      fprintf(stderr, "three_passes: %s: a field longer than %d bytes\n", path, kBlock);
      return 1;
    }
    memmove(block, block + at, kept);
  }
  /* The last field, ended by the end of the file. */
  if (kept > 0) {
    if (pass == kScan) scanField(block, kept);
    if (pass == kCopy) copyField(block, kept);
    if (pass == kRewrite && rewriteField(block, kept) != 0) return 1;
  }
  return close(fd) == 0 ? 0 : fail("close", path);
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr,
            "usage: three_passes <project file> <new file> <old directory> <new directory>\n");
    return 2;
  }
  const char* source = argv[1];
  newPath = argv[2];
  oldDir = argv[3];
  oldDirSize = strlen(oldDir);
  newDir = argv[4];
  newDirSize = strlen(newDir);
  int failed = readPass(source, kScan);
  if (!failed) failed = readPass(source, kCopy);
  if (failed) return failed;
  newFile = open(newPath, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (newFile < 0) return fail("open", newPath);
  failed = readPass(source, kRewrite);
  if (!failed) failed = flushWritten();
  if (failed) return failed;
  if (fsync(newFile) != 0) return fail("fsync", newPath);
  if (close(newFile) != 0) return fail("close", newPath);
  /* `found` decides the exit code only so that no pass can be left out as unused. */
  return found == (unsigned long)-1 ? 3 : 0;
}
