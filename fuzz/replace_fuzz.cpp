// Fuzz target: replaceWholePaths, for every occurrence and for the first, against a model that
// builds the field left to right: at each place of the old field an occurrence of the search that
// starts whole in the field as built so far and ends whole in the old one is replaced, passed over
// where the replacement stands there already, and any other byte is kept. The call must say
// whether it replaced one. A field that follows other bytes in its text is replaced the same, and
// those bytes are kept.
//
// Input: two bytes that give the search and replacement lengths, how they are formed, which
// function is called and how an occurrence may end, then their bytes, then the field. The search
// can be cut from the field, and the replacement can extend or shorten the search, so that the
// rules for a replacement that already stands at the match are reached often.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "text/whole_paths.h"

namespace {

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "replace: %s\n", what);
  std::abort();
}

// The edges as whole_paths.h tells them, written apart from the code under test.
bool isStartEdge(char byte) {
  return std::string_view("\"=;,( \t").find(byte) != std::string_view::npos;
}
bool isEndEdge(char byte) {
  return std::string_view("\";,) \t").find(byte) != std::string_view::npos;
}

bool endsWholeAt(const std::string& field, std::size_t end, PathEnd kind) {
  return end == field.size() || isEndEdge(field[end]) ||
         (kind == PathEnd::edgeOrSeparator && platform::isPathSeparator(field[end]));
}

void checkReplace(const std::string& field, const std::string& search,
                  const std::string& replacement, PathEnd kind, bool every) {
  std::string expected;
  bool replaces = false;
  bool done = false;
  for (std::size_t at = 0; at < field.size();) {
    const bool occurs = !done && !search.empty() && field.compare(at, search.size(), search) == 0;
    const bool whole = occurs && (expected.empty() || isStartEdge(expected.back())) &&
                       endsWholeAt(field, at + search.size(), kind);
    if (!whole) {
      expected += field[at++];
      continue;
    }
    done = !every;
    const bool standing = replacement.size() >= search.size() &&
                          field.compare(at, replacement.size(), replacement) == 0 &&
                          endsWholeAt(field, at + replacement.size(), kind);
    if (standing) {
      expected += replacement;
      at += replacement.size();
    } else {
      expected += replacement;
      at += search.size();
      replaces = true;
    }
  }
  const PathRule rule = pathRule(search, replacement, kind);
  auto replace = [&](Text& text, std::size_t from) {
    return replaceWholePaths(text, rule, every ? Occurrences::every : Occurrences::first, from);
  };
  Text result = field;
  check(replace(result, 0) == replaces, "the call told another outcome");
  check(result == expected, "the call gave another field");
  // The same field after bytes that are no part of it: they are kept and never looked at.
  const std::string before = "x" + search + "y";
  Text after = before + field;
  check(replace(after, before.size()) == replaces && after == before + expected,
        "the call from an offset gave another field");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t searchSize = data[0] & 15;
  const std::size_t replacementSize = data[1] & 15;
  const unsigned form = (data[0] >> 4) & 3;    // how the search is taken
  const unsigned extend = (data[1] >> 4) & 3;  // how the replacement is formed
  const bool every = (data[0] & 0x40) == 0;
  const PathEnd kind = (data[1] & 0x40) == 0 ? PathEnd::edge : PathEnd::edgeOrSeparator;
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
  checkReplace(line, search, replacement, kind, every);
  return 0;
}
