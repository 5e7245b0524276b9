// The scan: the project file read whole, and the startup and main C files it names: the
// project's own where it names them, or else the last of each kind.
#include <cstdint>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "console/messages.h"
#include "duplicate/read_file.h"
#include "duplicate/steps.h"
#include "platform/platform.h"

namespace {

// True when `key`, the directory from its ninth byte on, stands in `field` before a path
// separator, as it does in a path inside the directory; an empty key stands everywhere. A
// sibling folder whose name begins with the directory's ("blink_lib" beside "blink") holds it
// before another byte.
bool namesPathUnderKey(std::string_view field, std::string_view key) {
  if (key.empty()) return true;
  for (std::size_t pos = field.find(key); pos != std::string_view::npos;
       pos = field.find(key, pos + 1)) {
    const std::size_t end = pos + key.size();
    if (end < field.size() && platform::isPathSeparator(field[end])) return true;
  }
  return false;
}

// The startup or the main C file as the scan has chosen it so far.
struct SourceChoice {
  Text ownName;  // the project's own file of the kind: its name followed by ".c" or "start.src"
  Text path;
  bool own = false;  // `path` is the project's own file (isOwnSourceFile)
};

// True when `path` names the project's own file of a kind: `directory` (the project's), one
// path separator (either that the system takes, as the project file writes it), and then
// `ownName`, the parts compared as the file system compares names, so on Windows without regard
// to letter case.
bool isOwnSourceFile(std::string_view path, std::string_view directory, std::string_view ownName) {
  // Comparing the sizes first rules out nearly every other path at once.
  return path.size() == directory.size() + 1 + ownName.size() &&
         platform::isPathSeparator(path[directory.size()]) &&
         platform::namesEqualAsFileNames(path.substr(0, directory.size()), directory) &&
         platform::namesEqualAsFileNames(path.substr(directory.size() + 1), ownName);
}

// The rule that picks the startup or the main C file from the paths the fields name, offered one
// at a time in the file's order: the project's own file stays once it is chosen; until then each
// later path, `candidate`, replaces the earlier one, so that without an own file the last one
// wins.
void offerSource(SourceChoice& chosen, Text candidate, std::string_view directory) {
  if (chosen.own) return;
  chosen.own = isOwnSourceFile(candidate, directory, chosen.ownName);
  chosen.path = std::move(candidate);
}

// Takes the startup and main C file paths from one field of the project file. Fields that do
// not name a path in the project's directory are passed over.
void takeSourceField(const DuplicationRun& run, SourceChoice& startup, SourceChoice& mainC,
                     std::string_view field) {
  if (!namesPathUnderKey(field, run.plan.directoryKey)) return;
  const std::string_view directory = selectedProject(run).directory;
  if (std::int32_t s = findText(1, field, ".src"); s != 0) {
    offerSource(startup, midText(field, 2, s + 2), directory);
  }
  if (std::int32_t c = findText(1, field, ".c");
      c != 0 && findText(1, field, "types_beep.c") == 0) {
    offerSource(mainC, midText(field, 2, c), directory);
  }
}

// Tells, as a warning, which file the new project's startup or main C file is copied from when
// `chosen` is not the project's own: `before`, the new name, `after`, ": " and the file.
void tellOtherSource(const DuplicationRun& run, const SourceChoice& chosen, std::string_view before,
                     std::string_view after) {
  if (chosen.own || chosen.path.empty()) return;
  printWarning({ownText(before), fileText(run.newName), ownText(after), ownText(": "),
                fileText(chosen.path), ownText("\r\n")});
}

}  // namespace

bool scanProjectFile(DuplicationRun& run, FileBytes& project) {
  const ProjectEntry& selected = selectedProject(run);
  FilePlan& plan = run.plan;
  plan.directoryKey = midText(selected.directory, 9);
  if (!readFileOrTell(selected.projectFile, project)) return false;
  if (!canHold(kRewriteRoom * project.size)) {
    printFailure(kCannotRead,
                 Status::failure(platform::Call::read, selected.projectFile, kTooLargeToHold));
    project = FileBytes();
    return false;
  }
  SourceChoice startup;
  startup.ownName = joinText(selected.name, "start.src");
  SourceChoice mainC;
  mainC.ownName = joinText(selected.name, ".c");
  (void)forEachRead(project, [&](const FieldRead& read) {
    if (read.hasField) takeSourceField(run, startup, mainC, read.field);
    // Once both own files are chosen no later field changes the choice.
    return !startup.own || !mainC.own;
  });

  // A project without such a file makes a new project without it, as it is.
  if (startup.path.empty()) printWarningLine(kNoStartupFile);
  tellOtherSource(run, startup, kNewStartupFileBefore, kNewStartupFileAfter);
  if (mainC.path.empty()) printWarningLine(kNoMainCFile);
  tellOtherSource(run, mainC, kNewMainCFileBefore, kNewMainCFileAfter);
  plan.sourceSrc = std::move(startup.path);
  plan.sourceC = std::move(mainC.path);
  return true;
}
