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

// True when the characters that start at `pos` of `line` and at the start of `text` may be the
// same: a quick look that rules out most places, as two characters below 0x80 are the same only
// when they are the same letter in either case or both path separators.
bool mayStartWith(std::string_view line, std::size_t pos, std::string_view text) {
  const auto left = static_cast<unsigned char>(line[pos]);
  const auto right = static_cast<unsigned char>(text[0]);
  if (left >= 0x80 || right >= 0x80 || left == right) return true;
  if (platform::isPathSeparator(line[pos]) && platform::isPathSeparator(text[0])) return true;
  return (left | 0x20) == (right | 0x20) && (left | 0x20) >= 'a' && (left | 0x20) <= 'z';
}

// Where `text` ends in `line` when it stands at `pos`, compared character by character, followed
// by the line's end, a path separator or an end edge; npos when it does not stand so.
std::size_t wholeTextEnd(std::string_view line, std::size_t pos, std::string_view text) {
  if (text.empty() || !mayStartWith(line, pos, text)) return std::string_view::npos;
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
  // The end of the stretches of the new directory met so far.
  std::size_t newUntil = 0;
  for (std::size_t pos = 0; pos < line.size(); pos = characterEnd(line, pos)) {
    if (const std::size_t end = wholeTextEnd(line, pos, newDirectory);
        end != std::string_view::npos && end > newUntil) {
      newUntil = end;
    }
    const std::size_t end = wholeTextEnd(line, pos, directory);
    if (end != std::string_view::npos && end > newUntil) return true;
  }
  return false;
}
