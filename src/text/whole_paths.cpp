#include "text/whole_paths.h"

#include <algorithm>

#include "platform/platform.h"

namespace {

// True for a byte after which a path may begin: a start edge.
bool isPathStartEdge(char byte) {
  return byte == '"' || byte == '=' || byte == ';' || byte == ',' || byte == '(' || byte == ' ' ||
         byte == '\t';
}

// True for a byte before which a path may end: an end edge.
bool isPathEndEdge(char byte) {
  return byte == '"' || byte == ';' || byte == ',' || byte == ')' || byte == ' ' || byte == '\t';
}

// True when the byte at `end` of `field` ends a whole occurrence.
bool endsWhole(std::string_view field, std::size_t end, PathEnd kind) {
  if (end == field.size()) return true;
  const char byte = field[end];
  return isPathEndEdge(byte) ||
         (kind == PathEnd::edgeOrSeparator && platform::isPathSeparator(byte));
}

// The first occurrence of the rule's text in `text` at or after `from`; npos when there is none.
std::size_t findPath(const PathRule& rule, std::string_view text, std::size_t from) {
  if (from > text.size()) return Text::npos;
  const char* end = text.data() + text.size();
  const char* found = rule.searcher(text.data() + from, end).first;
  return found == end ? Text::npos : static_cast<std::size_t>(found - text.data());
}

// The end of the character that starts at `pos`: a byte below 0x80 is a character of its own in
// every code page; only others may lead two.
std::size_t characterEnd(std::string_view text, std::size_t pos) {
  return static_cast<unsigned char>(text[pos]) < 0x80 ? pos + 1
                                                      : platform::nextCharacter(text, pos);
}

// True when every byte of `text` is below 0x80.
bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

// True when the characters of one byte below 0x80, `left` and `right`, may be the same: the
// same byte, two path separators, or the same letter in either case, which the comparison of
// file names then decides. Two other characters of the ASCII range are never one.
bool mayBeSameAscii(char left, char right) {
  if (platform::isPathSeparator(left) && platform::isPathSeparator(right)) return true;
  return upperCaseLetter(left) == upperCaseLetter(right);
}

// True when the characters `left` and `right` are the same as file names compare them; any two
// path separators are.
bool sameCharacter(std::string_view left, std::string_view right) {
  if (left == right) return true;
  if (left.size() == 1 && right.size() == 1 && isAscii(left) && isAscii(right)) {
    if (!mayBeSameAscii(left[0], right[0])) return false;
    if (platform::isPathSeparator(left[0]) && platform::isPathSeparator(right[0])) return true;
  }
  return platform::namesEqualAsFileNames(left, right);
}

// Where `text` (not empty) ends in `line` when it stands at `pos`, a character's start, compared
// character by character, followed by the line's end, a path separator or an end edge; npos
// when it does not stand so.
std::size_t wholeTextEnd(std::string_view line, std::size_t pos, std::string_view text) {
  std::size_t at = pos;
  for (std::size_t from = 0; from < text.size();) {
    if (at >= line.size()) return std::string_view::npos;
    const std::size_t atEnd = characterEnd(line, at);
    const std::size_t fromEnd = characterEnd(text, from);
    if (!sameCharacter(line.substr(at, atEnd - at), text.substr(from, fromEnd - from))) {
      return std::string_view::npos;
    }
    at = atEnd;
    from = fromEnd;
  }
  if (!endsWhole(line, at, PathEnd::edgeOrSeparator)) return std::string_view::npos;
  return at;
}

// True when a character that starts with `byte` may begin `text` (not empty): a quick look that
// rules out most places of a line.
bool mayBegin(char byte, std::string_view text) {
  return !isAscii({&byte, 1}) || !isAscii(text.substr(0, 1)) || mayBeSameAscii(byte, text[0]);
}

// True when `pos` is the start of a character of `line`.
bool startsCharacter(std::string_view line, std::size_t pos) {
  std::size_t at = 0;
  while (at < pos) at = characterEnd(line, at);
  return at == pos;
}

// namesDirectory where names compare byte for byte, one byte separates paths and both
// directories are of one-byte characters: a directory stands where its bytes do at a
// character's start, so the places are found by a search of the line.
bool namesDirectoryByBytes(std::string_view line, std::string_view directory,
                           std::string_view newDirectory) {
  // Whether the line holds only one-byte characters, found out when first needed.
  enum class Bytes { unknown, ascii, mixed } bytes = Bytes::unknown;
  auto standsAt = [&](std::size_t pos, std::string_view text) {
    if (!endsWhole(line, pos + text.size(), PathEnd::edgeOrSeparator)) return false;
    if (bytes == Bytes::unknown) bytes = isAscii(line) ? Bytes::ascii : Bytes::mixed;
    return bytes == Bytes::ascii || startsCharacter(line, pos);
  };
  // The new directory's stretches are looked for only where the old directory stands whole, as
  // it seldom does in a new file.
  std::size_t newFrom = 0;  // where the search for the next stretch begins
  std::size_t newUntil = 0;
  for (std::size_t pos = line.find(directory); pos != std::string_view::npos;
       pos = line.find(directory, pos + 1)) {
    if (!standsAt(pos, directory)) continue;
    // The stretches of the new directory that start at or before this place.
    while (!newDirectory.empty()) {
      const std::size_t at = line.find(newDirectory, newFrom);
      if (at == std::string_view::npos || at > pos) break;
      newFrom = at + 1;
      if (standsAt(at, newDirectory)) newUntil = std::max(newUntil, at + newDirectory.size());
    }
    if (pos + directory.size() > newUntil) return true;
  }
  return false;
}

}  // namespace

PathRule pathRule(std::string_view text, std::string_view replacement, PathEnd end) {
  return {text, replacement, end,
          std::boyer_moore_searcher(text.data(), text.data() + text.size())};
}

// Each occurrence is replaced in place, so the bytes before an occurrence are the field as
// replaced so far; a field that ends the text moves only its own tail.
bool replaceWholePaths(Text& text, const PathRule& rule, Occurrences which, std::size_t from) {
  const std::string_view search = rule.text;
  const std::string_view replacement = rule.replacement;
  if (search.empty()) return false;
  // Whether the bytes of the field from `at` on, `size` of them, stand whole where they end.
  auto endsWholeAt = [&](std::size_t at, std::size_t size) {
    return endsWhole(std::string_view(text).substr(from), at - from + size, rule.end);
  };
  bool replaced = false;
  for (std::size_t pos = findPath(rule, text, from); pos != Text::npos;) {
    std::size_t next = pos + 1;
    const bool startsWhole = pos == from || isPathStartEdge(text[pos - 1]);
    if (startsWhole && endsWholeAt(pos, search.size())) {
      const bool standing = replacement.size() >= search.size() &&
                            text.compare(pos, replacement.size(), replacement) == 0 &&
                            endsWholeAt(pos, replacement.size());
      // Where the replacement stands already it is passed over, as replaced text is.
      if (!standing) {
        text.replace(pos, search.size(), replacement);
        replaced = true;
      }
      next = pos + replacement.size();
      if (which == Occurrences::first) break;
    }
    pos = findPath(rule, text, next);
  }
  return replaced;
}

bool nextPathIn(std::string_view field, std::string_view directory, std::size_t& from,
                std::string_view& path) {
  if (directory.empty()) return false;
  for (std::size_t pos = field.find(directory, from); pos != std::string_view::npos;
       pos = field.find(directory, pos + 1)) {
    const std::size_t rest = pos + directory.size();
    if ((pos > 0 && !isPathStartEdge(field[pos - 1])) || rest >= field.size() ||
        !platform::isPathSeparator(field[rest])) {
      continue;
    }
    std::size_t end = rest + 1;
    while (end < field.size() && !isPathEndEdge(field[end])) ++end;
    path = field.substr(pos, end - pos);
    from = end;
    return true;
  }
  return false;
}

DirectorySearch directorySearch(std::string_view directory, std::string_view newDirectory) {
  const bool byBytes = !platform::namesEqualAsFileNames("a", "A") &&
                       !platform::isPathSeparator('\\') && isAscii(directory) &&
                       isAscii(newDirectory);
  return {directory, newDirectory, byBytes};
}

bool namesDirectory(std::string_view line, const DirectorySearch& search) {
  const std::string_view directory = search.directory;
  const std::string_view newDirectory = search.newDirectory;
  if (directory.empty()) return false;
  if (search.byBytes) return namesDirectoryByBytes(line, directory, newDirectory);
  // The end of the stretches of the new directory met so far.
  std::size_t newUntil = 0;
  for (std::size_t pos = 0; pos < line.size(); pos = characterEnd(line, pos)) {
    const char byte = line[pos];
    if (!newDirectory.empty() && mayBegin(byte, newDirectory)) {
      const std::size_t end = wholeTextEnd(line, pos, newDirectory);
      if (end != std::string_view::npos && end > newUntil) newUntil = end;
    }
    if (mayBegin(byte, directory)) {
      const std::size_t end = wholeTextEnd(line, pos, directory);
      if (end != std::string_view::npos && end > newUntil) return true;
    }
  }
  return false;
}
