#include "text/replace.h"

#include <cstddef>
#include <cstring>

#include "platform/platform.h"
#include "text/noinline.h"

namespace {

// True when `search` stands in `line` at `pos`, where its first `known` bytes are known to
// stand. Its last byte is looked at first: most texts that share a prefix differ there.
bool standsAfterKnown(std::string_view line, std::size_t pos, std::string_view search,
                      std::size_t known) {
  const std::size_t size = search.size();
  if (size > line.size() - pos) return false;
  if (size == known) return true;
  if (line[pos + size - 1] != search[size - 1]) return false;
  return std::memcmp(line.data() + pos + known, search.data() + known, size - known - 1) == 0;
}

// True when `line` continues at `pos` with `replacement`. A replacement that begins with the
// text it replaces mostly differs from the line at its last byte, which is looked at first.
bool standsAt(std::string_view line, std::size_t pos, std::string_view replacement) {
  return standsAfterKnown(line, pos, replacement, 0);
}

// The line with `length` bytes at `pos` replaced by `replacement`, in a buffer of exactly the
// size it needs, so that a long line that outgrows its buffer is not held at twice its size.
PROJDUP_NOINLINE void rebuildReplaced(Text& line, std::size_t pos, std::size_t length,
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

namespace {

// As replaceWholeOnce, from `pos` on: the first occurrence of `search` (not empty) that may be
// whole, or npos when there is none; the caller has found it.
bool replaceWholeFrom(Text& line, std::string_view search, std::string_view replacement,
                      std::size_t pos) {
  const std::string_view view = line;
  auto endsWhole = [&](std::size_t end) {
    return end == view.size() || isWholePathEdge(view[end]);
  };
  for (; pos != std::string_view::npos; pos = findBytes(view, search, pos + 1)) {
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

}  // namespace

bool replaceWholeOnce(Text& line, std::string_view search, std::string_view replacement) {
  if (search.empty()) return false;
  return replaceWholeFrom(line, search, replacement, findBytes(line, search));
}

bool holdsPrefixOnlyAtStart(std::string_view text, std::string_view prefix) {
  if (prefix.empty() || !text.starts_with(prefix)) return false;
  for (std::size_t start = 1; start < text.size(); ++start) {
    const std::string_view rest = text.substr(start);
    if (rest.substr(0, prefix.size()) == prefix.substr(0, rest.size())) return false;
  }
  return true;
}

bool beginsWithPrefix(std::string_view search, std::string_view prefix) {
  return !prefix.empty() && search.starts_with(prefix);
}

bool replaceWholeOnceAfter(Text& line, std::string_view search, std::string_view replacement,
                           PrefixPlaces& places, bool afterPrefix) {
  if (search.empty()) return false;
  std::size_t pos = 0;
  if (afterPrefix) {
    // Every occurrence of the search text is one of the prefix: the first one, or a later one.
    if (places.first == PrefixPlaces::kUnsought) {
      places.first = findBytes(line, places.prefix);
      places.next = PrefixPlaces::kUnsought;
    }
    if (places.first == std::string_view::npos) return false;
    if (standsAfterKnown(line, places.first, search, places.prefix.size())) {
      pos = places.first;
    } else {
      if (places.next == PrefixPlaces::kUnsought) {
        places.next = findBytes(line, places.prefix, places.first + 1);
      }
      if (places.next == std::string_view::npos) return false;
      pos = findBytes(line, search, places.next);
    }
  } else {
    pos = findBytes(line, search);
  }
  // The prefix stood at `pos` alone: a replacement can only be there.
  const bool alone = afterPrefix && places.next == std::string_view::npos;
  if (!replaceWholeFrom(line, search, replacement, pos)) return false;
  // The replacement is mostly the very text the record was given, which spares comparing it.
  if (alone && search.size() == places.prefix.size() && !replacement.empty() &&
      replacement.size() == places.leadingReplacement.size() &&
      (replacement.data() == places.leadingReplacement.data() ||
       replacement == places.leadingReplacement)) {
    // The replacement begins with the prefix and holds it nowhere else, and the bytes around it
    // held no other place of it.
    places.first = pos;
    return true;
  }
  places.first = PrefixPlaces::kUnsought;
  places.next = PrefixPlaces::kUnsought;
  return true;
}
