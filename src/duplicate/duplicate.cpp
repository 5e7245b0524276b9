// The run's fixed sequence of steps, from the banner to the end of the process.
#include "duplicate/duplicate.h"

#include "console/console.h"
#include "console/messages.h"
#include "text/text.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// An answer that the run refuses: its message, a pause, and exit code 0.
RunEnding refuse(std::string_view message, std::uint32_t milliseconds) {
  printLine(message);
  return {milliseconds, 0};
}

// A run that could not do its whole job: it says so and exits with code 1.
RunEnding abandon() {
  printLine(kNotCompleted);
  return {3000, 1};
}

bool sameProject(const ProjectEntry& left, const ProjectEntry& right) {
  return left.name == right.name && left.directory == right.directory &&
         left.projectFile == right.projectFile;
}

void printSummary(const DuplicationRun& run) {
  printText(selectedProject(run).name);
  printText(kSummaryTo);
  printText(run.newName);
  printText(joinText(kSummaryCopy, kLineEnd));
}

RunEnding duplicateProject(DuplicationRun& run) {
  takeConsole();
  printLine(kBanner);
  askText(kAskWorkspace, run.workspacePath);
  cleanTypedPath(run.workspacePath);
  if (findText(1, run.workspacePath, ".hws") == 0) return refuse(kNotWorkspaceFile, 3000);
  if (!makeWorkspacePathAbsolute(run)) return abandon();

  if (!readProjectList(run)) return abandon();
  askNumber(kAskNumber, run.selection);
  if (!selectionIsValid(run)) return refuse(kInvalidNumber, 2000);
  askText(kAskNewName, run.newName);
  if (std::string_view refusal = checkNewName(run); !refusal.empty()) return refuse(refusal, 2000);
  printSummary(run);

  printLine(kStepScan);
  // From here on one run at a time works on the workspace: the list is read again as an earlier
  // run may have left it, and the answers must still hold there.
  platform::FileHandle lock;  // held to the end of the registration
  if (!lockWorkspace(run, lock)) return abandon();
  const ProjectEntry chosen = selectedProject(run);
  if (!rereadProjectList(run)) return abandon();
  if (!selectionIsValid(run) || !sameProject(selectedProject(run), chosen)) {
    return refuse(kWorkspaceChanged, 2000);
  }
  if (std::string_view refusal = checkNewName(run); !refusal.empty()) return refuse(refusal, 2000);
  if (!scanProjectFile(run)) return abandon();
  printLine(kStepDirectory);
  if (!planDestination(run)) return abandon();
  printLine(kStepCopy);
  copyProjectFiles(run);
  printLine(kStepRewrite);
  if (!rewriteProjectFile(run)) return abandon();
  printLine(kStepRegister);
  if (!registerProject(run)) return abandon();
  if (run.incomplete) return abandon();

  printLine(kDone);
  return {3000, 0};
}

}  // namespace

void runDuplication() {
  RunEnding ending;
  {
    // The run's texts are released here, before the pause and the exit.
    DuplicationRun run;
    ending = duplicateProject(run);
  }
  finishRun(ending.milliseconds, ending.exitCode);
}

const ProjectEntry& selectedProject(const DuplicationRun& run) {
  return run.projects.rows[static_cast<std::size_t>(run.selection - 1)];
}

void printLine(std::string_view text) { printText(joinText(text, kLineEnd)); }
