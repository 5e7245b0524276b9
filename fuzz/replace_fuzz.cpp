// Fuzz target: replaceOnce and replaceWholeOnce. A changed line must equal the bytes before an
// occurrence, the replacement and the bytes after it, at the occurrence the rules choose, and the
// call must say it changed the line; otherwise the line is unchanged and the call says so. The
// search replaced through a record of its own places must give the same, and any places the
// record still knows afterwards must be those a search of the changed line finds.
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

void checkReplaceOnce(const std::string& line, const std::string& search,
                      const std::string& replacement) {
  // p and q as the rules have them: the first occurrences of the search and of the replacement
  // (an empty text is found at the start), both in the line before any change.
  std::size_t p = line.find(search);
  std::size_t q = line.find(replacement);
  bool replaces = p != std::string::npos && (p != q || replacement.size() < search.size());
  std::string expected =
      replaces ? line.substr(0, p) + replacement + line.substr(p + search.size()) : line;
  std::string result = line;
  const bool replaced = replaceOnce(result, search, replacement);
  check(result == expected, "replaceOnce gave another line");
  check(replaced == replaces, "replaceOnce told another outcome");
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
}

void checkPlacesAfter(const std::string& line, const std::string& search,
                      const std::string& replacement) {
  if (search.empty()) return;
  PrefixPlaces places{search};
  if (holdsPrefixOnlyAtStart(replacement, search)) places.leadingReplacement = replacement;
  // A longer search text that begins with the search first, so that both places are sought; it
  // is its own replacement, so the line stays as it is.
  const std::string longer = search + "\x01\x02\x03";
  Text result = line;
  (void)replaceWholeOnceAfter(result, longer, longer, places, true);
  Text reference = line;
  const bool expected = replaceWholeOnce(reference, search, replacement);
  const bool replaced = replaceWholeOnceAfter(result, search, replacement, places, true);
  check(result == reference && replaced == expected, "the search through its places differed");
  if (places.first == PrefixPlaces::kUnsought) return;
  const std::size_t first = result.find(search);
  check(places.first == first, "the first place kept is not the first occurrence");
  if (places.next == PrefixPlaces::kUnsought || first == std::string::npos) return;
  check(places.next == result.find(search, first + 1), "the next place kept is not the next one");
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
  checkReplaceOnce(line, search, replacement);
  checkReplaceWholeOnce(line, search, replacement);
  checkPlacesAfter(line, search, replacement);
  return 0;
}
