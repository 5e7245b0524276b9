// The duplication run: one pass through a fixed sequence of steps over one DuplicationRun record,
// driven by three console answers, with a progress message before each step.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"
#include "textfile/textfile.h"

// One project line of the workspace file: three double-quoted items separated by single blanks.
struct ProjectEntry {
  Text name;
  Text directory;
  Text projectFile;
  // Equal when every item is, byte for byte.
  bool operator==(const ProjectEntry&) const = default;
};

// The projects the workspace lists, numbered from 1 as the menu shows them.
inline constexpr int kProjectRows = 20;
struct ProjectTable {
  std::array<ProjectEntry, kProjectRows> rows;
  std::int8_t count = 0;  // rows filled by the current "[PROJECTS]" section
  int unlisted = 0;       // project lines beyond the table's rows, not shown
  // The name of every project line read (listed or not, in any "[PROJECTS]" section), for
  // listsName.
  std::vector<Text> names;
  // Whether a project line read has its directory or its project file in the new directory,
  // as the list read again under the lock tells (the first reading leaves it false).
  bool namesNewDirectory = false;
  // The first project line of the current "[PROJECTS]" section whose name is run.projectName,
  // byte for byte, beyond the table's rows too, when it has one.
  bool listsProjectName = false;
  ProjectEntry named;
};

// One file copied into the new project.
struct CopyPair {
  Text source;
  Text destination;
};

// The seven copies, by their place in FilePlan::copies.
enum ProjectCopy : std::size_t {
  kSessionCopy,     // defaultsession.hsf
  kTpsCopy,         // P.tps as N.tps
  kNavCopy,         // P.nav as N.nav
  kStartupCopy,     // the startup file as Nstart.src
  kMainCCopy,       // the main C file as N.c
  kTypesBeepCCopy,  // types_beep.c
  kTypesBeepHCopy,  // types_beep.h
  kCopyPairs,
};

// Every path the run reads or writes.
struct FilePlan {
  // The selected project's directory from its ninth byte on. The earlier tool matched project
  // files by this key, and the first eight bytes stay unchecked so that it finds the same files.
  Text directoryKey;
  Text sourceSrc;     // the startup file named by the project file; empty when none was found
  Text sourceC;       // the main C file named by the project file; empty when none was found
  Text workspaceDir;  // the workspace path up to and including its last separator
  Text newDir;
  Text newProjectFile;
  std::array<CopyPair, kCopyPairs> copies;
};

// A file or directory that the run made, to be removed if the run cannot finish.
struct MadePath {
  Text path;
  bool directory = false;
};
// What the run made, in the order it was made: each step that makes something appends it there,
// noted before it is made, and the removal takes it back the last first.
using MadePaths = std::vector<MadePath>;

// A line of the new project file that still names the old directory as a whole path: its
// number, its first bytes and its size.
struct ReviewedLine {
  std::size_t number = 1;
  Text head;             // enough of the line's first bytes to show it cut at a character's end
  std::size_t size = 0;  // every byte of the line, its line end aside
  bool namesOld = false;
};

// What the rewrite gives the registration and the review: the workspace line that the new
// project file's details fields give (empty when none gives one), and the lines of the new file
// that still name the old directory.
struct RewrittenProject {
  Text detailsLine;
  std::vector<ReviewedLine> linesNamingOld;
};

// What the copy of the named files does for one path the project file names, as the look-ups
// made before anything is created found it: copy the file, tell why it is not copied, or tell a
// look-up that failed.
struct NamedFileStep {
  enum class Kind : std::uint8_t { copy, notCopied, failed };
  Kind kind = Kind::copy;
  CopyPair pair;         // copy: the file and the path the new project file gives it
  std::string_view why;  // notCopied: the kNotCopied text, told with `told`
  Text told;
  Status failure;  // failed: what the system said
};

// What the look-ups before anything is made found of the files the copy step copies: whether
// each of the seven copies' sources is there (or the look-up that failed), the steps of the copy
// of the named files in the order the copy takes them, and every named file, copied or not,
// with the path the new project file gives it, for the review.
struct CopyLookUps {
  std::array<Status, kCopyPairs> sourceLookUps;
  std::array<bool, kCopyPairs> sourceThere{};
  std::vector<NamedFileStep> namedSteps;
  std::vector<CopyPair> namedFiles;
};

// The run's state; it lives for the whole run and every field starts empty or zero.
struct DuplicationRun {
  // The run tells what it would make, copy, write and register, and makes and changes nothing.
  bool dryRun = false;
  Text workspacePath;
  ProjectTable projects;
  std::int8_t selection = 0;
  // The project given on the command line, which the listing looks for by name; with `byName`
  // the project so named (projects.named) is the selected one, not a row of the menu.
  std::optional<Text> projectName;
  bool byName = false;
  Text newName;
  FilePlan plan;
};

// How the run ends: the pause before the process exits, and the exit code.
struct RunEnding {
  std::uint32_t milliseconds = 3000;
  int exitCode = 0;
};

// The whole tool: asks, duplicates and reports; gives the exit code with which the process ends.
[[nodiscard]] int runDuplication();

// What a dry run tells in place of a copy it does not make (printAbout tells the rest):
// kDryRunCopy, ": ", the source, " -> " and the destination, and CR LF.
void tellUndoneCopy(const CopyPair& pair);

// The selected project; only valid after selectionIsValid.
const ProjectEntry& selectedProject(const DuplicationRun& run);
// Prints `text` followed by CR LF in one write.
void printLine(std::string_view text);
// printLine of a warning (printWarning).
void printWarningLine(std::string_view text);
// printFailure of `what` and `status`; for a file that another program holds, a warning that
// names it and tells that the workspace is to be closed in the IDE before a run: an IDE that
// holds it writes its own copy back over the registration.
void reportFailure(std::string_view what, const Status& status);
