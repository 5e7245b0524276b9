// The run's steps, in the order the run takes them, in groups, each group with the files that
// hold it.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "duplicate/duplicate.h"
#include "text/whole_paths.h"
#include "textfile/textfile.h"

// Those that return bool return false when the run cannot go on; the step has then printed what
// failed (the path and the system's reason).

// The typed workspace path (workspace_path.cpp).

// Takes off what comes with a typed or pasted path but is no part of it: a UTF-8 byte-order mark
// at its start and one pair of surrounding double quotes.
void cleanTypedPath(Text& path);
// Makes run.workspacePath absolute, so that every path the run writes into the IDE's files is.
[[nodiscard]] bool makeWorkspacePathAbsolute(DuplicationRun& run);
// The file that run.workspacePath finally names once every link on the way is followed
// (resolvePath): the one the checks look at and the registration replaces, while a link on the
// way stays. Nothing, the failure told, when the system cannot resolve the path.
std::optional<Text> resolveWorkspaceFile(const DuplicationRun& run);

// The project list and the answers checked against it (project_list.cpp, new_name.cpp), and
// the lock (workspace_lock.cpp).

// Reads the workspace file whole, lists its "[PROJECTS]" into run.projects and prints the menu.
[[nodiscard]] bool readProjectList(DuplicationRun& run);
// Reads the list again into a fresh run.projects, printing nothing: the workspace as another run
// may have left it while this one waited for its answers; it tells too whether a project line
// lies in the new directory that the answers give (ProjectTable::namesNewDirectory).
[[nodiscard]] bool rereadProjectList(DuplicationRun& run);
// True when a project line that the list read has `name` as its name, as file names compare.
bool listsName(const ProjectTable& projects, std::string_view name);
// Selects the project that `answer`, given on the command line, names: the listed row whose
// number the menu shows as `answer`, or else the project that run.projectName names.
void selectGivenProject(DuplicationRun& run, std::string_view answer);
// True when run.selection names a listed row whose name is not empty, or, by name, when the list
// has a project of that name.
bool selectionIsValid(const DuplicationRun& run);
// The message that refuses run.newName, or an empty view when the name is acceptable. A path of
// that name beside the workspace refuses it, unless it is a directory that an unfinished copy
// left (it holds kUnfinishedMarker), which clearKilledRunLeftovers may remove.
// When the system cannot say whether the name is taken beside the workspace file, the message is
// kCannotLookUp and `lookUp` (when given) receives the system's failure.
std::string_view checkNewName(const DuplicationRun& run, Status* lookUp = nullptr);
// Takes the lock that runs on one workspace directory share into `lock`, waiting a few seconds
// for another run to finish; it is held until `lock` is closed.
[[nodiscard]] bool lockWorkspace(const DuplicationRun& run, platform::FileHandle& lock);
// The file that marks a new project directory as an unfinished copy from its creation until
// the registration, so that a later run can tell what an interrupted or killed run left from a
// folder of the user's.
inline constexpr std::string_view kUnfinishedMarker = ".projdup-incomplete";
Text unfinishedMarkerIn(std::string_view directory);

// The scan (scan.cpp), and what the run will make, found before anything is: the paths
// (destination.cpp) and the files to copy (named_files.cpp).

// Reads the selected project file whole into `project`, which the look-ups of the named files and
// the rewrite take in turn, and finds in it the startup and main C files. A file whose rewrite
// could not be held beside it is told as one that cannot be read.
[[nodiscard]] bool scanProjectFile(DuplicationRun& run, FileBytes& project);

// Computes the destination paths into run.plan.
void planDestination(DuplicationRun& run);
// Looks up, making nothing and printing nothing, what the copy step will copy: whether each of
// the seven copies' sources is there, and what to do with each path in the project's directory
// that a field of the selected project file `project` names (see copyNamedFiles), as if every
// copy and folder before it had been made.
CopyLookUps lookUpCopies(const DuplicationRun& run, std::string_view project);

// The new directory (destination.cpp, killed_runs.cpp).

// How a check that may refuse the run ends.
enum class CheckEnd { passed, refused, failed };
// Checks, before anything is made or removed, that the registration can replace `workspaceFile`
// (resolveWorkspaceFile), waiting a few seconds for a program that holds it (retryWhileHeld). A
// file marked read-only is refused: kWorkspaceReadOnly and the file, told as a refusal
// (printRefusal), for the user to clear the mark. A file that cannot be replaced otherwise fails,
// told as held (reportFailure) or with the system's reason. A POSIX file's mode keeps no
// rename from replacing it, so nothing is refused there.
[[nodiscard]] CheckEnd checkWorkspaceReplaceable(const Text& workspaceFile);

// Checks what can be checked before anything is made or removed: every path the run will make
// within the system's limits (the new directory and the work files on its way, the seven copies,
// each named file that `copies` copies and every folder on its way, the new project file, the
// backup and the temporary files beside `workspaceFile`, the file the registration replaces), an
// existing backup replaceable, the workspace directory taking new files. A path past the limits is
// refused: kPathTooLong and the path (printRefusal).
[[nodiscard]] CheckEnd checkBeforeMaking(const DuplicationRun& run, const CopyLookUps& copies,
                                         const Text& workspaceFile);
// Clears what runs that were killed left of their work on this workspace, while the workspace
// lock is held (so no live run can own it): the temporary files beside the workspace file, and
// the new project's directory when it is marked as an unfinished copy, the workspace names no
// project in it, and everything in it is what this run would write there itself: a folder it
// makes, the marker (empty), or a file holding the whole or the beginning of what the run puts
// there (the copy of a source that `copies` found, the new project file that the rewrite makes
// of `project`), or one of its temporary files. Says which directory it removed; a removal that
// fails is told and ends the run. A directory holding anything else is kept, and the name refused
// (kLeftoverKept and the directory, then kNameTakenByPath), with nothing removed. A dry run
// removes nothing and tells what it would.
[[nodiscard]] CheckEnd clearKilledRunLeftovers(const DuplicationRun& run, const CopyLookUps& copies,
                                               std::string_view project);
// Creates the new project directory with its kUnfinishedMarker, both appended to `made`; a dry
// run tells it.
[[nodiscard]] bool makeNewDirectory(const DuplicationRun& run, MadePaths& made);

// The copies: the seven files (project_copies.cpp), then the files the project file names
// (named_files.cpp).

// Copies the seven files whose sources `copies` found, appending each to `made`. A file that the
// source project does not have is told and left out, as the source lacks it too; a copy that
// fails is reported, the others are still made, and the step then fails.
[[nodiscard]] bool copyProjectFiles(const DuplicationRun& run, const CopyLookUps& copies,
                                    MadePaths& made);
// Takes the steps of `copies` for the named files: copies each regular file that a field of the
// selected project file names inside its directory to the path that the same field of the new
// project file names (replaceProjectPaths), making the folders on the way inside the new
// directory (each folder and copy appended to `made`, which tells what the run made there
// before). A path with a "." or ".." part, one that leaves the directory through a link, and a
// destination that exists already are told and not copied; directories and paths that name
// nothing are passed over. Says how many it copied; fails when a file that is there cannot be
// copied or looked up. The copy step runs it after copyProjectFiles, even when one of the seven
// failed, so that every failure is told.
[[nodiscard]] bool copyNamedFiles(const DuplicationRun& run, const CopyLookUps& copies,
                                  MadePaths& made);

// The new project file (project_rewrite.cpp), made durable with the rest of the new project
// (killed_runs.cpp).

// Writes the new project file (appended to `made`) from the selected one's bytes `project` with
// the old paths and name replaced, echoing each change, and gives in `rewritten` what the
// registration and the review take from the bytes it wrote.
[[nodiscard]] bool rewriteProjectFile(const DuplicationRun& run, std::string_view project,
                                      MadePaths& made, RewrittenProject& rewritten);
// The bytes that rewriteProjectFile writes, made in memory and echoing nothing.
Text rewrittenBytes(const DuplicationRun& run, std::string_view project);
// The rewrite's replacements, each with its search made once for all the fields; they view the
// run's texts.
struct ProjectRules {
  // The project file, the session file, the startup file and the main C file.
  std::array<PathRule, 4> files;
  PathRule name;  // the project's name by the new one
  PathRule directory;
};
// The rewrite's replacements for the selected project and the new one of `run`.
ProjectRules projectRules(const DuplicationRun& run);
// Applies the rewrite's replacements to one field of the selected project file, the bytes of
// `text` from `from` on, giving it as the new project file holds it: every whole occurrence
// (replaceWholePaths) of the project file, the session file, the startup file, the main C
// file and then the directory (it also before a path separator), each in turn, and the first
// whole occurrence of the name, only in the field after a "[PROJECT_DETAILS]" header, which
// `details` follows from one field of a pass to the next. With `echo` each rule that changed the
// field shows it on the console once.
void replaceProjectPaths(const ProjectRules& rules, Text& text, std::size_t from,
                         HeaderFollower& details, bool echo);
// The rewrite holds the new file's bytes in room for this many times the old file's size.
inline constexpr std::size_t kRewriteRoom = 2;
// Makes the new project durable before the workspace names it: one sync of the file system that
// holds it where the system has one (platform::kSyncsWholeFileSystems), or else a sync of every
// directory of `made`, the deepest first, so that their entries survive a power loss (the
// files were forced to the disk as they were written). The new directory's entry in the
// workspace directory is synced with the backup's, before the workspace file is replaced.
[[nodiscard]] bool syncNewProject(const DuplicationRun& run, const MadePaths& made);

// The registration (registration.cpp), or else the removal of what the run made
// (removal.cpp).

// How the registration ended: whether it did its whole job, whether the workspace file names the
// new project (then the run takes nothing back, whatever failed after), and the new project's
// line in the workspace file.
struct Registration {
  bool done = false;
  bool registered = false;
  Text projectLine;
};
// Keeps a backup of the workspace file and registers the new project in `workspaceFile`, the
// file it names (resolveWorkspaceFile), then takes the kUnfinishedMarker out of the new
// directory. An interruption before the workspace file is replaced stops it there. The new
// project's line is the one the rewrite found in the new project file's details fields; without
// one, or when it names another project, it is made from the new project's own name and paths.
[[nodiscard]] Registration registerProject(const DuplicationRun& run,
                                           const RewrittenProject& rewritten,
                                           const Text& workspaceFile);
// Removes what `made` holds, the last made first, and empties it; tells that the new project was
// removed, and names whatever could not be. Once the workspace names the new project the run
// hands it nothing to remove.
void removeMadePaths(const DuplicationRun& run, MadePaths& made);

// The review (review.cpp).

// The lines of `bytes`, a file of the new project, that name the old directory (namesDirectory:
// wherever it starts, letter case ignored where the file system ignores it).
std::vector<ReviewedLine> linesNamingOld(const DuplicationRun& run, std::string_view bytes);
// What the registration and the review take from `bytes`, the new project file: the workspace
// line that its details fields give, the field after a "[PROJECT_DETAILS]" or
// "[WORKSPACE_DETAILS]" header cut before the double quote of its fourth item when that begins
// with "H8S", with "0" appended, the last header winning (empty when none gives one), and its
// lines that name `oldDirectory` (as linesNamingOld finds them), in one pass. With
// `startsAfterHeader` the first field counts as one after a header.
RewrittenProject readBackProject(const DirectorySearch& oldDirectory, std::string_view bytes,
                                 bool startsAfterHeader);
// Tells what the new project still takes from the old one, changing nothing and never failing
// the run: every line of the copied settings files and of the new project file that names the
// old directory (linesNamingOld; file, line number, the line cut to a readable length), and
// every file of `namedFiles` that the new project file names in the new directory and that is
// not there. A settings file that is missing is passed over; one that cannot be read is told.
// The new project file's lines are those the rewrite found; `made` tells what the run made.
void reviewNewProject(const DuplicationRun& run, const MadePaths& made,
                      const std::vector<CopyPair>& namedFiles, const RewrittenProject& rewritten);
