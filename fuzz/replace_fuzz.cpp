// Fuzz target: replaceWholeOnce. A changed line must equal the bytes before an occurrence, the
// replacement and the bytes after it, at the occurrence the rules choose, and the call must say it
// changed the line; otherwise the line is unchanged and the call says so. A line that follows
// other bytes in its text is replaced the same, and those bytes are kept.
//
// Input: two bytes that give the search and replacement lengths and how they are formed, then
// their bytes, then the line. The search can be cut from the line, and the replacement can
// extend or shorten the search, so that the rules for a replacement that already stands at the
// match are reached often.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "text/replace.h"

namespace {

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "replace: %s\n", what);
  std::abort();
}

bool isBoundary(char byte) {
  return byte == '/' || byte == '"' || byte == ' ' || byte == '\t' || byte == ',';
}

void checkReplaceWholeOnce(const std::string& line, const std::string& search,
                           const std::string& replacement) {
  // The first occurrence that stands whole: the bytes around it are the line's edges or
  // separators of paths and items.
  std::size_t whole = std::string::npos;
  for (std::size_t at = 0; !search.empty() && at + search.size() <= line.size(); ++at) {
    if (line.compare(at, search.size(), search) != 0) continue;
    std::size_t end = at + search.size();
    if ((at == 0 || isBoundary(line[at - 1])) && (end == line.size() || isBoundary(line[end]))) {
      whole = at;
      break;
    }
  }
  // The replacement already stands there only where it stands whole as well.
  const std::size_t standingEnd = whole + replacement.size();
  bool standing = whole != std::string::npos && replacement.size() >= search.size() &&
                  line.compare(whole, replacement.size(), replacement) == 0 &&
                  (standingEnd == line.size() || isBoundary(line[standingEnd]));
  bool replaces = whole != std::string::npos && !standing;
  std::string expected =
      replaces ? line.substr(0, whole) + replacement + line.substr(whole + search.size()) : line;
  std::string result = line;
  const bool replaced = replaceWholeOnce(result, search, replacement);
  check(result == expected, "replaceWholeOnce gave another line");
  check(replaced == replaces, "replaceWholeOnce told another outcome");
  // The same line after bytes that are no part of it: they are kept and never looked at.
  const std::string before = "x" + search + "y";
  Text after = before + line;
  check(replaceWholeOnce(after, search, replacement, before.size()) == replaces &&
            after == before + expected,
        "replaceWholeOnce from an offset gave another line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t searchSize = data[0] & 15;
  const std::size_t replacementSize = data[1] & 15;
  const unsigned form = (data[0] >> 4) & 3;    // how the search is taken
  const unsigned extend = (data[1] >> 4) & 3;  // how the replacement is formed
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::string search(rest.substr(0, std::min(searchSize, rest.size())));
  rest.remove_prefix(search.size());
  std::string replacement(rest.substr(0, std::min(replacementSize, rest.size())));
  rest.remove_prefix(replacement.size());
  std::string line(rest);
  if (form == 1 && !line.empty()) {
    // The search is a piece of the line, at the place its own bytes pick.
    std::size_t at = search.empty() ? 0 : static_cast<unsigned char>(search[0]) % line.size();
    search = line.substr(at, searchSize);
  }
  if (extend == 1) replacement = search + replacement;
  if (extend == 2) replacement = search.substr(0, replacementSize % (search.size() + 1));
  checkReplaceWholeOnce(line, search, replacement);
  return 0;
}
