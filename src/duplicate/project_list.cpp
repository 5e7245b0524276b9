// The workspace's "[PROJECTS]" list: reading it into the table, the menu, and the choice.
#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/field_pass.h"

namespace {

// Takes the three double-quoted items of a project line. Each item runs from just after its
// opening double quote to the blank that follows its closing one. An item with no blank after
// it is the rest of the line without its closing double quote, and leaves the later items empty.
ProjectEntry parseProjectLine(std::string_view line) {
  ProjectEntry entry;
  Text* items[] = {&entry.name, &entry.directory, &entry.projectFile};
  const auto length = static_cast<std::int32_t>(line.size());
  std::int32_t p = 2;
  for (Text* item : items) {
    std::int32_t k = findText(p, line, " ");
    if (k == 0) {
      Text rest = midText(line, p);
      if (!rest.empty() && rest.back() == '"') rest.pop_back();
      *item = std::move(rest);
      p = length + 1;
    } else {
      // A blank where the item should start gives the empty item.
      *item = midText(line, p, k - p - 1);
      p = k + 2;
    }
  }
  return entry;
}

void printMenuLine(std::int8_t row, std::string_view name) {
  printText(formatNumber(row));
  printText(" : ");
  printFileText(joinText(name, "\r\n"));
}

void takeProjectLine(DuplicationRun& run, bool showMenu) {
  ProjectTable& table = run.projects;
  ProjectEntry entry = parseProjectLine(run.currentField);
  table.allNames.push_back(entry.name);
  if (table.count >= kProjectRows) {
    ++table.unlisted;
    return;
  }
  ++table.count;
  ProjectEntry& row = table.rows[static_cast<std::size_t>(table.count - 1)];
  row = std::move(entry);
  if (showMenu) printMenuLine(table.count, row.name);
}

void takeListField(DuplicationRun& run, bool showMenu) {
  const Text& field = run.currentField;
  if (findText(1, field, "[PROJECTS]") != 0) {
    run.sectionFlag = 1;
    run.projects.count = 0;
    run.projects.unlisted = 0;
    return;
  }
  if (findText(1, field, "[INFORMATION]") != 0) run.sectionFlag = 0;
  if (run.sectionFlag == 1) takeProjectLine(run, showMenu);
}

}  // namespace

bool readProjectList(DuplicationRun& run) {
  if (!readFieldsOf(run, run.workspacePath, [&] { takeListField(run, true); })) return false;
  if (run.projects.unlisted > 0) printLine(kTooManyProjects);
  return true;
}

bool rereadProjectList(DuplicationRun& run) {
  run.projects = ProjectTable();
  run.sectionFlag = 0;
  return readFieldsOf(run, run.workspacePath, [&] { takeListField(run, false); });
}

bool selectionIsValid(const DuplicationRun& run) {
  if (run.selection < 1 || run.selection > kProjectRows) return false;
  return !textEquals(selectedProject(run).name, "");
}
