#include "text/replace.h"

#include <cstddef>

#include "platform/platform.h"

namespace {

// True when `line` continues at `pos` with `replacement`.
bool standsAt(std::string_view line, std::size_t pos, std::string_view replacement) {
  return line.substr(pos, replacement.size()) == replacement;
}

// The line with `length` bytes at `pos` replaced by `replacement`, in a buffer of exactly the
// size it needs, so that a long line that outgrows its buffer is not held at twice its size.
[[gnu::noinline]] void rebuildReplaced(Text& line, std::size_t pos, std::size_t length,
                                       std::string_view replacement) {
  Text replaced;
  replaced.reserve(line.size() - length + replacement.size());
  replaced.append(line, 0, pos);
  replaced.append(replacement);
  replaced.append(line, pos + length);
  line.swap(replaced);
}

// Replaces `length` bytes at `pos` with `replacement`, in place when the line's buffer holds the
// result.
void replaceAt(Text& line, std::size_t pos, std::size_t length, std::string_view replacement) {
  if (line.size() - length + replacement.size() > line.capacity()) {
    rebuildReplaced(line, pos, length, replacement);
  } else {
    line.replace(pos, length, replacement);
  }
}

}  // namespace

bool isWholePathEdge(char byte) {
  return platform::isPathSeparator(byte) || byte == '"' || byte == ' ' || byte == '\t' ||
         byte == ',';
}

bool replaceOnce(Text& line, std::string_view search, std::string_view replacement) {
  // An empty search is found at the start of every line, the empty line included.
  const std::size_t pos = findBytes(line, search);
  if (pos == Text::npos) return false;
  // A replacement at least as long as the search that stands at its place begins with the
  // search, so it cannot occur earlier: it is the replacement's first occurrence, and the line
  // holds it already.
  if (replacement.size() >= search.size() && standsAt(line, pos, replacement)) return false;
  replaceAt(line, pos, search.size(), replacement);
  return true;
}

bool replaceWholeOnce(Text& line, std::string_view search, std::string_view replacement) {
  if (search.empty()) return false;
  const std::string_view view = line;
  auto endsWhole = [&](std::size_t end) {
    return end == view.size() || isWholePathEdge(view[end]);
  };
  for (std::size_t pos = findBytes(view, search); pos != std::string_view::npos;
       pos = findBytes(view, search, pos + 1)) {
    const bool wholeBefore = pos == 0 || isWholePathEdge(view[pos - 1]);
    if (!wholeBefore || !endsWhole(pos + search.size())) continue;
    // The replacement stands there only when it stands whole too: "W/ws2x" does not hold the
    // new directory "W/ws2" that replaces "W".
    if (replacement.size() >= search.size() && standsAt(view, pos, replacement) &&
        endsWhole(pos + replacement.size())) {
      return false;
    }
    replaceAt(line, pos, search.size(), replacement);
    return true;
  }
  return false;
}
