// The duplication run: one pass through a fixed sequence of steps over one DuplicationRun record,
// driven by three console answers, with a progress message before each step.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "duplicate/path_kinds.h"
#include "text/text.h"
#include "textfile/textfile.h"

// One project line of the workspace file: three double-quoted items separated by single blanks.
struct ProjectEntry {
  Text name;
  Text directory;
  Text projectFile;
};

// The projects the workspace lists, numbered from 1 as the menu shows them.
inline constexpr int kProjectRows = 20;
struct ProjectTable {
  std::array<ProjectEntry, kProjectRows> rows;
  std::int8_t count = 0;  // rows filled by the current "[PROJECTS]" section
  int unlisted = 0;       // project lines beyond the table's rows, not shown
  // Some project line that the last pass over the list read (listed or not, in any "[PROJECTS]"
  // section) has run.newName as its name, as file names compare; no line's name is kept for it.
  bool listsNewName = false;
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

// A line of a file under review: its number, its first bytes, its size and whether the old
// directory stands in it as a whole path.
struct ReviewedLine {
  std::size_t number = 1;
  Text head;             // enough of the line's first bytes to show it cut at a character's end
  std::size_t size = 0;  // every byte of the line, its line end aside
  bool namesOld = false;
};

// The lines of the new project file that still name the old directory, noted by the rewrite as
// it wrote them so that the review need not read the file again. Only a few are kept: a file
// with more is read again by the review, as is one that the rewrite did not note.
struct LineReview {
  bool noted = false;  // the rewrite noted every line it wrote, and no more than fit
  std::vector<ReviewedLine> found;
  ReviewedLine current;  // the line being written
};

// How the passes that replace the paths field by field make their searches, decided once from
// the plan (planSearches).
struct SearchPlan {
  // Bit ProjectSearch (duplicate/rewrite_paths.h) set for each search text of the rewrite that
  // begins with the selected project's directory: replaceProjectPaths looks for it only where
  // the directory stands in a field.
  std::uint8_t afterDirectory = 0;
  // The new directory begins with the old one and holds it nowhere else
  // (holdsPrefixOnlyAtStart): a field whose only place of the old directory is replaced by it
  // then holds the old directory there alone, so its places stay known.
  bool newDirHoldsOldOnlyAtStart = false;
};

// What the rewrite noted as it wrote the new project file, handed to the registration and the
// review so that neither reads the file again. A rewrite whose replacements could make the file
// divide into fields otherwise than as written (replacementsMaySplitFields) notes nothing: the
// file is then read back.
struct RewriteNotes {
  // The workspace line that the new file's details fields give, in `detailsLine` (empty when
  // none gives one): the line that reading the file back would give.
  bool detailsLineNoted = false;
  Text detailsLine;
  // The file's last field is a "[PROJECT_DETAILS]" header: a search of the file read back
  // begins after one.
  bool endsAfterHeader = false;
  // The lines that still name the old directory, for reviewNewProject.
  LineReview review;
};

// A field of the selected project file that names a path in the project's directory where a
// file may be, kept by the scan for the copy of the named files.
struct NamedField {
  Text field;
  bool afterHeader = false;  // it follows a "[PROJECT_DETAILS]" header: the name is replaced in it
};

// What the scan hands to the copy of the named files: the fields whose paths may name a file in
// the project's directory, and what it found at those paths. Beyond kNamedFieldBytes of them
// none is kept and `complete` is false: the copy reads the project file again.
inline constexpr std::size_t kNamedFieldBytes = std::size_t{4} << 20;
struct NamedFieldScan {
  std::vector<NamedField> fields;
  std::size_t bytes = 0;
  bool complete = true;
  PathKinds kinds;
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
  Text newProjectLine;  // the new project's line in the workspace file, made by the registration
  Text currentField;    // every field of every pass is read into this one text
  FieldRead fieldRead;  // what the last readField consumed besides the field
  std::int8_t sectionFlag = 0;
  std::vector<MadePath> made;  // in the order they were made
  bool registered = false;     // the workspace file names the new project
  // Each regular file that a field of the selected project file names in its directory, other
  // than the project file and the seven copies at their own places, with the path that the same
  // field of the new project file gives it, whether it was copied there or not.
  std::vector<CopyPair> namedFiles;
};

// How the run ends: the pause before the process exits, and the exit code.
struct RunEnding {
  std::uint32_t milliseconds = 3000;
  int exitCode = 0;
};

// The whole tool: asks, duplicates and reports; gives the exit code with which the process ends.
[[nodiscard]] int runDuplication();

// What a dry run tells in place of what it does not do: `what` (a kDryRun message), ": " and
// `path`, and CR LF; for a copy, kDryRunCopy, ": ", the source, " -> " and the destination.
void tellUndone(std::string_view what, std::string_view path);
void tellUndoneCopy(const CopyPair& pair);

// The selected project; only valid after selectionIsValid.
const ProjectEntry& selectedProject(const DuplicationRun& run);
// Prints `text` followed by CR LF in one write.
void printLine(std::string_view text);
// printLine of a warning (printWarning).
void printWarningLine(std::string_view text);
// Tells that another program has the file of `status` open, and that the workspace is to be
// closed in the IDE before a run: an IDE that holds it writes its own copy back over the
// registration.
void printHeldElsewhere(const Status& status);
// printHeldElsewhere for a file that another program holds, printFailure of `what` otherwise.
void reportFailure(std::string_view what, const Status& status);
