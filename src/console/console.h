// The console dialogue: the tool's only channel to the user. Bytes pass unchanged both ways.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/platform.h"
#include "text/text.h"

// Takes the console's standard output and input and starts the dialogue afresh: nothing
// gathered, nothing read ahead. Called before anything else here.
void takeConsole();

// Writes every byte of `text` to standard output and adds nothing. Write failures are ignored.
// On a terminal each text goes out in one write at once; when standard output is a file or a
// pipe, texts may be gathered, and are always written out before each read, wait and exit.
void printText(std::string_view text);

// Prints "<what>: <path>: <reason>" and CR LF in one write: the tool's text for what failed,
// then the file and the system's reason that `status` holds.
void printFailure(std::string_view what, const platform::Status& status);

// One variable that receives an item of an answer: a text, or a signed 8-bit number.
struct AnswerTarget {
  Text* text = nullptr;
  std::int8_t* number = nullptr;
};

// Prints `prompt` and reads one line; its items (the stretches between commas) go to `targets`
// in order, one each. Too many or too few items print their message (ending in a lone LF) and
// the question is asked again. Input that has ended gives the empty answer and ends the asking.
void readAnswer(std::string_view prompt, std::span<const AnswerTarget> targets);

// Prints `prompt`, reads one line and stores it whole in `target`. An answer with a comma is
// refused with the too-many message and asked again; input that has ended gives the empty text.
void askText(std::string_view prompt, Text& target);

// As askText, then converts the answer with parseNumber and keeps the low 8 bits of its
// truncation (0 when the truncation does not fit in 32 signed bits). The earlier tool held the
// number in 8 bits, so 257 still selects row 1 as it did there.
void askNumber(std::string_view prompt, std::int8_t& target);

// The number at the start of `text`: decimal with an optional sign and fraction, or "&H" hex
// and "&O" octal digits. Leading blanks and tabs are skipped; no number gives 0. Never fails.
double parseNumber(std::string_view text);

// The signed 8-bit value that askNumber stores for the parsed number `value`.
std::int8_t toSigned8(double value);

// Waits `milliseconds`, then ends the process with `exitCode`. Prints nothing; never returns.
[[noreturn]] void finishRun(std::uint32_t milliseconds, int exitCode = 0);
