// Fuzz target: the workspace's project list, read by readProjectList from a file of arbitrary
// bytes with the console captured. The rows, the names and the menu must be those that the
// rules of the list give: the list runs from a "[PROJECTS]" field to an "[INFORMATION]" field,
// each field in it is a project line whose items are quoted or end at blanks, and 20 rows are
// listed at most.
// The new name is then looked for (lookForNewName, rereadProjectList): found for a name that
// some line has, not found for a name that none has, the table otherwise unchanged.
// An even first byte wraps the rest of the input in the two headers.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/steps.h"
#include "platform/platform.h"
#include "textfile/textfile.h"

namespace {

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "project list: %s\n", what);
  std::abort();
}

const std::string& scratchPath() {
  // In memory where the system offers it: the file is written anew for every input.
  static const std::string path =
      std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/projdup-fuzz-list-" +
      std::to_string(::getpid());
  static const bool removedAtExit = [] {
    return std::atexit([] { std::remove(scratchPath().c_str()); }) == 0;
  }();
  (void)removedAtExit;
  return path;
}

std::string& captured() {
  static std::string output;
  return output;
}

// The three items of a project line: the first starts after the opening double quote, each next
// one two bytes past the blank that ended the one before. An item after a double quote whose
// closing double quote stands before a blank or at the line's end is the bytes between the two,
// blanks included. Any other item ends before the byte that stands before the next blank; one
// without a blank after it is the rest of the line less a closing double quote, and the items
// after it are empty; a blank where an item should start gives the empty item.
ProjectEntry expectedEntry(const std::string& line) {
  ProjectEntry entry;
  std::array<Text*, 3> items = {&entry.name, &entry.directory, &entry.projectFile};
  std::size_t start = 1;  // 0-based index of the item's first byte
  for (Text* item : items) {
    if (start >= line.size()) {
      item->clear();
      continue;
    }
    const std::size_t close = line.find('"', start);
    const bool quoted = line[start - 1] == '"' && close != std::string::npos &&
                        (close + 1 == line.size() || line[close + 1] == ' ');
    const std::size_t blank = quoted ? close + 1 : line.find(' ', start);
    if (quoted) {
      *item = line.substr(start, close - start);
    } else if (blank == std::string::npos) {
      *item = line.substr(start);
      if (!item->empty() && item->back() == '"') item->pop_back();
    } else {
      *item = blank >= start + 2 ? line.substr(start, blank - start - 1) : "";
    }
    start = blank == std::string::npos ? line.size() : blank + 2;
  }
  return entry;
}

bool sameEntry(const ProjectEntry& left, const ProjectEntry& right) {
  return left.name == right.name && left.directory == right.directory &&
         left.projectFile == right.projectFile;
}

bool sameTable(const ProjectTable& left, const ProjectTable& right) {
  if (left.count != right.count || left.unlisted != right.unlisted) return false;
  for (std::size_t row = 0; row < left.rows.size(); ++row) {
    if (!sameEntry(left.rows[row], right.rows[row])) return false;
  }
  return true;
}

// Sets `run.newName` to `name` and checks what lookForNewName and rereadProjectList find: the
// flag is `listed`, the table is otherwise the listing's, and nothing is printed.
void checkLookUp(DuplicationRun& run, const Text& name, bool listed) {
  const ProjectTable listing = run.projects;
  const std::string menu = captured();
  run.newName = name;
  run.projects.listsNewName = !listed;
  check(lookForNewName(run), "the look for the new name did not read a readable file");
  check(run.projects.listsNewName == listed,
        listed ? "a line's name was not found" : "a name of no line was found");
  check(sameTable(run.projects, listing), "the look for the new name changed the table");
  check(rereadProjectList(run), "the list of a readable file was not read again");
  check(run.projects.listsNewName == listed,
        listed ? "a line's name was not found again" : "a name of no line was found again");
  check(sameTable(run.projects, listing), "the list read again differs");
  check(captured() == menu, "the look for the new name printed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool hooked = [] {
    platform::Platform hooks = platform::nativePlatform();
    hooks.writeConsolePieces = [](std::span<const platform::ConsolePiece> pieces) {
      for (const platform::ConsolePiece& piece : pieces) captured().append(piece.bytes);
    };
    platform::installPlatform(std::move(hooks));
    return true;
  }();
  (void)hooked;
  if (size == 0) return 0;
  std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) == 0) file = "[PROJECTS]\r\n" + file + "\r\n[INFORMATION]\r\n";
  {
    std::ofstream out(scratchPath(), std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    check(static_cast<bool>(out), "cannot write the scratch file");
  }

  captured().clear();
  DuplicationRun run;
  run.workspacePath = scratchPath();
  check(readProjectList(run), "the list of a readable file was not read");

  // The list by the rules, over the fields as the reader gives them.
  std::array<ProjectEntry, kProjectRows> rows;
  std::vector<Text> names;
  int count = 0;
  int unlisted = 0;
  bool inList = false;
  std::string menu;
  check(openFile(scratchPath(), OpenMode::read, 1).ok, "cannot open the scratch file");
  Text field;
  FieldRead account;
  do {
    check(readField(1, field, account).ok, "a read failed");
    if (account.outcome != ReadOutcome::field) continue;
    if (field.find("[PROJECTS]") != std::string::npos) {
      inList = true;
      count = 0;
      unlisted = 0;
      continue;
    }
    if (field.find("[INFORMATION]") != std::string::npos) inList = false;
    if (!inList) continue;
    ProjectEntry entry = expectedEntry(field);
    names.push_back(entry.name);
    if (count == kProjectRows) {
      ++unlisted;
      continue;
    }
    rows[static_cast<std::size_t>(count++)] = entry;
    menu += std::to_string(count) + " : " + entry.name + "\r\n";
  } while (!atEnd(1));
  (void)closeFile(1);
  if (unlisted > 0) menu += std::string(kTooManyProjects) + "\r\n";

  check(run.projects.count == count, "another count of rows");
  check(run.projects.unlisted == unlisted, "another count of unlisted lines");
  for (std::size_t row = 0; row < rows.size(); ++row) {
    check(sameEntry(run.projects.rows[row], rows[row]), "a row differs from its line's items");
  }
  check(captured() == menu, "the menu differs");
  // The listing compares the names with the run's new name too, here still empty.
  const bool emptyNameListed =
      std::any_of(names.begin(), names.end(), [](const Text& name) { return name.empty(); });
  check(run.projects.listsNewName == emptyNameListed, "the empty name found otherwise");

  // A name of some line, picked by the first byte, and a name longer than every line's.
  Text longest;
  for (const Text& name : names) {
    if (name.size() > longest.size()) longest = name;
  }
  if (!names.empty()) checkLookUp(run, names[data[0] % names.size()], true);
  checkLookUp(run, longest + "x", false);
  return 0;
}
