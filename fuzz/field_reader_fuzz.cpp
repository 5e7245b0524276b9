// Fuzz target: the field reader over arbitrary bytes. Put together, what each read consumed (the
// blanks it skipped, the field, the field's ending) gives back the file exactly, and every field
// keeps the reader's rules. The first input byte can place the rest of the input around the end
// of the reader's first 64 KiB block, where a field is gathered across two reads (one input in
// eight, as such runs are slow).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "textfile/textfile.h"

namespace {

constexpr FileSlot kSlot = 1;
constexpr std::size_t kBlock = 64 * 1024;

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "field reader: %s\n", what);
  std::abort();
}

const std::string& scratchPath() {
  // In memory where the system offers it: the file is written anew for every input.
  static const std::string path =
      std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/projdup-fuzz-fields-" +
      std::to_string(::getpid());
  static const bool removedAtExit = [] {
    return std::atexit([] { std::remove(scratchPath().c_str()); }) == 0;
  }();
  (void)removedAtExit;
  return path;
}

// The reader's rules for one field: no NUL, no LF, no CR LF pair, no blank first, and a comma
// only inside double quotes.
void checkField(const std::string& field) {
  check(field.empty() || (field[0] != ' ' && field[0] != '\t'), "a field starts with a blank");
  bool quoted = false;
  for (std::size_t k = 0; k < field.size(); ++k) {
    char byte = field[k];
    check(byte != '\0' && byte != '\n', "a field holds NUL or LF");
    check(!(byte == '\r' && k + 1 < field.size() && field[k + 1] == '\n'), "a field holds CR LF");
    if (byte == '"') quoted = !quoted;
    check(byte != ',' || quoted, "a field holds a comma outside double quotes");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string file;
  if ((data[0] & 7) == 7) file.assign(kBlock - 16 + (data[0] >> 3), 'a');
  file.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  {
    std::ofstream out(scratchPath(), std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    check(static_cast<bool>(out), "cannot write the scratch file");
  }

  check(openFile(scratchPath(), OpenMode::read, kSlot).ok, "cannot open the scratch file");
  std::string consumed;
  Text target = "previous";
  FieldRead account;
  std::size_t reads = 0;
  do {
    Text before = target;
    check(readField(kSlot, target, account).ok, "a read failed");
    ReadOutcome outcome = account.outcome;
    check(account.skipped.find_first_not_of(" \t") == std::string::npos,
          "skipped bytes other than blanks");
    consumed += account.skipped;
    if (outcome == ReadOutcome::field) {
      checkField(target);
      consumed += target;
      consumed += endingBytes(account.ending);
    } else {
      check(target == before, "a read without a field changed the target");
      check(atEnd(kSlot), "a read without a field stopped before the end");
    }
    check(++reads <= file.size() + 1, "the reads do not come to an end");
  } while (!atEnd(kSlot));
  check(closeFile(kSlot).ok, "cannot close the scratch file");
  check(consumed == file, "skipped + field + ending does not give back the file");
  return 0;
}
