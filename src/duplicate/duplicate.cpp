// The run's fixed sequence of steps, from the banner to the end of the process.
#include "duplicate/duplicate.h"

#include <optional>
#include <span>
#include <vector>

#include "console/command_line.h"
#include "console/console.h"
#include "console/messages.h"
#include "duplicate/steps.h"
#include "platform/platform.h"
#include "text/text.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// An answer that the run refuses: its message, a pause, and the exit code of a refusal (finishRun).
RunEnding refuse(std::string_view message, std::uint32_t milliseconds) {
  printRefusal(message);
  return {milliseconds, 0};
}

// A run that could not do its whole job: it removes what it made, says so and exits with code 1,
// or with the code of the interruption that stopped it.
RunEnding abandon(const DuplicationRun& run, MadePaths& made) {
  removeMadePaths(run, made);
  printLine(kNotCompleted);
  const int interruption = platform::interruption();
  return {3000, interruption != 0 ? interruption : 1};
}

// Nothing when the new name is acceptable (checkNewName); else the end of a run whose name is
// refused, or, when the system could not say whether the name is taken, the end of a failed run,
// told with the system's reason: the answer itself may be sound.
std::optional<RunEnding> refusedName(const DuplicationRun& run, MadePaths& made) {
  Status lookUp;
  const std::string_view refusal = checkNewName(run, &lookUp);
  if (refusal.empty()) return std::nullopt;
  if (lookUp.ok) return refuse(refusal, 2000);
  printFailure(kCannotLookUp, lookUp);
  return abandon(run, made);
}

// True when the user interrupted the run: it stops at the step it has come to. Once the
// workspace names the new project the run finishes instead.
bool interrupted() { return platform::interruption() != 0; }

// True when `path` holds ".hws" anywhere, in any case of its ASCII letters: file names on Windows
// ignore case, and old folders keep upper-case names.
bool namesWorkspaceFile(std::string_view path) {
  Text upper(path);
  for (char& byte : upper) byte = upperCaseLetter(byte);
  return findText(1, upper, ".HWS") != 0;
}

// The summary line: the selected project's name, kSummaryTo, the new name and kSummaryCopy.
void printSummary(const DuplicationRun& run) {
  printPieces({fileText(selectedProject(run).name), ownText(kSummaryTo), fileText(run.newName),
               ownText(kSummaryCopy), ownText(kLineEnd)});
}

// The answer to `prompt`: the one that the command line gives at `index`, or else the typed one.
// False when the answer was refused.
bool takeAnswer(std::span<const platform::Argument> given, std::size_t index,
                std::string_view prompt, Text& target) {
  if (index < given.size()) return takeGivenAnswer(prompt, given[index], target);
  return askText(prompt, target);
}

// A refused answer or a refused check, whose refusal has been printed: a pause, and the exit
// code of a refusal.
constexpr RunEnding kRefused = {2000, 0};

// The run from the banner to its last message, with the answers that the command line gives.
RunEnding duplicateProject(DuplicationRun& run, std::span<const platform::Argument> given) {
  MadePaths made;  // what the run made, for the removal when it cannot finish
  printLine(kBanner);
  if (!takeAnswer(given, 0, kAskWorkspace, run.workspacePath)) return kRefused;
  cleanTypedPath(run.workspacePath);
  if (!namesWorkspaceFile(run.workspacePath)) return refuse(kNotWorkspaceFile, 3000);
  if (!makeWorkspacePathAbsolute(run)) return abandon(run, made);

  // A project given on the command line may be a name, which the listing looks for.
  const bool projectGiven = given.size() > 1;
  if (projectGiven) run.projectName = given[1].bytes;
  if (!readProjectList(run)) return abandon(run, made);
  if (projectGiven) {
    Text project;
    if (!takeGivenAnswer(kAskNumber, given[1], project)) return kRefused;
    selectGivenProject(run, project);
    if (!selectionIsValid(run)) return refuse(kInvalidProject, 2000);
  } else {
    if (!askNumber(kAskNumber, run.selection)) return kRefused;
    if (!selectionIsValid(run)) return refuse(kInvalidNumber, 2000);
  }
  if (!takeAnswer(given, 2, kAskNewName, run.newName)) return kRefused;
  if (std::optional<RunEnding> refused = refusedName(run, made)) return *refused;
  printSummary(run);

  printLine(kStepScan);
  // From here on one run at a time works on the workspace: the list is read again as an earlier
  // run may have left it, and the answers must still hold there.
  platform::FileHandle lock;  // held to the end of the registration
  // From here on an interruption takes back what the run made.
  platform::watchInterruptions();
  if (!lockWorkspace(run, lock) || interrupted()) return abandon(run, made);
  const ProjectEntry chosen = selectedProject(run);
  if (!rereadProjectList(run)) return abandon(run, made);
  if (!selectionIsValid(run) || selectedProject(run) != chosen) {
    return refuse(kWorkspaceChanged, 2000);
  }
  if (std::optional<RunEnding> refused = refusedName(run, made)) return *refused;
  // A workspace path that is a link: the file it points to is checked and replaced, and the link
  // stays.
  const std::optional<Text> workspaceFile = resolveWorkspaceFile(run);
  if (!workspaceFile) return abandon(run, made);
  // A check that does not pass has told why: a refusal, or a failure that ends the run.
  auto endOfCheck = [&](CheckEnd checked) {
    return checked == CheckEnd::refused ? kRefused : abandon(run, made);
  };
  CheckEnd checked = checkWorkspaceReplaceable(*workspaceFile);
  if (checked != CheckEnd::passed) return endOfCheck(checked);
  // What the run will make is known before anything is: the project file is read once, for the
  // scan, the look-ups of the files it names, the check of a killed run's leftovers and the
  // rewrite.
  FileBytes project;
  if (!scanProjectFile(run, project) || interrupted()) return abandon(run, made);
  planDestination(run);
  const CopyLookUps copies = lookUpCopies(run, project);
  if (interrupted()) return abandon(run, made);
  printLine(kStepDirectory);
  // A run that is refused removes nothing: the checks come before the leftovers are cleared.
  checked = checkBeforeMaking(run, copies, *workspaceFile);
  if (checked == CheckEnd::passed) checked = clearKilledRunLeftovers(run, copies, project);
  if (checked != CheckEnd::passed) return endOfCheck(checked);
  if (!makeNewDirectory(run, made) || interrupted()) return abandon(run, made);
  printLine(kStepCopy);
  const bool copiedSeven = copyProjectFiles(run, copies, made);
  if (!copyNamedFiles(run, copies, made) || !copiedSeven || interrupted())
    return abandon(run, made);
  printLine(kStepRewrite);
  RewrittenProject rewritten;
  const bool wrote = rewriteProjectFile(run, project, made, rewritten);
  project = FileBytes();
  if (!wrote || !syncNewProject(run, made) || interrupted()) return abandon(run, made);
  printLine(kStepRegister);
  const Registration registration = registerProject(run, rewritten, *workspaceFile);
  if (!registration.done) {
    // A workspace that names the new project keeps it: removing it would leave the name dangling.
    if (registration.registered) made.clear();
    return abandon(run, made);
  }
  reviewNewProject(run, made, copies.namedFiles, rewritten);

  printLine(run.dryRun ? kDryRunDone : kDone);
  return {3000, 0};
}

}  // namespace

int runDuplication() {
  takeConsole();
  const CommandLine command = parseCommandLine(platform::arguments());
  setRunStyle(runStyleOf(command));
  switch (command.request) {
    case Request::help:
      printHelp();
      return finishRun(0);
    case Request::version:
      printVersion();
      return finishRun(0);
    case Request::usageError:
      printUsageError(command);
      return finishRun(0, kRefusedExitCode);
    case Request::run:
      break;
  }
  RunEnding ending;
  {
    // The run's texts are released here, before the pause and the exit.
    DuplicationRun run;
    run.dryRun = command.dryRun;
    if (run.dryRun) markReportToRead();
    ending = duplicateProject(run, command.answers);
  }
  return finishRun(ending.milliseconds, ending.exitCode);
}

void tellUndoneCopy(const CopyPair& pair) {
  // The arrow is ASCII, the same bytes in every code page.
  printAbout(kDryRunCopy, pair.source + " -> " + pair.destination);
}

const ProjectEntry& selectedProject(const DuplicationRun& run) {
  if (run.byName) return run.projects.named;
  return run.projects.rows[static_cast<std::size_t>(run.selection - 1)];
}

void printLine(std::string_view text) { printText(joinText(text, kLineEnd)); }

void printWarningLine(std::string_view text) { printWarning({ownText(text), ownText(kLineEnd)}); }

void reportFailure(std::string_view what, const Status& status) {
  if (!status.heldElsewhere) {
    printFailure(what, status);
    return;
  }
  printWarning({ownText(kFileHeldElsewhere), ownText(": "), fileText(status.path),
                ownText(kLineEnd), ownText(kCloseWorkspaceFirst), ownText(kLineEnd)});
}
