// Single-occurrence replacement. It prints nothing: the caller echoes a changed line.
#pragma once

#include <cstddef>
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

// What is known of where a prefix stands in a line: the prefix that begins several search texts
// (a directory that begins most paths sought), so that the searches for those texts look only
// where it stands. Each place is searched for when first needed, and again after the line
// changed; while one record is in use for a line, every change of the line goes through
// replaceWholeOnceAfter with it.
struct PrefixPlaces {
  // Not yet searched for in the line as it stands.
  static constexpr std::size_t kUnsought = std::string_view::npos - 1;

  std::string_view prefix;
  std::size_t first = kUnsought;  // where the prefix first stands; npos when nowhere
  std::size_t next = kUnsought;   // where it stands next, after `first`; npos when nowhere
  // A text that replaces the prefix itself and holds it at its start only (see
  // holdsPrefixOnlyAtStart), or empty: where it replaces the one place the prefix stands, the
  // prefix then stands there alone, and the places stay known.
  std::string_view leadingReplacement = {};
};

// True when `text` begins with `prefix` (not empty) and no later byte of `text` begins a stretch
// that matches `prefix` as far as `text` goes: then, put in place of the only occurrence of
// `prefix` in a line, it leaves `prefix` standing at its start and nowhere else in the line.
bool holdsPrefixOnlyAtStart(std::string_view text, std::string_view prefix);

// True when `search` begins with `prefix` and `prefix` is not empty: then every occurrence of
// `search` is one of `prefix`, and replaceWholeOnceAfter may look for it only there.
bool beginsWithPrefix(std::string_view search, std::string_view prefix);

// Gives what replaceWholeOnce(line, search, replacement) gives. With `afterPrefix`, which the
// caller sets only when beginsWithPrefix(search, places.prefix), the line is searched only from
// where the prefix stands: not at all when the line does not hold it, and only the first place
// when the line holds it once. A change of the line leaves `places` to be searched again, but
// for the prefix replaced by `places.leadingReplacement` where it alone stood.
bool replaceWholeOnceAfter(Text& line, std::string_view search, std::string_view replacement,
                           PrefixPlaces& places, bool afterPrefix);
