// Single-occurrence replacement. It prints nothing: the caller echoes a changed line.
#pragma once

#include <string_view>

#include "text/text.h"

// Replaces the first occurrence of `search` in `line` by `replacement` and returns true. The line
// is left alone, and false returned, when `search` does not occur, or when `replacement` first
// occurs at the same position and is at least as long (it already stands there). The whole rest
// of the line after the match is kept.
bool replaceOnce(Text& line, std::string_view search, std::string_view replacement);

// True for a byte that may stand next to a whole path in a line of the IDE's files: a path
// separator, a double quote, a blank, a tab or a comma.
bool isWholePathEdge(char byte);

// As replaceOnce, but an occurrence of `search` counts only where it stands whole: the byte
// before it and the byte after it are each the edge of the line, a path separator, a double
// quote, a blank or a comma. An empty `search` never matches.
bool replaceWholeOnce(Text& line, std::string_view search, std::string_view replacement);
