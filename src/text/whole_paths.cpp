#include "text/whole_paths.h"

#include "platform/platform.h"

namespace {

// True when the byte at `end` of `field` ends a whole occurrence.
bool endsWhole(std::string_view field, std::size_t end, PathEnd kind) {
  if (end == field.size()) return true;
  const char byte = field[end];
  return isPathEndEdge(byte) ||
         (kind == PathEnd::edgeOrSeparator && platform::isPathSeparator(byte));
}

// Replaces the whole occurrences of `search` (not empty) from the first on, all of them or the
// first alone. The field is rebuilt once, whatever the number of replacements.
bool replaceWholePaths(Text& field, std::string_view search, std::string_view replacement,
                       PathEnd end, bool every) {
  if (search.empty()) return false;
  const std::string_view line = field;
  Text rebuilt;
  bool replaced = false;
  std::size_t copied = 0;  // the bytes of `line` before this are in `rebuilt`, as replaced
  for (std::size_t pos = findBytes(line, search); pos != std::string_view::npos;) {
    // The byte before the occurrence, in the field as replaced so far.
    bool startsWhole = true;
    if (pos > copied) {
      startsWhole = isPathStartEdge(line[pos - 1]);
    } else if (!rebuilt.empty()) {
      startsWhole = isPathStartEdge(rebuilt.back());
    }
    std::size_t next = pos + 1;
    if (startsWhole && endsWhole(line, pos + search.size(), end)) {
      const bool standing = replacement.size() >= search.size() &&
                            line.substr(pos, replacement.size()) == replacement &&
                            endsWhole(line, pos + replacement.size(), end);
      if (standing) {
        // The replacement stands there already: it is passed over as replaced text is.
        next = pos + replacement.size();
      } else {
        if (!replaced) rebuilt.reserve(line.size() + replacement.size());
        rebuilt.append(line.substr(copied, pos - copied));
        rebuilt.append(replacement);
        copied = pos + search.size();
        next = copied;
        replaced = true;
      }
      if (!every) break;
    }
    if (next > line.size()) break;
    pos = findBytes(line, search, next);
  }
  if (!replaced) return false;
  rebuilt.append(line.substr(copied));
  field.swap(rebuilt);
  return true;
}

// The end of the character that starts at `pos`: a byte below 0x80 is a character of its own in
// every code page; only others may lead two.
std::size_t characterEnd(std::string_view text, std::size_t pos) {
  return static_cast<unsigned char>(text[pos]) < 0x80 ? pos + 1
                                                      : platform::nextCharacter(text, pos);
}

// True when the characters `left` and `right` are the same as file names compare them; any two
// path separators are.
bool sameCharacter(std::string_view left, std::string_view right) {
  if (left == right) return true;
  if (left.size() == 1 && right.size() == 1 && platform::isPathSeparator(left[0]) &&
      platform::isPathSeparator(right[0])) {
    return true;
  }
  return platform::namesEqualAsFileNames(left, right);
}

// True for an ASCII letter.
bool isAsciiLetter(unsigned char byte) { return (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z'; }

// True when the characters of one byte below 0x80, `left` and `right`, may be the same: the
// same byte, two path separators, or the same letter in either case, which the comparison of
// file names then decides. Two other characters of the ASCII range are never one.
bool mayBeSameAscii(unsigned char left, unsigned char right) {
  if (left == right) return true;
  if (platform::isPathSeparator(static_cast<char>(left)) &&
      platform::isPathSeparator(static_cast<char>(right))) {
    return true;
  }
  return isAsciiLetter(left) && (left | 0x20) == (right | 0x20);
}

// Where `text` (not empty) ends in `line` when it stands at `pos`, a character's start, compared
// character by character, followed by the line's end, a path separator or an end edge; npos
// when it does not stand so.
std::size_t wholeTextEnd(std::string_view line, std::size_t pos, std::string_view text) {
  std::size_t at = pos;
  for (std::size_t from = 0; from < text.size();) {
    if (at >= line.size()) return std::string_view::npos;
    const auto left = static_cast<unsigned char>(line[at]);
    const auto right = static_cast<unsigned char>(text[from]);
    // A byte below 0x80 at a character's start is a character of its own in every code page.
    if (left < 0x80 && right < 0x80) {
      if (!mayBeSameAscii(left, right)) return std::string_view::npos;
      if (left != right && !platform::isPathSeparator(line[at]) &&
          !platform::namesEqualAsFileNames(line.substr(at, 1), text.substr(from, 1))) {
        return std::string_view::npos;
      }
      ++at;
      ++from;
      continue;
    }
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
bool mayBegin(unsigned char byte, std::string_view text) {
  const auto first = static_cast<unsigned char>(text[0]);
  return byte >= 0x80 || first >= 0x80 || mayBeSameAscii(byte, first);
}

// True when every byte of `text` is below 0x80.
bool isAscii(std::string_view text) {
  for (const char byte : text) {
    if (static_cast<unsigned char>(byte) >= 0x80) return false;
  }
  return true;
}

// `text` with its ASCII letters in lower case and its path separators as "/", into `folded`:
// every place where a text of one-byte characters stands compared as namesDirectory compares
// is a place where its folded bytes stand in it. Returns true when every byte is below 0x80.
bool foldInto(std::string_view text, Text& folded) {
  folded.assign(text);
  const char separator = platform::kPathSeparator;
  unsigned char high = 0;
  // Selects rather than branches, which the compiler can make a loop over many bytes at once.
  for (char& byte : folded) {
    high = static_cast<unsigned char>(high | static_cast<unsigned char>(byte));
    byte = byte == separator ? '/' : byte;
    byte = static_cast<unsigned char>(byte - 'A') < 26 ? static_cast<char>(byte | 0x20) : byte;
  }
  return high < 0x80;
}

// True when `pos` is the start of a character of `line`.
bool startsCharacter(std::string_view line, std::size_t pos) {
  std::size_t at = 0;
  while (at < pos) at = characterEnd(line, at);
  return at == pos;
}

// namesDirectory for directories of one-byte characters: two ASCII characters are the same
// only when their folded bytes are, and a character of more bytes is no ASCII one, so the
// places are found by a search of the folded line and then compared character by character.
bool namesAsciiDirectory(std::string_view line, std::string_view directory,
                         std::string_view newDirectory) {
  // Where names compare byte for byte and one byte separates paths, the places are those of
  // the bytes themselves; elsewhere the folded texts are searched, kept from call to call (the
  // review folds every line it reads).
  const bool exact = !platform::namesEqualAsFileNames("a", "A") && !platform::isPathSeparator('\\');
  thread_local Text foldedLine;
  thread_local Text foldedDirectory;
  thread_local Text foldedNew;
  std::string_view searched = line;
  std::string_view sought = directory;
  std::string_view soughtNew = newDirectory;
  // Whether the line holds only one-byte characters, found out when first needed.
  enum class Bytes { unknown, ascii, mixed } bytes = Bytes::unknown;
  if (!exact) {
    bytes = foldInto(line, foldedLine) ? Bytes::ascii : Bytes::mixed;
    (void)foldInto(directory, foldedDirectory);
    (void)foldInto(newDirectory, foldedNew);
    searched = foldedLine;
    sought = foldedDirectory;
    soughtNew = foldedNew;
  }
  // A text of one-byte characters stands in as many bytes of the line, so the byte after it is
  // looked at before its characters.
  auto standsAt = [&](std::size_t pos, std::string_view text) {
    if (!endsWhole(line, pos + text.size(), PathEnd::edgeOrSeparator)) {
      return std::string_view::npos;
    }
    if (bytes == Bytes::unknown) bytes = isAscii(line) ? Bytes::ascii : Bytes::mixed;
    if (bytes == Bytes::mixed && !startsCharacter(line, pos)) return std::string_view::npos;
    return wholeTextEnd(line, pos, text);
  };
  std::size_t pos = findBytes(searched, sought);
  if (pos == std::string_view::npos) return false;
  std::size_t newPos =
      newDirectory.empty() ? std::string_view::npos : findBytes(searched, soughtNew);
  std::size_t newUntil = 0;
  for (; pos != std::string_view::npos; pos = findBytes(searched, sought, pos + 1)) {
    // The stretches of the new directory that start at or before this place.
    for (; newPos != std::string_view::npos && newPos <= pos;
         newPos = findBytes(searched, soughtNew, newPos + 1)) {
      const std::size_t end = standsAt(newPos, newDirectory);
      if (end != std::string_view::npos && end > newUntil) newUntil = end;
    }
    const std::size_t end = standsAt(pos, directory);
    if (end != std::string_view::npos && end > newUntil) return true;
  }
  return false;
}

}  // namespace

bool isPathStartEdge(char byte) {
  return byte == '"' || byte == '=' || byte == ';' || byte == ',' || byte == '(' || byte == ' ' ||
         byte == '\t';
}

bool isPathEndEdge(char byte) {
  return byte == '"' || byte == ';' || byte == ',' || byte == ')' || byte == ' ' || byte == '\t';
}

bool replaceEveryWholePath(Text& field, std::string_view search, std::string_view replacement,
                           PathEnd end) {
  return replaceWholePaths(field, search, replacement, end, true);
}

bool replaceFirstWholePath(Text& field, std::string_view search, std::string_view replacement,
                           PathEnd end) {
  return replaceWholePaths(field, search, replacement, end, false);
}

bool nextPathIn(std::string_view field, std::string_view directory, std::size_t& from,
                std::string_view& path) {
  if (directory.empty()) return false;
  for (std::size_t pos = findBytes(field, directory, from); pos != std::string_view::npos;
       pos = findBytes(field, directory, pos + 1)) {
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

bool namesDirectory(std::string_view line, std::string_view directory,
                    std::string_view newDirectory) {
  if (directory.empty()) return false;
  if (isAscii(directory) && isAscii(newDirectory)) {
    return namesAsciiDirectory(line, directory, newDirectory);
  }
  // The end of the stretches of the new directory met so far.
  std::size_t newUntil = 0;
  for (std::size_t pos = 0; pos < line.size(); pos = characterEnd(line, pos)) {
    const auto byte = static_cast<unsigned char>(line[pos]);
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
