// Fuzz target: the field reader over arbitrary bytes. Put together, what each read consumed (the
// blanks it skipped, the field, the field's ending) gives back the bytes exactly, and every field
// keeps the reader's rules.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "textfile/textfile.h"

namespace {

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "field reader: %s\n", what);
  std::abort();
}

// The reader's rules for one field: no NUL, no LF, no CR LF pair, no blank first, and a comma
// only inside double quotes.
void checkField(std::string_view field) {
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
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string consumed;
  std::size_t reads = 0;
  bool ended = false;
  (void)forEachRead(bytes, [&](const FieldRead& read) {
    check(!ended, "a read after the one without a field");
    check(read.skipped.find_first_not_of(" \t") == std::string_view::npos,
          "skipped bytes other than blanks");
    consumed += read.skipped;
    if (read.hasField) {
      checkField(read.field);
      consumed += read.field;
      consumed += read.ending;
    } else {
      ended = true;
    }
    check(++reads <= bytes.size() + 1, "the reads do not come to an end");
    return true;
  });
  check(consumed == bytes, "skipped + field + ending does not give back the bytes");
  return 0;
}
