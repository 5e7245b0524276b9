/*
 * Sorts the arguments into a CommandLine in one pass, derives the run style from it, and prints
 * the help, version and usage texts. Parsing itself prints nothing: a refusal comes back as a
 * value, whose problem and argument printUsageError writes later. Output goes through printPieces
 * and printAbout, which write any gathered text first.
 */
#include "console/command_line.h"

#include "console/messages.h"
#include "console/version.h"

namespace {

void printLines(std::initializer_list<std::string_view> lines) {
  for (std::string_view line : lines) printPieces({ownText(line), ownText("\r\n")});
}

void printUsage() { printLines({kUsage, kUsageHelp, kUsageVersion}); }

// True for an argument that asks for the help: "--help" and "-h", and on Windows "/?", as every
// command there takes it. On POSIX "/?" is a path like any other.
bool asksForHelp(std::string_view bytes) {
  return bytes == "--help" || bytes == "-h" || (platform::kPathSeparator == '\\' && bytes == "/?");
}

}  // namespace

CommandLine parseCommandLine(std::span<const platform::Argument> arguments) {
  CommandLine command;
  // Starts from a fresh CommandLine, so answers and a dry run taken before the bad argument are
  // dropped. `problem` stays a view and must outlive the result; the argument is copied.
  auto refuse = [](std::string_view problem, std::string_view argument) {
    CommandLine refused;
    refused.request = Request::usageError;
    refused.problem = problem;
    refused.argument.assign(argument);
    return refused;
  };
  std::string_view alone;  // --help or --version, which stand alone
  for (const platform::Argument& argument : arguments) {
    const std::string_view bytes = argument.bytes;
    const bool help = asksForHelp(bytes);
    if (help || bytes == "--version") {
      command.request = help ? Request::help : Request::version;
      if (alone.empty()) alone = bytes;
    } else if (!bytes.starts_with('-')) {
      if (command.answers.size() == kQuestions) return refuse(kTooManyArguments, bytes);
      command.answers.push_back(argument);
    } else if (bytes == "--dry-run" || bytes == "-n") {
      command.dryRun = true;
    } else {
      return refuse(kUnknownOption, bytes);
    }
  }
  // Checked after the loop, so that an unknown option wins: `--help --all` names --all. A repeated
  // --help is refused here too.
  if (!alone.empty() && arguments.size() > 1) return refuse(kOptionNotAlone, alone);
  return command;
}

RunStyle runStyleOf(const CommandLine& command) {
  if (command.request == Request::usageError) return RunStyle::commanded;
  // Equality is enough, since parsing refuses a fourth answer before adding it.
  if (command.request != Request::run || command.answers.size() == kQuestions) {
    return RunStyle::unattended;
  }
  return command.dryRun || !command.answers.empty() ? RunStyle::commanded : RunStyle::dialogue;
}

void printHelp() {
  printUsage();
  printLines({kHelpAnswers, kHelpProject, kHelpDryRun, kHelpHelp, kHelpVersion, kHelpExitCodes,
              kHelpExitDone, kHelpExitFailed, kHelpExitRefused, kHelpExitInterrupted,
              kHelpNoArguments});
}

void printVersion() { printPieces({ownText("projdup "), ownText(kVersion), ownText("\r\n")}); }

void printUsageError(const CommandLine& command) {
  printAbout(command.problem, command.argument);
  printUsage();
}
