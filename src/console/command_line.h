// The tool's command line: what its arguments ask for, and the texts that tell how to call it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "platform/platform.h"

// What the arguments ask for.
enum class Request {
  run,         // the duplication, with the answers given (none to three)
  help,        // --help or -h (on Windows also /?) alone: the usage, the options and the exit codes
  version,     // --version alone
  usageError,  // an unknown option, an answer after the third, or --help or --version with more
};

// The most answers a command line gives: one for each question of the dialogue.
inline constexpr std::size_t kQuestions = 3;

// The arguments as the tool takes them.
struct CommandLine {
  Request request = Request::run;
  bool dryRun = false;  // --dry-run or -n
  // The answers given, in the order of the questions: the workspace file, the project, the new
  // project's name.
  std::vector<platform::Argument> answers;
  // For a usage error: the message that says what is wrong, and the argument it is about.
  std::string_view problem;
  std::string argument;
};

// Takes the arguments in order: each one that begins with "-" is an option, and so is "/?" on
// Windows; any other is an answer.
// The first unknown option, or the first answer after the third, is a usage error; without one,
// --help or --version among other arguments is one too.
CommandLine parseCommandLine(std::span<const platform::Argument> arguments);

// How finishRun is to end what `command` asks for: the dialogue's way without arguments;
// unattended for --help, --version and a run given every answer; commanded for any other.
RunStyle runStyleOf(const CommandLine& command);

// Prints the usage, a line for each option, and the exit codes.
void printHelp();

// Prints "projdup" and the build's version.
void printVersion();

// Prints what is wrong with the command line, ": " and the argument, then the usage.
void printUsageError(const CommandLine& command);
