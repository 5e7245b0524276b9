// Paths as they stand in a field of the IDE's files: alone, in a list, or inside an option
// string. A path stands whole where the bytes around it cannot continue it: it begins at the
// field's start or after a byte that opens an item of a field, and is followed by the field's end
// or a byte that closes one. A start edge is a double quote, "=", ";", ",", "(", a blank or a tab
// (a path separator is none: what follows it is the rest of a longer path); an end edge is a
// double quote, ";", ",", ")", a blank or a tab. Every such byte is below 0x40, where no byte of
// a double-byte character lies but its first, so the bytes are looked at one by one.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "text/text.h"

// What may follow a whole occurrence besides the field's end and an end edge: a directory also
// stands whole before a path separator, as the start of the paths inside it.
enum class PathEnd { edge, edgeOrSeparator };

// One replacement of whole paths: the occurrences of `text` that stand whole as `end` says, by
// `replacement`. Its searcher is made once for all the fields the rule is applied to: it skips
// most bytes of a field, and no path, however much it repeats itself, makes it look at a byte
// many times. The rule views its texts, which must outlive it.
struct PathRule {
  std::string_view text;
  std::string_view replacement;
  PathEnd end;
  std::boyer_moore_searcher<const char*> searcher;
};

// The rule that replaces `text` by `replacement`.
PathRule pathRule(std::string_view text, std::string_view replacement, PathEnd end);

// Which whole occurrences a replacement takes.
enum class Occurrences { every, first };

// Replaces the whole occurrences of the rule's text in the field, the bytes of `text` from `from`
// on, left to right, every one or the first alone, and returns true when it replaced one. An
// occurrence where the replacement already stands whole and is at least as long is left alone,
// though it counts as the first. The search goes on after each replacement, so replaced text is
// never searched again, and whether an occurrence begins whole is judged by the field as replaced
// so far. An empty text never matches.
bool replaceWholePaths(Text& text, const PathRule& rule, Occurrences which, std::size_t from = 0);

// Finds, at or after `from`, the next path in `field` that lies in `directory` (not empty): the
// directory's text at the field's start or after a start edge, followed by a path separator,
// with what follows up to the next end edge or the field's end (a separator does not end it).
// Returns false when there is none; otherwise sets `path` and moves `from` past it.
bool nextPathIn(std::string_view field, std::string_view directory, std::size_t& from,
                std::string_view& path);

// A directory that lines are searched for, with the new directory whose text names nothing, and
// how their texts compare, found once for all the lines.
struct DirectorySearch {
  std::string_view directory;
  std::string_view newDirectory;
  // Names compare byte for byte, one byte separates paths and both texts are of one-byte
  // characters: a directory stands wherever its bytes do at a character's start.
  bool byBytes = false;
};

// The search for `directory` with `newDirectory` beside it.
DirectorySearch directorySearch(std::string_view directory, std::string_view newDirectory);

// True when `line` names the search's directory (not empty): holds its text, wherever it
// starts, followed by the line's end, a path separator or an end edge. The texts are compared
// character by character in the system's code page as file names compare (letter case ignored
// on Windows), any two path separators alike. An occurrence that lies inside an occurrence of
// the new directory standing the same way is the new directory's text, and names nothing.
bool namesDirectory(std::string_view line, const DirectorySearch& search);
