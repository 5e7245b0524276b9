// The workspace's "[PROJECTS]" list: reading it into the table, the menu, the names of its lines,
// and the choice.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/paths.h"
#include "duplicate/read_file.h"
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

// Takes the first three items of a project line (takeItem), the first just after the line's
// opening double quote.
ProjectEntry parseProjectLine(std::string_view line) {
  std::size_t start = 1;
  ProjectEntry entry;
  entry.name = takeItem(line, start);
  entry.directory = takeItem(line, start);
  entry.projectFile = takeItem(line, start);
  return entry;
}

// A line of the menu: the row's number and " : " (the tool's text), then its name and the line
// end (the file's).
struct MenuLine {
  Text head;
  Text name;
};
using MenuLines = std::vector<MenuLine>;

// Writes the menu lines that `menu` holds in one write, and empties it.
void writeMenuLines(MenuLines& menu) {
  std::vector<platform::ConsolePiece> pieces;
  pieces.reserve(2 * menu.size());
  for (const MenuLine& line : menu) {
    pieces.push_back(ownText(line.head));
    pieces.push_back(fileText(line.name));
  }
  printPieceList(pieces);
  menu.clear();
}

// Adds the menu line of `row` to `menu`, which is written once it holds a table's rows: a
// workspace's whole menu goes out in one write, and a file of many "[PROJECTS]" sections is held
// a few lines at a time.
void addMenuLine(MenuLines& menu, std::int8_t row, std::string_view name) {
  menu.push_back({joinText(formatNumber(row), " : "), joinText(name, "\r\n")});
  if (menu.size() == kProjectRows) writeMenuLines(menu);
}

// The "[PROJECTS]" list of the workspace file's bytes: a field holding "[PROJECTS]" starts a list
// (the rows count again from 1), one holding "[INFORMATION]" ends it, and every other field
// inside a list is a project line. A line beyond the table's rows is only counted and its name
// kept. With `menu` each row's menu line is added to it as it is read (addMenuLine). With
// `newDir` the table tells whether a project line's directory or project file lies in it.
ProjectTable listProjects(std::string_view workspace, const std::optional<Text>& projectName,
                          MenuLines* menu, const std::optional<Text>& newDir) {
  ProjectTable table;
  bool inList = false;
  forEachField(workspace, [&](std::string_view field) {
    if (findText(1, field, "[PROJECTS]") != 0) {
      inList = true;
      table.count = 0;
      table.unlisted = 0;
      table.listsProjectName = false;
      table.named = ProjectEntry();
      return;
    }
    if (findText(1, field, "[INFORMATION]") != 0) inList = false;
    if (!inList) return;
    ProjectEntry entry = parseProjectLine(field);
    table.names.push_back(entry.name);
    if (newDir && !table.namesNewDirectory) {
      table.namesNewDirectory =
          isInDirectory(entry.directory, *newDir) || isInDirectory(entry.projectFile, *newDir);
    }
    if (projectName && !table.listsProjectName && entry.name == *projectName) {
      table.listsProjectName = true;
      table.named = entry;
    }
    if (table.count >= kProjectRows) {
      ++table.unlisted;
      return;
    }
    ++table.count;
    ProjectEntry& row = table.rows[static_cast<std::size_t>(table.count - 1)];
    row = std::move(entry);
    if (menu != nullptr) addMenuLine(*menu, table.count, row.name);
  });
  return table;
}

// Reads the workspace file whole and lists its projects (listProjects): the first time with the
// menu, again under the lock with the new directory that the answers give.
bool listWorkspace(DuplicationRun& run, bool again) {
  FileBytes workspace;
  if (!readFileOrTell(run.workspacePath, workspace)) return false;
  MenuLines menu;
  std::optional<Text> newDir;
  if (again) newDir = joinText(directoryOf(run.workspacePath), run.newName);
  run.projects = listProjects(workspace, run.projectName, again ? nullptr : &menu, newDir);
  writeMenuLines(menu);
  return true;
}

}  // namespace

bool readProjectList(DuplicationRun& run) {
  if (!listWorkspace(run, false)) return false;
  if (run.projects.unlisted > 0) printLine(kTooManyProjects);
  return true;
}

bool rereadProjectList(DuplicationRun& run) { return listWorkspace(run, true); }

bool listsName(const ProjectTable& projects, std::string_view name) {
  return std::ranges::any_of(projects.names, [&](const Text& listed) {
    return platform::namesEqualAsFileNames(listed, name);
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
