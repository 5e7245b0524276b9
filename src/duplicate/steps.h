// The run's steps, in the order the run takes them, grouped as the README numbers them, each
// group with the files that hold it.
#pragma once

#include <string_view>

#include "duplicate/duplicate.h"
#include "text/replace.h"

// Those that return bool return false when the run cannot go on; the step has then printed what
// failed (the path and the system's reason) and closed its slots.

// 0. The typed workspace path (workspace_path.cpp).

// Takes off what comes with a typed or pasted path but is no part of it: a UTF-8 byte-order mark
// at its start and one pair of surrounding double quotes.
void cleanTypedPath(Text& path);
// Makes run.workspacePath absolute, so that every path the run writes into the IDE's files is.
[[nodiscard]] bool makeWorkspacePathAbsolute(DuplicationRun& run);

// 1. The project list and the answers checked against it (project_list.cpp, new_name.cpp), the
// lock (workspace_lock.cpp), and what killed runs left (killed_runs.cpp).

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
// kCannotLookUp and `lookUp` (when given) receives the system's failure.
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

// 2. The scan (scan.cpp).

// Finds the startup and main C files in the selected project file, and keeps in `named` the
// fields that may name other files in the project's directory, for copyNamedFiles.
[[nodiscard]] bool scanProjectFile(DuplicationRun& run, NamedFieldScan& named);

// 3. The new directory (destination.cpp).

// Computes the destination paths, checks what can be checked before anything is made (every
// path within the system's limits, the workspace file and an existing backup replaceable, the
// workspace directory taking new files), and creates the new project directory with its
// kUnfinishedMarker.
[[nodiscard]] bool planDestination(DuplicationRun& run);

// 4. The copies: the seven files (project_copies.cpp), then the files the project file names
// (named_files.cpp).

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

// 5. The new project file (project_rewrite.cpp), made durable with the rest of the new project
// (killed_runs.cpp).

// Writes the new project file from the selected one with the old paths and name replaced, and
// gives in `notes` what the registration and the review take from it.
[[nodiscard]] bool rewriteProjectFile(DuplicationRun& run, RewriteNotes& notes);
// Applies the rewrite's replacements to `field`, one field of the selected project file, and
// gives it as the new project file holds it: each search text of projectSearches in turn, every
// whole occurrence of it (replaceEveryWholePath; the directory also before a path separator),
// but the name, whose first whole occurrence alone is replaced, and only in the field after a
// "[PROJECT_DETAILS]" header. `searches` is not looked at. `sectionFlag` carries the details
// header from one field of a pass to the next (0 at the start of a pass). With `echo` each rule
// that changed the field shows it on the console once. Returns that nothing is known of where
// the old directory stands in the field as replaced.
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

// 6. The registration (registration.cpp), or else the removal of what the run made
// (removal.cpp).

// Keeps a backup of the workspace file and registers the new project in it, then takes the
// kUnfinishedMarker out of the new directory. An interruption before the workspace file is
// replaced stops it there. The new project's
// line is the one the rewrite noted, or else the one read from the new project file's details
// fields (the last header wins); without one, or when it names another project, it is made from
// the new project's own name and paths.
[[nodiscard]] bool registerProject(DuplicationRun& run, const RewriteNotes& notes);
// Removes what run.made holds, the last made first, unless the workspace already names the new
// project; tells that the new project was removed, and names whatever could not be.
void removeMadePaths(DuplicationRun& run);

// 7. The review (review.cpp).

// Notes in `review` the read that the rewrite has just written: run.fieldRead and, when
// `outcome` is a field, the field as replaced in run.currentField. `directory` is not looked at.
void noteWrittenRead(const DuplicationRun& run, LineReview& review, ReadOutcome outcome,
                     const PrefixPlaces& directory);
// Ends those notes after the rewrite's last read: a last line without a line end counts too.
void noteWrittenEnd(LineReview& review);
// Tells what the new project still takes from the old one, changing nothing and never failing
// the run: every line of the copied settings files and of the new project file that names the old
// directory (namesDirectory: wherever it starts, letter case ignored where the file system
// ignores it; file, line number, the line cut to a readable length), and
// every file of run.namedFiles that the new project file names in the new directory and that is
// not there. A settings file that is missing is passed over; one that cannot be read is told.
// The new project file's lines are those the rewrite noted, or else read from it.
void reviewNewProject(DuplicationRun& run, const RewriteNotes& notes);
