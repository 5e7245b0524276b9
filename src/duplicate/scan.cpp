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
  for (std::size_t pos = std::string_view(field).find(key); pos != std::string_view::npos;
       pos = std::string_view(field).find(key, pos + 1)) {
    const std::size_t end = pos + key.size();
    if (end < field.size() && platform::isPathSeparator(field[end])) return true;
  }
  return false;
}

// The startup or the main C file as the scan has chosen it so far.
struct SourceChoice {
  Text path;
  bool own = false;  // it is the project's own file of its kind (isOwnSourceFile)
};

// True when `path` names the project's own file of a kind: `directory` (the project's), one
// path separator (either that the system takes, as the project file writes it), and then
// `ownName` (the project's name followed by ".c" or "start.src"), the parts compared as the file
// system compares names, so on Windows without regard to letter case.
bool isOwnSourceFile(std::string_view path, std::string_view directory, std::string_view ownName) {
  // Comparing the sizes first rules out nearly every other path at once.
  return path.size() == directory.size() + 1 + ownName.size() &&
         platform::isPathSeparator(path[directory.size()]) &&
         platform::namesEqualAsFileNames(path.substr(0, directory.size()), directory) &&
         platform::namesEqualAsFileNames(path.substr(directory.size() + 1), ownName);
}

// The rule that picks the startup or the main C file from the paths the fields name, offered one
// at a time in the file's order: given the choice so far, `chosen`, and a later path,
// `candidate` (`own` when it is the project's own file), returns the new choice. The project's
// own file stays once it is chosen; until then each later path replaces the earlier one, so that
// without an own file the last one wins.
SourceChoice chooseSource(SourceChoice chosen, Text candidate, bool own) {
  if (chosen.own) return chosen;
  return {std::move(candidate), own};
}

// What the scan chooses from the fields, field by field.
struct SourceScan {
  Text ownStartup;  // the project's own startup and main C files, by name
  Text ownMainC;
  SourceChoice startup;
  SourceChoice mainC;
};

// Takes the startup and main C file paths from one field of the project file. Fields that do
// not name a path in the project's directory are passed over.
void takeSourceField(const DuplicationRun& run, SourceScan& scan, std::string_view field) {
  // Once both own files are chosen no later field changes the choice.
  if (scan.startup.own && scan.mainC.own) return;
  if (!namesPathUnderKey(field, run.plan.directoryKey)) return;
  const std::string_view directory = selectedProject(run).directory;
  if (std::int32_t s = findText(1, field, ".src"); s != 0) {
    Text path = midText(field, 2, s + 2);
    const bool own = isOwnSourceFile(path, directory, scan.ownStartup);
    scan.startup = chooseSource(std::move(scan.startup), std::move(path), own);
  }
  if (std::int32_t c = findText(1, field, ".c");
      c != 0 && findText(1, field, "types_beep.c") == 0) {
    Text path = midText(field, 2, c);
    const bool own = isOwnSourceFile(path, directory, scan.ownMainC);
    scan.mainC = chooseSource(std::move(scan.mainC), std::move(path), own);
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
  SourceScan sources;
  sources.ownStartup = joinText(selected.name, "start.src");
  sources.ownMainC = joinText(selected.name, ".c");
  forEachField(project, [&](std::string_view field) { takeSourceField(run, sources, field); });

  // A project without such a file makes a new project without it, as it is.
  if (sources.startup.path.empty()) printWarningLine(kNoStartupFile);
  tellOtherSource(run, sources.startup, kNewStartupFileBefore, kNewStartupFileAfter);
  if (sources.mainC.path.empty()) printWarningLine(kNoMainCFile);
  tellOtherSource(run, sources.mainC, kNewMainCFileBefore, kNewMainCFileAfter);
  plan.sourceSrc = std::move(sources.startup.path);
  plan.sourceC = std::move(sources.mainC.path);
  return true;
}
