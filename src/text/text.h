// Operations on texts: counted byte strings in which any byte may occur. Positions are 1-based
// and a search result of 0 means "not found". No operation knows about double-byte characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A text owns its bytes; its length is counted, so zero bytes are ordinary content.
using Text = std::string;

// The position of the first occurrence of `needle` in `text` at or after `start`, or 0.
// An empty needle gives `start` itself, whatever its value; a start below 1 gives 0 otherwise.
std::int32_t findText(std::int32_t start, std::string_view text, std::string_view needle);

// The bytes of `text` from position `start` to its end; empty when start lies outside it.
Text midText(std::string_view text, std::int32_t start);

// At most `count` bytes of `text` from position `start` on. A start outside the text, a count
// of 0 and a negative count all give the empty text.
Text midText(std::string_view text, std::int32_t start, std::int32_t count);

// The bytes of `left` followed by those of `right`.
Text joinText(std::string_view left, std::string_view right);

// True when the two texts compare equal under the system locale's comparison.
bool textEquals(std::string_view left, std::string_view right);

// `byte` upper-cased when it is a letter a to z, every other byte as it is. It sees one byte
// alone, so the second byte of a double-byte character is upper-cased when it lies in 0x61 to
// 0x7A; its callers compare with ASCII letters only, where that cannot change a result.
char upperCaseLetter(char byte);

// The decimal text of `value` in at most fifteen significant digits, without trailing zeros:
// plain digits for magnitudes from 10^-4 to below 10^15 ("-5", "127", "0.666666666666667"), all
// fifteen digits with an exponent outside that range ("1.00000000000000e+015"), and "nan",
// "inf" or "-inf".
Text formatNumber(double value);
