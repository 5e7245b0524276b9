// Single-occurrence replacement of whole paths. It prints nothing: the caller echoes a changed
// line.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/text.h"

// True for a byte that may stand next to a whole path in a line of the IDE's files: a path
// separator, a double quote, a blank, a tab or a comma.
bool isWholePathEdge(char byte);

// Replaces the first occurrence of `search` in the line that stands whole (the byte before it and
// the byte after it are each the edge of the line or isWholePathEdge) by `replacement`, and
// returns true. The line is left alone, and false returned, when there is none, when `search` is
// empty, or when `replacement` stands whole at that place already and is at least as long. The
// whole rest of the line after the match is kept. The line is the bytes of `text` from `from` on.
bool replaceWholeOnce(Text& text, std::string_view search, std::string_view replacement,
                      std::size_t from = 0);
