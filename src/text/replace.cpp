#include "text/replace.h"

#include <cstddef>

#include "console/console.h"
#include "platform/platform.h"

namespace {

// True when `line` continues at `pos` with `replacement`.
bool standsAt(std::string_view line, std::size_t pos, std::string_view replacement) {
  return line.substr(pos, replacement.size()) == replacement;
}

// Puts `replacement` over the `searchSize` bytes at `pos` and echoes the new line with CR LF in
// one write; the CR LF is added to the line only for the write.
void replaceAndEcho(Text& line, std::size_t pos, std::size_t searchSize,
                    std::string_view replacement) {
  line.replace(pos, searchSize, replacement);
  line.append("\r\n");
  printText(line);
  line.resize(line.size() - 2);
}

// True for the bytes that may stand next to a whole occurrence.
bool isBoundary(char byte) {
  return platform::isPathSeparator(byte) || byte == '"' || byte == ' ' || byte == '\t' ||
         byte == ',';
}

}  // namespace

void replaceOnce(Text& line, std::string_view search, std::string_view replacement) {
  // An empty search is found at the start of every line, the empty line included.
  const std::size_t pos = findBytes(line, search);
  if (pos == Text::npos) return;
  // A replacement at least as long as the search that stands at its place begins with the
  // search, so it cannot occur earlier: it is the replacement's first occurrence, and the line
  // holds it already.
  if (replacement.size() >= search.size() && standsAt(line, pos, replacement)) return;
  replaceAndEcho(line, pos, search.size(), replacement);
}

void replaceWholeOnce(Text& line, std::string_view search, std::string_view replacement) {
  if (search.empty()) return;
  const std::string_view view = line;
  for (std::size_t pos = findBytes(view, search); pos != std::string_view::npos;
       pos = findBytes(view, search, pos + 1)) {
    const std::size_t end = pos + search.size();
    const bool wholeBefore = pos == 0 || isBoundary(view[pos - 1]);
    const bool wholeAfter = end == view.size() || isBoundary(view[end]);
    if (!wholeBefore || !wholeAfter) continue;
    if (replacement.size() >= search.size() && standsAt(view, pos, replacement)) return;
    replaceAndEcho(line, pos, search.size(), replacement);
    return;
  }
}
