// Step 2, the scan: the startup and main C files that the project file names, and the fields
// that may name other files in the project's directory, kept for the copy of the named files.
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "console/messages.h"
#include "duplicate/field_pass.h"
#include "duplicate/paths.h"
#include "duplicate/steps.h"
#include "platform/platform.h"

namespace {

// Where the first ".src" and the first ".c" of a field stand, as findText tells places (1 for
// the first byte, 0 for none).
struct SourceMarks {
  std::int32_t src = 0;
  std::int32_t c = 0;
};

// Finds both marks of `field` in one walk over its dots, which most fields hold few of.
SourceMarks findSourceMarks(std::string_view field) {
  SourceMarks marks;
  constexpr auto kLastPlace = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  for (std::size_t dot = field.find('.'); dot != std::string_view::npos;
       dot = field.find('.', dot + 1)) {
    // A place beyond the reach of a 32-bit number is not told, nor is any after it.
    if (dot >= kLastPlace) break;
    const std::string_view after = field.substr(dot + 1);
    const auto place = static_cast<std::int32_t>(dot + 1);
    if (marks.c == 0 && after.starts_with('c')) marks.c = place;
    if (marks.src == 0 && after.starts_with("src")) marks.src = place;
    if (marks.c != 0 && marks.src != 0) break;
  }
  return marks;
}

// True when `key`, the directory from its ninth byte on, stands in `field` before a path
// separator, as it does in a path inside the directory; an empty key stands everywhere. A
// sibling folder whose name begins with the directory's ("blink_lib" beside "blink") holds it
// before another byte.
bool namesPathUnderKey(std::string_view field, std::string_view key) {
  if (key.empty()) return true;
  for (std::size_t pos = findBytes(field, key); pos != std::string_view::npos;
       pos = findBytes(field, key, pos + 1)) {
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
void takeSourceField(const DuplicationRun& run, SourceScan& scan) {
  const Text& field = run.currentField;
  // Once both own files are chosen no later field changes the choice.
  if (scan.startup.own && scan.mainC.own) return;
  if (!namesPathUnderKey(field, run.plan.directoryKey)) return;
  const std::string_view directory = selectedProject(run).directory;
  const SourceMarks marks = findSourceMarks(field);
  if (std::int32_t s = marks.src; s != 0) {
    Text path = midText(field, 2, s + 2);
    const bool own = isOwnSourceFile(path, directory, scan.ownStartup);
    scan.startup = chooseSource(std::move(scan.startup), std::move(path), own);
  }
  // "types_beep.c" holds ".c", so only a field with ".c" is searched for it.
  if (std::int32_t c = marks.c; c != 0 && findText(1, field, "types_beep.c") == 0) {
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

bool scanProjectFile(DuplicationRun& run, NamedFieldScan& named) {
  const ProjectEntry& project = selectedProject(run);
  FilePlan& plan = run.plan;
  plan.directoryKey = midText(project.directory, 9);
  // The new directory is known by its name already; the copy of the named files asks for it.
  plan.workspaceDir = workspaceDirectoryOf(run.workspacePath);
  plan.newDir = joinText(plan.workspaceDir, run.newName);
  SourceScan sources;
  sources.ownStartup = joinText(project.name, "start.src");
  sources.ownMainC = joinText(project.name, ".c");
  std::int8_t sectionFlag = 0;
  if (!readFieldsOf(run, project.projectFile, [&] {
        takeSourceField(run, sources);
        keepNamedField(run, named, followDetailsHeader(run.currentField, sectionFlag));
      })) {
    return false;
  }
  // A project without such a file makes a new project without it, as it is.
  if (sources.startup.path.empty()) printWarningLine(kNoStartupFile);
  tellOtherSource(run, sources.startup, kNewStartupFileBefore, kNewStartupFileAfter);
  if (sources.mainC.path.empty()) printWarningLine(kNoMainCFile);
  tellOtherSource(run, sources.mainC, kNewMainCFileBefore, kNewMainCFileAfter);
  plan.sourceSrc = std::move(sources.startup.path);
  plan.sourceC = std::move(sources.mainC.path);
  return true;
}
