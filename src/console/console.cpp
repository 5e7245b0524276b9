#include "console/console.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "console/messages.h"
#include "platform/platform.h"

namespace {

// One read of standard input takes at most this many bytes.
constexpr std::size_t kReadCapacity = 1024;
// The longest answer: a full read less the line end of the typed line.
constexpr std::size_t kMaxAnswer = kReadCapacity - 2;

struct ConsoleState {
  // Bytes of the last read not yet taken into a line (a pipe can deliver several lines at once).
  char input[kReadCapacity] = {};
  std::size_t inputPos = 0;
  std::size_t inputEnd = 0;
  // True once an answer has been refused: the run ends as a refused one.
  bool refused = false;
  RunStyle style = RunStyle::dialogue;
  // True once a warning or a failure has been printed: the run has told something to read.
  bool told = false;
  bool reportToRead = false;  // see markReportToRead
  // Text from files printed by printGathered and not yet written.
  std::string gathered;
};

// The most printGathered holds before it writes.
constexpr std::size_t kGatheredBytes = std::size_t{64} * 1024;

ConsoleState& state() {
  static ConsoleState instance;
  return instance;
}

// Reads the next line into `answer`: its bytes up to the LF, without the LF and a CR before it,
// at most kMaxAnswer of them (the rest of a longer line is read and dropped), ending at its first
// zero byte; empty when the input ended before any byte of a line arrived. False when a read of
// the line held a typed character that the system's code page cannot hold.
bool readLine(std::string& answer) {
  ConsoleState& console = state();
  answer.clear();
  std::size_t lineLength = 0;  // bytes of the line seen so far, kept or not
  while (true) {
    if (console.inputPos == console.inputEnd) {
      const platform::ConsoleRead read = platform::readConsoleAnswer(console.input, kReadCapacity);
      if (read.unheld) return false;
      console.inputPos = 0;
      console.inputEnd = std::min(read.count, kReadCapacity);
      if (console.inputEnd == 0) break;
    }
    const std::string_view buffered(console.input + console.inputPos,
                                    console.inputEnd - console.inputPos);
    const std::size_t lf = buffered.find('\n');
    const std::string_view piece = buffered.substr(0, lf);
    answer.append(piece.substr(0, kMaxAnswer - answer.size()));
    lineLength += piece.size();
    console.inputPos += lf == std::string_view::npos ? piece.size() : piece.size() + 1;
    if (lf != std::string_view::npos) {
      // A CR directly before the LF belongs to the line end; it is kept only when it is the
      // last byte the answer holds, that is when the line fits in the answer.
      if (lineLength <= kMaxAnswer && !answer.empty() && answer.back() == '\r') answer.pop_back();
      break;
    }
  }
  std::size_t zero = answer.find('\0');
  if (zero != std::string::npos) answer.resize(zero);
  return true;
}

// The value of `byte` as a digit in `base`, of 16 at most, letters in either case; -1 when it is
// none.
int digitValue(char byte, int base) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  const std::size_t value =
      kDigits.substr(0, static_cast<std::size_t>(base)).find(upperCaseLetter(byte));
  return value == std::string_view::npos ? -1 : static_cast<int>(value);
}

// The "&O" and "&H" form; `text` starts at the byte after the "&".
double parsePrefixedNumber(std::string_view text) {
  if (text.empty()) return 0;
  const char letter = upperCaseLetter(text[0]);
  const int base = letter == 'O' ? 8 : letter == 'H' ? 16 : 0;
  if (base == 0) return 0;
  std::size_t last = 1;
  while (last < text.size() && digitValue(text[last], base) >= 0) ++last;
  // From the last digit to the first; weight and products wrap modulo 2^64 and each product is
  // read as a signed value before it joins the sum.
  double sum = 0;
  std::uint64_t weight = 1;
  for (std::size_t i = last; i > 1; --i) {
    const std::uint64_t product =
        static_cast<std::uint64_t>(digitValue(text[i - 1], base)) * weight;
    sum += static_cast<double>(static_cast<std::int64_t>(product));
    weight *= static_cast<std::uint64_t>(base);
  }
  return sum;
}

// The ASCII digit that `character` is as a full-width digit (０ to ９), or 0 when it is none: two
// bytes 82 4F to 82 58 in code page 932, three bytes EF BC 90 to EF BC 99 in UTF-8. Neither
// spelling is one character in the other code page, so the system's own character steps, which
// cut `character`, decide which of the two can match.
char asciiOfFullWidthDigit(std::string_view character) {
  auto byte = [&](std::size_t index) { return static_cast<unsigned char>(character[index]); };
  if (character.size() == 2 && byte(0) == 0x82 && byte(1) >= 0x4F && byte(1) <= 0x58) {
    return static_cast<char>('0' + (byte(1) - 0x4F));
  }
  if (character.size() == 3 && byte(0) == 0xEF && byte(1) == 0xBC && byte(2) >= 0x90 &&
      byte(2) <= 0x99) {
    return static_cast<char>('0' + (byte(2) - 0x90));
  }
  return 0;
}

// `text` with each full-width digit in place of its ASCII digit. Whole characters are read, so
// that the second byte of a double-byte character is never taken for the start of a digit.
std::string withAsciiDigits(std::string_view text) {
  std::string digits;
  digits.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t next = platform::nextCharacter(text, pos);
    const std::string_view character = text.substr(pos, next - pos);
    const char ascii = asciiOfFullWidthDigit(character);
    digits += ascii != 0 ? std::string_view(&ascii, 1) : character;
    pos = next;
  }
  return digits;
}

// The decimal form: an optional sign, integer digits, and an optional "." with fraction digits.
double parseDecimalNumber(std::string_view text) {
  const bool negate = text.starts_with('-');
  if (negate || text.starts_with('+')) text.remove_prefix(1);
  std::size_t pos = 0;
  while (pos < text.size() && digitValue(text[pos], 10) >= 0) ++pos;
  double sum = 0;
  double weight = 1;
  for (std::size_t i = pos; i > 0; --i) {
    sum = sum + (text[i - 1] - '0') * weight;
    weight = weight * 10;
  }
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    double divisor = 10;
    while (pos < text.size() && digitValue(text[pos], 10) >= 0) {
      sum = sum + (text[pos] - '0') / divisor;
      divisor = divisor * 10;
      ++pos;
    }
  }
  return negate ? sum * -1 : sum;
}

}  // namespace

void takeConsole() { state() = ConsoleState{}; }

void writeGathered() {
  std::string& gathered = state().gathered;
  if (gathered.empty()) return;
  const platform::ConsolePiece piece = fileText(gathered);
  platform::writeConsolePieces(std::span(&piece, 1));
  gathered.clear();
}

void printGathered(std::string_view text) {
  std::string& gathered = state().gathered;
  if (gathered.size() + text.size() > kGatheredBytes) writeGathered();
  if (text.size() >= kGatheredBytes) {
    printPieces({fileText(text)});
    return;
  }
  if (gathered.capacity() < kGatheredBytes) gathered.reserve(kGatheredBytes);
  gathered.append(text);
}

void printPieceList(std::span<const platform::ConsolePiece> pieces) {
  // Each text goes to the system as it is printed, on a pipe or a file as on a console, so that
  // a log shows everything up to the moment a run was interrupted or killed; only the echo of a
  // rewrite is gathered, and written before anything else.
  writeGathered();
  auto holdsBytes = [](const platform::ConsolePiece& piece) { return !piece.bytes.empty(); };
  if (std::ranges::any_of(pieces, holdsBytes)) platform::writeConsolePieces(pieces);
}

void printPieces(std::initializer_list<platform::ConsolePiece> pieces) {
  printPieceList(std::span(pieces.begin(), pieces.size()));
}

void printWarning(std::initializer_list<platform::ConsolePiece> pieces) {
  state().told = true;
  printPieces(pieces);
}

void printWarning(std::string_view message, std::string_view path) {
  state().told = true;
  printAbout(message, path);
}

void printText(std::string_view text) { printPieces({ownText(text)}); }

void printAbout(std::string_view what, std::string_view detail) {
  printPieces({ownText(what), ownText(": "), fileText(detail), ownText("\r\n")});
}

void printFailure(std::string_view what, const platform::Status& status) {
  state().told = true;
  printAbout(what, status.describe());
}

void printRefusal(std::string_view message) {
  state().refused = true;
  printPieces({ownText(message), ownText("\r\n")});
}

void printRefusal(std::string_view message, std::string_view path) {
  state().refused = true;
  printAbout(message, path);
}

bool askText(std::string_view prompt, Text& target) {
  Text answer;
  while (true) {
    printText(prompt);
    if (!readLine(answer)) {
      printRefusal(kAnswerNotInCodePage);
      return false;
    }
    // An ended input leaves the answer empty, which holds no comma.
    if (answer.find(',') == std::string::npos) break;
    printText(joinText(kTooManyItems, "\n"));
  }
  target = std::move(answer);
  return true;
}

bool askNumber(std::string_view prompt, std::int8_t& target) {
  Text answer;
  if (!askText(prompt, answer)) return false;
  target = toSigned8(parseNumber(answer));
  return true;
}

bool takeGivenAnswer(std::string_view prompt, const platform::Argument& answer, Text& target) {
  printPieces({ownText(prompt), fileText(answer.bytes), ownText("\r\n")});
  if (answer.unheld || answer.bytes.find(',') != std::string::npos) {
    printRefusal(answer.unheld ? kAnswerNotInCodePage : kTooManyItems);
    return false;
  }
  target.assign(answer.bytes);
  return true;
}

void setRunStyle(RunStyle style) { state().style = style; }

void markReportToRead() { state().reportToRead = true; }

double parseNumber(std::string_view text) {
  const std::string ascii = withAsciiDigits(text);
  const std::size_t start = ascii.find_first_not_of(" \t");
  if (start == std::string::npos) return 0;
  const std::string_view rest = std::string_view(ascii).substr(start);
  return rest[0] == '&' ? parsePrefixedNumber(rest.substr(1)) : parseDecimalNumber(rest);
}

std::int8_t toSigned8(double value) {
  // What does not fit in 32 signed bits, NaN and the infinities too, converts to the pattern
  // 80000000, whose low 8 bits are 0.
  const double whole = std::trunc(value);
  if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) return 0;
  const auto low = static_cast<std::uint8_t>(static_cast<std::int32_t>(whole) & 0xFF);
  return static_cast<std::int8_t>(low);
}

int finishRun(std::uint32_t milliseconds, int exitCode) {
  writeGathered();
  ConsoleState& console = state();
  if (console.refused && exitCode == 0 && console.style != RunStyle::dialogue) {
    exitCode = kRefusedExitCode;
  }
  // A script that gave every answer must not wait for the end of a run.
  const bool attended = console.style != RunStyle::unattended;
  if (attended && milliseconds > 0) platform::sleepMilliseconds(milliseconds);
  const bool toRead =
      console.reportToRead || (attended && (exitCode != 0 || console.refused || console.told));
  // An interrupted run ends at once: the user asked it to, or the window is closing.
  // Lines typed ahead do not close the window: only a line typed from now on.
  if (toRead && platform::interruption() == 0 && platform::clearOwnWindowInput()) {
    console.inputPos = 0;
    console.inputEnd = 0;
    printText(kPressEnterToClose);
    std::string ignored;
    (void)readLine(ignored);
  }
  return exitCode;
}
