/*
 * Judges a run of the tool by comparing snapshots of its folder: before the run, after it, and
 * after a clean run of the same job. The check functions are independent of each other, and each
 * gives a list of sentences that is empty when its promises hold. checkFiles judges the state of
 * the files, checkNothingLeft and checkTemporariesNamed the leftovers, and checkEnding the exit
 * code against the console text. Entries are compared whole, and paths are keyed with '/' between
 * their parts.
 */
#include "promises.h"

#include <algorithm>

#include "console/messages.h"
#include "platform/platform.h"

namespace testing_support {

// Tries ever longer prefixes, each ending at a separator: for "a/.projdup-0123456789abcdef.tmp/b"
// it tries "a", then "a/.projdup-0123456789abcdef.tmp", which it returns without the "/b". After
// the last part `end` is one past the size, which ends the loop.
std::string_view temporaryPart(std::string_view path) {
  for (std::size_t end = 0; end <= path.size();) {
    std::size_t next = path.find_first_of("/\\", end);
    if (next == std::string_view::npos) next = path.size();
    if (isTemporaryName(path.substr(0, next))) return path.substr(0, next);
    end = next + 1;
  }
  return {};
}

bool isTemporaryName(std::string_view path) {
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
  // name.
  std::string_view name = path.substr(path.find_last_of("/\\") + 1);
  // 9 + 16 + 4 = 29 characters. The exact length leaves 16 for the digit check below, which takes
  // lower case only.
  if (name.size() != 9 + 16 + 4 || !name.starts_with(".projdup-") || !name.ends_with(".tmp")) {
    return false;
  }
  return std::all_of(name.begin() + 9, name.end() - 4, [](char byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f');
  });
}

namespace {

// The pointer leads into `tree` and is good only as long as that entry stays there.
const Entry* find(const Tree& tree, std::string_view path) {
  auto found = tree.find(std::string(path));
  return found == tree.end() ? nullptr : &found->second;
}

// The '/' check keeps a mere common beginning out: "blink2" and "blink2/a.c" are inside,
// "blink23/a.c" is not.
bool inNewDir(std::string_view path) {
  return path == kNewDir ||
         (path.starts_with(kNewDir) && path.size() > kNewDir.size() && path[kNewDir.size()] == '/');
}

// Every path that differs between the trees, the backup aside: "changed P" for one that is in
// both, "removed P" or "left P" for one that is in only one of them.
std::vector<std::string> changedBesideBackup(const Tree& before, const Tree& after) {
  std::vector<std::string> changes;
  for (const auto& [path, entry] : before) {
    if (path == kBackup) continue;
    const Entry* now = find(after, path);
    if (now == nullptr) {
      changes.push_back("removed " + path);
    } else if (!(*now == entry)) {
      changes.push_back("changed " + path);
    }
  }
  for (const auto& [path, entry] : after) {
    if (path != kBackup && before.count(path) == 0) changes.push_back("left " + path);
  }
  return changes;
}

}  // namespace

std::vector<std::string> checkFiles(const Tree& before, const Tree& clean, const Tree& after,
                                    bool temporariesAllowed) {
  std::vector<std::string> broken;
  const Entry* oldWorkspace = find(before, kWorkspace);
  const Entry* newWorkspace = find(clean, kWorkspace);
  // Nothing can be judged without these two, and the checks below dereference both.
  if (oldWorkspace == nullptr || newWorkspace == nullptr) {
    return {"the workspace file is missing before the run or after the clean run"};
  }
  for (const auto& [path, entry] : before) {
    if (path == kWorkspace || path == kBackup) continue;
    const Entry* now = find(after, path);
    if (now == nullptr) {
      broken.push_back("the user's " + path + " is gone");
    } else if (!(*now == entry)) {
      broken.push_back("the user's " + path + " was changed");
    }
  }
  const Entry* workspace = find(after, kWorkspace);
  if (workspace == nullptr) {
    broken.push_back("the workspace file is gone");
  } else if (!(*workspace == *oldWorkspace) && !(*workspace == *newWorkspace)) {
    broken.push_back("the workspace file holds neither its old bytes nor its new content");
  }
  if (const Entry* backup = find(after, kBackup); backup != nullptr) {
    const Entry* oldBackup = find(before, kBackup);
    // A backup that existed before may stay as it was or be replaced by the old workspace file;
    // one that is new must be the old workspace file.
    bool kept = oldBackup != nullptr && *backup == *oldBackup;
    if (!kept && !(*backup == *oldWorkspace)) {
      broken.push_back("the backup is neither the old backup nor the old workspace file");
    }
  } else if (find(before, kBackup) != nullptr) {
    broken.push_back("the older backup is gone");
  }
  // Only a workspace that really moved to the new content names the project. If the clean run's
  // bytes equal the old ones, nothing can be concluded from them.
  if (workspace != nullptr && *workspace == *newWorkspace && !(*workspace == *oldWorkspace)) {
    const Entry* projectFile = find(after, kNewProjectFile);
    const Entry* cleanProjectFile = find(clean, kNewProjectFile);
    if (projectFile == nullptr || cleanProjectFile == nullptr ||
        !(*projectFile == *cleanProjectFile)) {
      broken.push_back("the workspace names the new project but its project file is not complete");
    }
  }
  for (const auto& [path, entry] : after) {
    if (before.count(path) != 0 || path == kBackup) continue;
    // Asked before inNewDir, so that a temporary file inside the new project's directory is
    // reported too when none are allowed.
    if (!temporaryPart(path).empty()) {
      if (!temporariesAllowed) broken.push_back("a temporary file is left: " + path);
    } else if (!inNewDir(path)) {
      broken.push_back("a file appeared outside the new project: " + path);
    }
  }
  return broken;
}

std::vector<std::string> checkNothingLeft(const Tree& before, const Tree& after) {
  const Entry* oldWorkspace = find(before, kWorkspace);
  const Entry* workspace = find(after, kWorkspace);
  // A changed workspace means the project was registered and its files belong there; a missing one
  // is reported by checkFiles.
  if (oldWorkspace == nullptr || workspace == nullptr || !(*workspace == *oldWorkspace)) return {};
  std::vector<std::string> broken;
  for (const auto& [path, entry] : after) {
    if (before.count(path) == 0 && inNewDir(path)) {
      broken.push_back("a run that did not register the project left " + path);
    }
  }
  return broken;
}

std::vector<std::string> checkTemporariesNamed(const Tree& before, const Tree& after,
                                               std::string_view console, std::string_view dir) {
  std::vector<std::string> broken;
  for (const auto& [entryPath, entry] : after) {
    // What a temporary folder holds goes with it: the folder is named.
    const std::string path(temporaryPart(entryPath));
    if (path.empty() || before.count(path) != 0) continue;
    std::string full = std::string(dir) + platform::kPathSeparator + path;
    // Only the part after `dir` is changed, so `dir` must be given just as the tool prints it.
    std::replace(full.begin() + static_cast<std::ptrdiff_t>(dir.size()), full.end(), '/',
                 platform::kPathSeparator);
    if (!contains(console, full)) broken.push_back("a temporary file left unnamed: " + path);
  }
  return broken;
}

// The exit code picks the branch, and the branch sets `outcome` even when it then finds promises
// broken. An interrupted run that still ended with 0 or 1 is judged by the first two branches like
// any other.
std::vector<std::string> checkEnding(int exitCode, std::string_view console, const Tree& before,
                                     const Tree& clean, const Tree& after, std::string& outcome,
                                     int interruptedBy) {
  std::vector<std::string> broken;
  outcome.clear();
  if (exitCode == 0) {
    if (contains(console, kDone)) {
      outcome = "completed";
      if (after != clean) broken.push_back("exit code 0 but the job is not all done");
    } else if (holdsRefusal(console) && after == before) {
      outcome = "refused";
    } else {
      broken.push_back("exit code 0 without the completion message or a refusal");
    }
  } else if (exitCode == 1) {
    outcome = "failed";
    if (contains(console, kDone)) broken.push_back("a failed run printed the completion");
    if (!contains(console, kNotCompleted)) broken.push_back("no message that it failed");
    if (!namesFailure(console)) broken.push_back("nothing names what failed");
  } else if (interruptedBy != 0 && exitCode == 128 + interruptedBy) {
    outcome = "interrupted";
    if (contains(console, kDone)) broken.push_back("an interrupted run printed the completion");
    // Stricter than for a failed run, where the message may stand anywhere: here nothing may
    // follow it.
    if (!console.ends_with(std::string(kNotCompleted) + "\r\n")) {
      broken.push_back("an interrupted run did not end with the message that it did not complete");
    }
    if (namesFailure(console)) broken.push_back("an interrupted run reported a failure");
    // The sentences begin with their verb, so "left blink2/a.c" becomes "an interrupted run left
    // blink2/a.c".
    for (std::string& sentence : changedBesideBackup(before, after)) {
      broken.push_back("an interrupted run " + sentence);
    }
  } else {
    broken.push_back("exit code " + std::to_string(exitCode));
  }
  return broken;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// kWorkspaceChanged is in this list and in that of holdsRefusal, so it satisfies checkEnding both
// for exit code 1 and, with nothing changed, for exit code 0.
bool namesFailure(std::string_view console) {
  for (std::string_view message :
       {kCannotOpen, kCannotRead, kCannotWrite, kCannotMakeDirectory, kCannotCopy, kCannotDelete,
        kCannotReplace, kCannotLookUp, kWorkspaceInUse, kWorkspaceChanged}) {
    if (contains(console, message)) return true;
  }
  return false;
}

bool holdsRefusal(std::string_view console) {
  for (std::string_view message :
       {kNotWorkspaceFile, kInvalidNumber, kNameEmpty, kNameBadCharacter, kNameDots,
        kNameEndsWithDot, kNameReserved, kNameTakenByProject, kNameTakenByPath,
        kNameNotWholeCharacters, kNameTooLong, kWorkspaceChanged}) {
    if (contains(console, message)) return true;
  }
  return false;
}

std::string printable(std::string_view bytes) {
  std::string text;
  for (char byte : bytes) {
    // Unsigned, because a plain char may be negative from 0x80 up, which would spoil the
    // comparisons and the index into kHex.
    auto value = static_cast<unsigned char>(byte);
    if (value == '\n' || (value >= 32 && value < 127)) {
      text += byte;
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      text += "\\x";
      // High half first: a carriage return, 13, has 0 above and 13 below and becomes \x0d. A
      // backslash in the input is printable and stays single.
      text += kHex[value >> 4];
      text += kHex[value & 15];
    }
  }
  return text;
}

}  // namespace testing_support
