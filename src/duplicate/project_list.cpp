// The workspace's "[PROJECTS]" list: reading it into the table, the menu, the look for the new
// name among its lines, and the choice.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/field_pass.h"
#include "duplicate/steps.h"
#include "platform/platform.h"

namespace {

// Takes the item of a project line that starts at the 0-based offset `start`, and moves `start`
// to where the next one starts: two bytes past the blank that ends this one, that is past the
// next item's opening double quote.
// A quoted item (after a double quote, up to the next double quote, which a blank or the line's
// end follows) is what stands between its quotes, blanks included; "" is the empty item. Any
// other item, unquoted or half-quoted, is read by the blank rule: it runs to the byte before the
// next blank; with no blank after it, it is the rest of the line without a closing double quote
// and the items after it are empty; a blank where it should start makes it empty. A quoted item
// without a blank reads the same by both rules, so that a line read right before reads as it did.
// No second byte of a double-byte character is a blank or a double quote.
std::string_view takeItem(std::string_view line, std::size_t& start) {
  if (start >= line.size()) {
    start = line.size();
    return {};
  }
  if (start > 0 && line[start - 1] == '"') {
    const std::size_t close = line.find('"', start);
    if (close != std::string_view::npos && (close + 1 == line.size() || line[close + 1] == ' ')) {
      const std::string_view item = line.substr(start, close - start);
      start = std::min(close + 3, line.size());
      return item;
    }
  }
  const std::size_t blank = line.find(' ', start);
  if (blank == std::string_view::npos) {
    std::string_view rest = line.substr(start);
    if (!rest.empty() && rest.back() == '"') rest.remove_suffix(1);
    start = line.size();
    return rest;
  }
  std::string_view item =
      blank >= start + 2 ? line.substr(start, blank - start - 1) : std::string_view();
  start = blank + 2;
  return item;
}

// The offset where a project line's first item starts: just after its opening double quote.
constexpr std::size_t kFirstItem = 1;

// Takes the first three items of a project line (takeItem).
ProjectEntry parseProjectLine(std::string_view line) {
  std::size_t start = kFirstItem;
  ProjectEntry entry;
  entry.name = takeItem(line, start);
  entry.directory = takeItem(line, start);
  entry.projectFile = takeItem(line, start);
  return entry;
}

// The name item of a project line, as parseProjectLine takes it, without copying it.
std::string_view projectLineName(std::string_view line) {
  std::size_t start = kFirstItem;
  return takeItem(line, start);
}

// What a field of the workspace file is to the project list.
enum class ListField { header, projectLine, other };

// Applies the list's section rules to one field: a field holding "[PROJECTS]" starts a list, one
// holding "[INFORMATION]" ends it, and every other field inside a list is a project line.
// `sectionFlag` carries whether a list is open from one field of a pass to the next.
ListField classifyField(std::string_view field, std::int8_t& sectionFlag) {
  if (findText(1, field, "[PROJECTS]") != 0) {
    sectionFlag = 1;
    return ListField::header;
  }
  if (findText(1, field, "[INFORMATION]") != 0) sectionFlag = 0;
  return sectionFlag == 1 ? ListField::projectLine : ListField::other;
}

// Sets the table's flag when `name`, a project line's name, is run.newName as file names compare.
void noteProjectName(DuplicationRun& run, std::string_view name) {
  if (!run.projects.listsNewName && platform::namesEqualAsFileNames(name, run.newName)) {
    run.projects.listsNewName = true;
  }
}

void printMenuLine(std::int8_t row, std::string_view name) {
  printText(formatNumber(row));
  printText(" : ");
  printFileText(joinText(name, "\r\n"));
}

// Keeps the project line being read when it is the first to have the name given on the command
// line, `name` being its name.
void noteNamedProject(DuplicationRun& run, std::string_view name) {
  ProjectTable& table = run.projects;
  if (run.projectName && !table.listsProjectName && name == *run.projectName) {
    table.listsProjectName = true;
    table.named = parseProjectLine(run.currentField);
  }
}

// A line beyond the table's rows is only counted and its name looked at, so that the list costs
// no memory for it.
void takeProjectLine(DuplicationRun& run, bool showMenu) {
  ProjectTable& table = run.projects;
  if (table.count >= kProjectRows) {
    ++table.unlisted;
    const std::string_view name = projectLineName(run.currentField);
    noteProjectName(run, name);
    noteNamedProject(run, name);
    return;
  }
  ++table.count;
  ProjectEntry& row = table.rows[static_cast<std::size_t>(table.count - 1)];
  row = parseProjectLine(run.currentField);
  noteProjectName(run, row.name);
  noteNamedProject(run, row.name);
  if (showMenu) printMenuLine(table.count, row.name);
}

void takeListField(DuplicationRun& run, bool showMenu) {
  switch (classifyField(run.currentField, run.sectionFlag)) {
    case ListField::header:
      run.projects.count = 0;
      run.projects.unlisted = 0;
      run.projects.listsProjectName = false;
      run.projects.named = ProjectEntry();
      return;
    case ListField::projectLine:
      takeProjectLine(run, showMenu);
      return;
    case ListField::other:
      return;
  }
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

bool lookForNewName(DuplicationRun& run) {
  run.projects.listsNewName = false;
  std::int8_t sectionFlag = 0;
  return readFieldsOf(run, run.workspacePath, [&] {
    if (classifyField(run.currentField, sectionFlag) == ListField::projectLine) {
      noteProjectName(run, projectLineName(run.currentField));
    }
  });
}

void selectGivenProject(DuplicationRun& run, std::string_view answer) {
  for (std::int8_t row = 1; row <= run.projects.count; ++row) {
    if (answer == formatNumber(row)) {
      run.selection = row;
      run.byName = false;
      return;
    }
  }
  run.byName = true;
}

bool selectionIsValid(const DuplicationRun& run) {
  if (run.byName ? !run.projects.listsProjectName
                 : run.selection < 1 || run.selection > kProjectRows) {
    return false;
  }
  return !textEquals(selectedProject(run).name, "");
}
