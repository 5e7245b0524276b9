// The file plan: the project's source files found in its project file, the new project's
// directory and paths, and the seven copies.
#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/field_pass.h"
#include "platform/platform.h"

namespace {

// Joins path parts with the system's separator.
Text joinPath(std::string_view directory, std::string_view name) {
  Text path(directory);
  path += platform::kPathSeparator;
  path += name;
  return path;
}

// Takes the startup and main C file paths from one field of the project file. Fields that do
// not name the project's directory are passed over; a later match replaces an earlier one.
void takeSourceField(DuplicationRun& run) {
  const Text& field = run.currentField;
  FilePlan& plan = run.plan;
  if (findText(1, field, plan.directoryKey) == 0) return;
  if (std::int32_t s = findText(1, field, ".src"); s != 0) {
    plan.sourceSrc = midText(field, 2, s + 2);
  }
  // "types_beep.c" holds ".c", so only a field with ".c" is searched for it.
  if (std::int32_t c = findText(1, field, ".c");
      c != 0 && findText(1, field, "types_beep.c") == 0) {
    plan.sourceC = midText(field, 2, c);
  }
}

}  // namespace

bool scanProjectFile(DuplicationRun& run) {
  const ProjectEntry& project = selectedProject(run);
  FilePlan& plan = run.plan;
  plan.directoryKey = midText(project.directory, 9);
  if (!readFieldsOf(run, project.projectFile, [&] { takeSourceField(run); })) return false;

  // A missing source cannot be copied; the run goes on but cannot report success.
  if (plan.sourceSrc.empty()) {
    printLine(kNoStartupFile);
    run.incomplete = true;
  }
  if (plan.sourceC.empty()) {
    printLine(kNoMainCFile);
    run.incomplete = true;
  }
  return true;
}

bool planDestination(DuplicationRun& run) {
  const ProjectEntry& project = selectedProject(run);
  const Text& n = run.newName;
  FilePlan& plan = run.plan;
  plan.workspaceDir = workspaceDirectoryOf(run.workspacePath);
  plan.newDir = joinText(plan.workspaceDir, n);
  if (Status made = makeDirectory(plan.newDir); !made.ok) {
    printFailure(kCannotMakeDirectory, made);
    return false;
  }
  plan.newProjectFile = joinPath(plan.newDir, joinText(n, ".hwp"));
  plan.copies = {{
      {joinPath(project.directory, "defaultsession.hsf"),
       joinPath(plan.newDir, "defaultsession.hsf")},
      {joinPath(project.directory, joinText(project.name, ".tps")),
       joinPath(plan.newDir, joinText(n, ".tps"))},
      {joinPath(project.directory, joinText(project.name, ".nav")),
       joinPath(plan.newDir, joinText(n, ".nav"))},
      {plan.sourceSrc, joinPath(plan.newDir, joinText(n, "start.src"))},
      {plan.sourceC, joinPath(plan.newDir, joinText(n, ".c"))},
      {joinPath(project.directory, "types_beep.c"), joinPath(plan.newDir, "types_beep.c")},
      {joinPath(project.directory, "types_beep.h"), joinPath(plan.newDir, "types_beep.h")},
  }};
  return true;
}

void copyProjectFiles(DuplicationRun& run) {
  for (const CopyPair& pair : run.plan.copies) {
    if (pair.source.empty()) {
      // The scan found no such file; it was reported then and the run is already incomplete.
      printLine(joinText(joinText(kCopySkipped, ": "), pair.destination));
      continue;
    }
    if (Status copied = copyFile(pair.source, pair.destination); !copied.ok) {
      printFailure(kCannotCopy, copied);
      run.incomplete = true;
    }
  }
}
