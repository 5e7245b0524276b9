/*
 * Tries the occurrences of the search text from left to right and edits the line in place at the
 * first that has an edge on both sides.
 */
#include "text/replace.h"

#include "platform/platform.h"

bool isWholePathEdge(char byte) {
  return platform::isPathSeparator(byte) || byte == '"' || byte == ' ' || byte == '\t' ||
         byte == ',';
}

bool replaceWholeOnce(Text& text, std::string_view search, std::string_view replacement,
                      std::size_t from) {
  if (search.empty()) return false;
  // `from` may equal the text's size but not exceed it, or substr throws; byte `from` counts as a
  // line start whatever precedes it.
  const std::string_view view = std::string_view(text).substr(from);
  auto endsWhole = [&](std::size_t end) {
    return end == view.size() || isWholePathEdge(view[end]);
  };
  // Advancing by one byte keeps overlapping candidates: for "a a" in "xa a a", 1 fails and 3
  // matches.
  for (std::size_t pos = view.find(search); pos != std::string_view::npos;
       pos = view.find(search, pos + 1)) {
    const bool wholeBefore = pos == 0 || isWholePathEdge(view[pos - 1]);
    if (!wholeBefore || !endsWhole(pos + search.size())) continue;
    // The replacement stands there only when it stands whole too: "W/ws2x" does not hold the
    // new directory "W/ws2" that replaces "W".
    if (replacement.size() >= search.size() && view.substr(pos).starts_with(replacement) &&
        endsWhole(pos + replacement.size())) {
      // Returning here, not continuing, leaves later whole occurrences untouched too.
      return false;
    }
    // `pos` counts from `from`, hence the sum; `view` must not be read after this edit.
    text.replace(from + pos, search.size(), replacement);
    return true;
  }
  return false;
}
