// The duplication run: one pass through a fixed sequence of steps over one DuplicationRun record,
// driven by three console answers, with a progress message before each step.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "duplicate/path_kinds.h"
#include "text/replace.h"
#include "text/text.h"
#include "textfile/temporary_file.h"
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

// Every path the run reads or writes.
inline constexpr int kCopyPairs = 7;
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
// the plan (planSearches): on a large project file most fields name the old directory, and
// looking for it once spares a search for each text that begins with it.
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

// The whole tool: asks, duplicates, reports, and ends the process. Never returns.
[[noreturn]] void runDuplication();

// The steps, in the order the run takes them. Those that return bool return false when the run
// cannot go on; the step has then printed what failed (the path and the system's reason) and
// closed its slots.

// Takes off what comes with a typed or pasted path but is no part of it: a UTF-8 byte-order mark
// at its start and one pair of surrounding double quotes.
void cleanTypedPath(Text& path);
// Makes run.workspacePath absolute, so that every path the run writes into the IDE's files is.
[[nodiscard]] bool makeWorkspacePathAbsolute(DuplicationRun& run);
// Reads the workspace file's "[PROJECTS]" list into run.projects and prints the menu.
[[nodiscard]] bool readProjectList(DuplicationRun& run);
// Reads the list again into a fresh run.projects, printing nothing: the workspace as another run
// may have left it while this one waited for its answers.
[[nodiscard]] bool rereadProjectList(DuplicationRun& run);
// Reads the workspace file's project lines once more, as the listing reads them, and sets only
// run.projects.listsNewName, which checkNewName reads: whether one of them has run.newName as its
// name. The rows and the counts are left as they are.
[[nodiscard]] bool lookForNewName(DuplicationRun& run);
// Selects the project that `answer`, given on the command line, names: the listed row whose
// number the menu shows as `answer`, or else the project that run.projectName names.
void selectGivenProject(DuplicationRun& run, std::string_view answer);
// True when run.selection names a listed row whose name is not empty, or, by name, when the list
// has a project of that name.
bool selectionIsValid(const DuplicationRun& run);
// The message that refuses run.newName, or an empty view when the name is acceptable. A path of
// that name beside the workspace refuses it, unless it is a directory that an unfinished copy
// left (it holds kUnfinishedMarker), which clearKilledRunLeftovers removes.
// When the system cannot say whether the name is taken beside the workspace file, the message is
// kNameNotLookedUp and `lookUp` (when given) receives the system's failure.
std::string_view checkNewName(const DuplicationRun& run, Status* lookUp = nullptr);
// Takes the lock that runs on one workspace directory share into `lock`, waiting a few seconds
// for another run to finish; it is held until `lock` is closed.
[[nodiscard]] bool lockWorkspace(const DuplicationRun& run, platform::FileHandle& lock);
// Clears what runs that were killed left of their work on this workspace, while `lock` is held
// (so no live run can own it): the temporary files beside the workspace file, and the new
// project's directory when it is marked as an unfinished copy (the workspace cannot name it:
// checkNewName refuses a listed name first). Says which directory it removed; a removal that
// fails is told and ends the run.
[[nodiscard]] bool clearKilledRunLeftovers(const DuplicationRun& run);
// The file that marks a new project directory as an unfinished copy from its creation until
// the registration, so that a later run can tell what an interrupted or killed run left from a
// folder of the user's.
inline constexpr std::string_view kUnfinishedMarker = ".projdup-incomplete";
Text unfinishedMarkerIn(std::string_view directory);
// Finds the startup and main C files in the selected project file, and keeps in `named` the
// fields that may name further files in the project's directory, for copyNamedFiles.
[[nodiscard]] bool scanProjectFile(DuplicationRun& run, NamedFieldScan& named);
// Computes the destination paths, checks what can be checked before anything is made (every
// path within the system's limits, the workspace file and an existing backup replaceable, the
// workspace directory taking new files), and creates the new project directory with its
// kUnfinishedMarker.
[[nodiscard]] bool planDestination(DuplicationRun& run);
// Copies the seven files. A file that the source project does not have is told and left out, as
// the source lacks it too; a copy that fails is reported, the others are still made, and the step
// then fails.
[[nodiscard]] bool copyProjectFiles(DuplicationRun& run);
// Copies each regular file that a field of the selected project file names inside its directory
// to the path that the same field of the new project file names (replaceProjectPaths), making
// the folders on the way inside the new directory, and keeps them in run.namedFiles. A path
// with a "." or ".." part, one that leaves the directory through a link, and a destination that
// exists already are told and not copied; directories and paths that name nothing are passed
// over. Says how many it copied; fails when a file that is there cannot be copied. The copy step
// runs it after copyProjectFiles, even when one of the seven failed, so that every failure is
// told. The fields are those `named` kept, or, when it could not keep them all, the project
// file's, read again.
[[nodiscard]] bool copyNamedFiles(DuplicationRun& run, NamedFieldScan& named);
// Takes one field of the scan (run.currentField) for copyNamedFiles: keeps it in `named` when a
// path of it in the project's directory may name a file, looking the paths up, while there is
// room. `afterHeader` says that it follows a details header.
void keepNamedField(const DuplicationRun& run, NamedFieldScan& named, bool afterHeader);
// Applies the rewrite's replacements to `field`, one field of the selected project file, and
// gives it as the new project file holds it: the first whole occurrence of each search text of
// projectSearches in turn, the name only in the field after a "[PROJECT_DETAILS]" header. The
// texts that `searches` marks are searched for only where the old directory stands in the field
// as it stands then, and not at all when it does not. `sectionFlag` carries the details header
// from one field of a pass to the next (0 at the start of a pass). With `echo` each change shows
// the field on the console. Returns what is known of where the old directory stands in the
// field as replaced (nothing sought when it cannot tell).
PrefixPlaces replaceProjectPaths(const DuplicationRun& run, const SearchPlan& searches, Text& field,
                                 std::int8_t& sectionFlag, bool echo);
// The searches for the plan as it stands (after planDestination).
SearchPlan planSearches(const DuplicationRun& run);
// Follows the details header from one field of a pass to the next, as replaceProjectPaths does:
// a field holding "[PROJECT_DETAILS]" sets `sectionFlag`, and the field after it clears it.
// Returns true for that field after the header, the one whose project name is replaced.
[[nodiscard]] bool followDetailsHeader(std::string_view field, std::int8_t& sectionFlag);
// Makes the new project durable before the workspace names it: one sync of the file system that
// holds it where the system has one (platform::kSyncsWholeFileSystems), or else a sync of every
// directory the run made, the deepest first, so that their entries survive a power loss (the
// files were forced to the disk as they were written). The new directory's entry in the
// workspace directory is synced with the backup's, before the workspace file is replaced.
[[nodiscard]] bool syncNewProject(const DuplicationRun& run);
// Writes the new project file from the selected one with the old paths and name replaced, and
// gives in `notes` what the registration and the review take from it.
[[nodiscard]] bool rewriteProjectFile(DuplicationRun& run, RewriteNotes& notes);
// Removes what run.made holds, the last made first, unless the workspace already names the new
// project; tells that the new project was removed, and names whatever could not be.
void removeMadePaths(DuplicationRun& run);
// Keeps a backup of the workspace file and registers the new project in it, then takes the
// kUnfinishedMarker out of the new directory. An interruption before the workspace file is
// replaced stops it there. The new project's
// line is the one the rewrite noted, or else the one read from the new project file's details
// fields (the last header wins); without one, or when it names another project, it is made from
// the new project's own name and paths.
[[nodiscard]] bool registerProject(DuplicationRun& run, const RewriteNotes& notes);
// Notes in `review` the read that the rewrite has just written: run.fieldRead and, when
// `outcome` is a field, the field as replaced in run.currentField, with what replaceProjectPaths
// knew of where the old directory stands in it (`directory`).
void noteWrittenRead(const DuplicationRun& run, LineReview& review, ReadOutcome outcome,
                     const PrefixPlaces& directory);
// Ends those notes after the rewrite's last read: a last line without a line end counts too.
void noteWrittenEnd(LineReview& review);
// Tells what the new project still takes from the old one, changing nothing and never failing
// the run: every line of the copied settings files and of the new project file where the old
// directory stands as a whole path (file, line number, the line cut to a readable length), and
// every file of run.namedFiles that the new project file names in the new directory and that is
// not there. A settings file that is missing is passed over; one that cannot be read is told.
// The new project file's lines are those the rewrite noted, or else read from it.
void reviewNewProject(DuplicationRun& run, const RewriteNotes& notes);

// The paths in the new directory that the run has made, by name as the file system compares
// names, so that whether one is there needs no look-up: the new directory holds only what the
// run made in it.
class MadePathIndex {
 public:
  // Everything in run.made.
  explicit MadePathIndex(const DuplicationRun& run);
  void add(const MadePath& made);
  // Whether the run made `path`, as a directory or a file.
  enum class Made { no, file, directory };
  Made find(std::string_view path) const;

 private:
  std::string keyOf(std::string_view path) const;
  const DuplicationRun& run_;
  std::unordered_map<std::string, bool> made_;  // directory or not, by key
};

// Tells in `*exists` whether something is at `path`: a path that the run made is there, and in
// a dry run, which makes no new directory, nothing else in it is; any other is looked up.
[[nodiscard]] Status lookUpMadePath(const DuplicationRun& run, const MadePathIndex& index,
                                    const Text& path, bool* exists);
// What a dry run tells in place of what it does not do: `what` (a kDryRun message), ": " and
// `path`, and CR LF; for a copy, kDryRunCopy, ": ", the source, " -> " and the destination.
void tellUndone(std::string_view what, std::string_view path);
void tellUndoneCopy(const CopyPair& pair);

// The selected project; only valid after selectionIsValid.
const ProjectEntry& selectedProject(const DuplicationRun& run);
// The workspace path up to and including its last path separator; empty when it has none.
inline Text workspaceDirectoryOf(std::string_view workspacePath) {
  return directoryOf(workspacePath);
}
// `name` in `directory` (a path without a trailing separator), joined by the system's separator.
Text pathInDirectory(std::string_view directory, std::string_view name);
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
