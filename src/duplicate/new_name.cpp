// The checks on the new project's name, made before anything is created.

#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/paths.h"
#include "duplicate/steps.h"
#include "platform/platform.h"

namespace {

// Bytes that Windows refuses in file names (the double quote would also end an item of the
// workspace's project line early), and the blank, which would cut the new project's paths where
// the project file's command lines and options hold them unquoted.
constexpr std::string_view kForbiddenBytes = "\\/<>:\"|?* ";

// Reads the name character by character, so that the second byte of a double-byte character
// is never taken for a separator or another forbidden byte.
bool holdsForbiddenCharacter(std::string_view name) {
  for (std::size_t pos = 0; pos < name.size();) {
    std::size_t next = platform::nextCharacter(name, pos);
    if (next == pos + 1) {
      auto byte = static_cast<unsigned char>(name[pos]);
      if (byte < 32 || kForbiddenBytes.find(name[pos]) != std::string_view::npos) return true;
    }
    pos = next;
  }
  return false;
}

// The longest ending that a file of the new project adds to its name ("Nstart.src"; the others
// are ".hwp", ".tps", ".nav" and ".c").
constexpr std::string_view kLongestNameEnding = "start.src";

}  // namespace

std::string_view checkNewName(const DuplicationRun& run, Status* lookUp) {
  if (lookUp != nullptr) *lookUp = Status::success();
  std::string_view name = run.newName;
  if (name.empty()) return kNameEmpty;
  if (name == "." || name == "..") return kNameDots;
  // Bytes that are no whole characters could make the separator after the name part of one.
  if (!platform::isWholeText(name)) return kNameNotWholeCharacters;
  if (holdsForbiddenCharacter(name)) return kNameBadCharacter;
  // No code page has "." as the second byte of a character, nor UTF-8 as a later one.
  if (name.ends_with('.')) return kNameEndsWithDot;
  // Before any look-up, which would fail on a name past the system's limit.
  if (!platform::withinLimits(joinText(name, kLongestNameEnding), platform::Limit::name)) {
    return kNameTooLong;
  }

  const std::string_view workspace = run.workspacePath;
  const std::string_view workspaceName = workspace.substr(directoryLength(workspace));
  bool reserved = platform::isDeviceName(name) ||
                  platform::namesEqualAsFileNames(name, "types_beep") ||
                  platform::namesEqualAsFileNames(name, workspaceName) ||
                  platform::namesEqualAsFileNames(name, joinText(workspaceName, ".bak"));
  if (reserved) return kNameReserved;

  if (listsName(run.projects, name)) return kNameTakenByProject;
  const Text newDir = joinText(directoryOf(workspace), name);
  bool exists = false;
  Status found = pathExists(newDir, &exists);
  if (!found.ok) {
    // Only the system's "not found" makes the name free; anything else is told as it is.
    if (lookUp != nullptr) *lookUp = std::move(found);
    return kCannotLookUp;
  }
  // What an unfinished copy left is cleared once the run holds the workspace.
  bool marked = false;
  if (exists && (!pathExists(unfinishedMarkerIn(newDir), &marked).ok || !marked)) {
    return kNameTakenByPath;
  }
  return {};
}
