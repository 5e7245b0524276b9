// Single-occurrence replacement with an echo of each changed line on the console.
#pragma once

#include <string_view>

#include "text/text.h"

// Replaces the first occurrence of `search` in `line` by `replacement` and prints the new line
// followed by CR LF in one write. The line is left alone, and nothing is printed, when `search`
// does not occur, or when `replacement` first occurs at the same position and is at least as
// long (it already stands there). The whole rest of the line after the match is kept.
void replaceOnce(Text& line, std::string_view search, std::string_view replacement);

// As replaceOnce, but an occurrence of `search` counts only where it stands whole: the byte
// before it and the byte after it are each the edge of the line, a path separator, a double
// quote, a blank or a comma. An empty `search` never matches.
void replaceWholeOnce(Text& line, std::string_view search, std::string_view replacement);
