// The console dialogue: the tool's only channel to the user. Files and pipes get the bytes as
// they are both ways; a Windows console gets each text converted from the code page of where it
// comes from: the tool's own texts (console/messages.h) or bytes from files and the system.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "platform/platform.h"
#include "text/text.h"

// Takes the console's standard output and input and starts the dialogue afresh: nothing read
// ahead. Called before anything else here.
void takeConsole();

// A stretch of the tool's own text (a messages.h constant, or ASCII of ours), and one of bytes
// from a file, an answer or the system (a line, a name, a path, a reason), for printPieces.
inline platform::ConsolePiece ownText(std::string_view text) {
  return {platform::TextOrigin::tool, text};
}
inline platform::ConsolePiece fileText(std::string_view text) {
  return {platform::TextOrigin::file, text};
}

// Writes the pieces to standard output as one text, in one write, before it returns, adding
// nothing: on a terminal, a pipe or a file alike. Write failures are ignored.
void printPieces(std::initializer_list<platform::ConsolePiece> pieces);
// printPieces of pieces gathered as the run goes (the lines of a menu, say).
void printPieceList(std::span<const platform::ConsolePiece> pieces);

// printPieces of a warning: something the user should read even when the run completes (a file
// the new project lacks, a line that still names the old project, what a killed run left and
// was removed). The run then ends as a told one (see finishRun).
void printWarning(std::initializer_list<platform::ConsolePiece> pieces);
// printWarning of a warning about a file: `message`, ": ", `path` (bytes from the system) and
// CR LF, in one write.
void printWarning(std::string_view message, std::string_view path);

// printPieces of the tool's own `text` alone.
void printText(std::string_view text);

// Prints `text` from a file as printPieces does, gathered with the texts printed so before it
// into writes of up to 64 KiB: for an echo of many lines, which one write a line would slow
// down. Whatever else is printed, and the end of the run, write what is gathered first; a run
// killed outright may lose the last of it.
void printGathered(std::string_view text);
// Writes what printGathered holds now.
void writeGathered();

// Prints "<what>: <detail>" and CR LF in one write: the tool's text for what happened, then the
// bytes it is about, from a file, an answer or the system (a path, an argument, a line).
void printAbout(std::string_view what, std::string_view detail);

// printAbout of the tool's text for what failed and "<path>: <reason>", the file and the
// system's reason that `status` holds (the reason alone when no file is concerned). A failure is
// told as a warning is.
void printFailure(std::string_view what, const platform::Status& status);
// printFailure of `what` and `status` when `status` failed; true when it did not.
inline bool passes(std::string_view what, const platform::Status& status) {
  if (!status.ok) printFailure(what, status);
  return status.ok;
}

// Prints the message that refuses an answer, and CR LF, in one write; the run then ends as a
// refused one (see finishRun).
void printRefusal(std::string_view message);
// printRefusal of a message about a file: `message`, ": ", `path` (bytes from the system) and
// CR LF.
void printRefusal(std::string_view message, std::string_view path);

// Prints `prompt`, reads one line and stores it whole in `target`. An answer with a comma is
// refused with the too-many message (ending in a lone LF) and asked again; input that has ended
// gives the empty text. A line typed on a Windows console with a character that the system's
// code page cannot hold is refused (kAnswerNotInCodePage): false, nothing stored, and the run is
// to end as the refused names do, by finishRun(2000).
[[nodiscard]] bool askText(std::string_view prompt, Text& target);

// As askText, then converts the answer with parseNumber and keeps the low 8 bits of its
// truncation (0 when the truncation does not fit in 32 signed bits). The earlier tool held the
// number in 8 bits, so 257 still selects row 1 as it did there.
[[nodiscard]] bool askNumber(std::string_view prompt, std::int8_t& target);

// The number at the start of `text`: decimal with an optional sign and fraction, or "&H" hex
// and "&O" octal digits. Leading blanks and tabs are skipped; no number gives 0. Never fails.
// A full-width digit (typed with the input method on) counts as its ASCII digit.
double parseNumber(std::string_view text);

// The signed 8-bit value that askNumber stores for the parsed number `value`.
std::int8_t toSigned8(double value);

// Takes `answer`, given on the command line, as the answer to `prompt`, as if it had been typed:
// prints the prompt, the answer and CR LF in one write, so that a log reads as the dialogue, and
// stores the answer whole in `target`. The checks of a typed line refuse it, false, and the run is
// to end as a refused one, by finishRun(2000): a character that the code page cannot hold
// (kAnswerNotInCodePage), and a comma (kTooManyItems), for which a typed answer is asked again
// but no one is there to answer again.
[[nodiscard]] bool takeGivenAnswer(std::string_view prompt, const platform::Argument& answer,
                                   Text& target);

// The exit code of a run given arguments that ends in a refusal: a refused answer or a usage
// error.
inline constexpr int kRefusedExitCode = 2;

// How finishRun ends a run.
enum class RunStyle {
  dialogue,    // started without arguments: a refusal ends with exit code 0, as it always has
  commanded,   // given arguments: a refusal ends with kRefusedExitCode
  unattended,  // as commanded, pausing for nothing and waiting for nothing: every answer was
               // given, or the run only tells its usage or version
};

// Sets how finishRun ends the run; takeConsole starts with the dialogue's way.
void setRunStyle(RunStyle style);

// Marks the run as one whose whole output is a report to read, as a dry run's is: in a console
// window of its own, finishRun then waits for Enter whatever the style and the end. takeConsole
// forgets it.
void markReportToRead();

// Waits `milliseconds`, then gives the exit code with which the process is to end: `exitCode`,
// or kRefusedExitCode as said below. A run that ends
// with a nonzero exit code, after printRefusal, or after it printed a warning or a failure, in a
// console window of its own (started from Explorer), first drops what was typed ahead, prints
// kPressEnterToClose and waits for a line, so that its messages can be read before the window
// closes; any other run prints nothing more.
// After an interruption (platform::interruption) the pause is cut short and nothing is awaited.
// An unattended run neither waits nor awaits anything, and a refused one that is not the
// dialogue's ends with kRefusedExitCode in place of 0. A report to read (markReportToRead) is
// the one exception: in a window of its own it awaits Enter, however it ends, even unattended.
[[nodiscard]] int finishRun(std::uint32_t milliseconds, int exitCode = 0);
