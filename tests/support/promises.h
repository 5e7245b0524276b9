// The promises that every run of the tool which duplicates project 1 of a sample workspace to
// "blink2" must keep, whatever failed during it: what its files may look like afterwards and how
// it may end. Each check returns the promises broken, one sentence each.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sample_workspace.h"

namespace testing_support {

// The paths the promises speak of, relative to the workspace's folder, as snapshotTree keys them.
inline constexpr std::string_view kWorkspace = "sample.hws";
inline constexpr std::string_view kBackup = "sample.hws.bak";
inline constexpr std::string_view kNewDir = "blink2";
inline constexpr std::string_view kNewProjectFile = "blink2/blink2.hwp";

// True for the name of a temporary file of ours, ".projdup-" 16 hex digits ".tmp", alone or at
// the end of a path.
bool isTemporaryName(std::string_view path);

// The start of `path` up to the first part that is a temporary name, "" when none is.
std::string_view temporaryPart(std::string_view path);

// What the files must look like after the run, given the tree `before` it and the tree `clean`
// that a run without failures left: every file the user had is unchanged, except the workspace
// file (old bytes or the clean run's new ones) and the backup (absent, the old backup, or the old
// workspace file); a workspace naming the new project means its project file is complete;
// nothing new appears outside the new project's directory except the backup, and temporary files
// of ours only when `temporariesAllowed`.
std::vector<std::string> checkFiles(const Tree& before, const Tree& clean, const Tree& after,
                                    bool temporariesAllowed);

// A run that did not register the new project (the workspace holds its old bytes) leaves nothing
// of the new project behind: every file it made and its directory are gone again. Only a run
// whose removals failed may leave them.
std::vector<std::string> checkNothingLeft(const Tree& before, const Tree& after);

// Every temporary file of ours in `after` but not in `before` must be named on the console, by
// its full path under `dir` (the parts joined by platform::kPathSeparator), so that the user can
// delete it.
std::vector<std::string> checkTemporariesNamed(const Tree& before, const Tree& after,
                                               std::string_view console, std::string_view dir);

// How the run may end, by its exit code and console bytes: 0 with the completion message and the
// clean run's tree ("completed"), 0 with a refused answer and nothing changed ("refused"), or 1
// with the not-completed message, a message naming what failed and no completion message
// ("failed"). A run sent the signal `interruptedBy` (0 for none) may also end with 128 + its
// number, no failure named, the not-completed message last and every file as before but the
// backup, which checkFiles judges ("interrupted"). Sets `outcome` to that word, or to "" when none
// fits.
std::vector<std::string> checkEnding(int exitCode, std::string_view console, const Tree& before,
                                     const Tree& clean, const Tree& after, std::string& outcome,
                                     int interruptedBy = 0);

// True when `text` holds `part`.
bool contains(std::string_view text, std::string_view part);

// True when the console bytes name a failure: the message of a failed step.
bool namesFailure(std::string_view console);

// True when the console bytes hold the message of a refused answer.
bool holdsRefusal(std::string_view console);

// `bytes` as printable text for the report of a broken run: a line feed and printable ASCII as
// they are, every other byte as \xHH.
std::string printable(std::string_view bytes);

}  // namespace testing_support
