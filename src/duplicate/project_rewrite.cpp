// The new project file: written field by field from the selected one, with the old paths and
// name replaced and every other byte passed through as it stood.
#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/field_pass.h"
#include "text/replace.h"

namespace {

// Replaces the first whole occurrence of `search` in `field` and, when it did and `echo` is set,
// shows the new field on the console with CR LF in one write (added only for the write).
void replaceAndEcho(Text& field, std::string_view search, std::string_view replacement, bool echo) {
  if (!replaceWholeOnce(field, search, replacement) || !echo) return;
  field.append("\r\n");
  printFileText(field);
  field.resize(field.size() - 2);
}

// Writes what one read consumed, with the field as replaced. The ending is put after the field
// only for the write, so that the field goes out in one piece with it.
Status writeRead(DuplicationRun& run, ReadOutcome outcome) {
  Status written = writeText(kWriteSlot, run.fieldRead.skipped);
  if (written.ok && outcome == ReadOutcome::field) {
    Text& field = run.currentField;
    const std::size_t fieldSize = field.size();
    field.append(endingBytes(run.fieldRead.ending));
    written = writeText(kWriteSlot, field);
    field.resize(fieldSize);
  }
  return written;
}

}  // namespace

void replaceProjectPaths(const DuplicationRun& run, Text& field, std::int8_t& sectionFlag,
                         bool echo) {
  const ProjectEntry& project = selectedProject(run);
  const FilePlan& plan = run.plan;
  // Full paths come before the directory alone, so a field holding a full path is rewritten as a
  // whole first.
  replaceAndEcho(field, project.projectFile, plan.newProjectFile, echo);
  replaceAndEcho(field, plan.copies[0].source, plan.copies[0].destination, echo);
  replaceAndEcho(field, plan.sourceSrc, plan.copies[3].destination, echo);
  replaceAndEcho(field, plan.sourceC, plan.copies[4].destination, echo);
  // The project's name is replaced once, in the field that follows the details header.
  if (findText(1, field, "[PROJECT_DETAILS]") != 0) {
    sectionFlag = 1;
  } else if (sectionFlag > 0) {
    replaceAndEcho(field, project.name, run.newName, echo);
    sectionFlag = 0;
  }
  replaceAndEcho(field, project.directory, plan.newDir, echo);
}

bool rewriteProjectFile(DuplicationRun& run) {
  const ProjectEntry& project = selectedProject(run);
  const Text& target = run.plan.newProjectFile;
  run.newProjectLine.clear();
  run.sectionFlag = 0;
  // The new file is created once the old one has opened and given its first read, so that a
  // project file that cannot be opened leaves the new directory empty.
  bool created = false;
  bool rewritten = readPass(run, project.projectFile, [&](ReadOutcome outcome) {
    if (!created) {
      // Noted before the open: one that fails after creating the file leaves it.
      run.made.push_back({target, false});
      created = true;
      if (Status opened = openFile(target, OpenMode::write, kWriteSlot); !opened.ok) {
        printFailure(kCannotOpen, opened);
        return false;
      }
    }
    if (outcome == ReadOutcome::field) {
      replaceProjectPaths(run, run.currentField, run.sectionFlag, true);
    }
    Status written = writeRead(run, outcome);
    if (!written.ok) printFailure(kCannotWrite, written);
    return written.ok;
  });
  if (!rewritten) {
    (void)closeFile(kWriteSlot);
    return false;
  }
  // The workspace will name this file, so it must be complete on disk before that happens.
  Status closed = flushSlot(kWriteSlot);
  Status closedToo = closeFile(kWriteSlot);
  if (closed.ok) closed = closedToo;
  if (!closed.ok) {
    printFailure(kCannotWrite, closed);
    return false;
  }
  return true;
}
