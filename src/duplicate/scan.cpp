// Step 2, the scan: the startup and main C files that the project file names, and the fields
// that may name other files in the project's directory, kept for the copy of the named files.
#include <cstdint>
#include <limits>
#include <string_view>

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

// Takes the startup and main C file paths from one field of the project file. Fields that do
// not name a path in the project's directory are passed over; a later match replaces an earlier
// one.
void takeSourceField(DuplicationRun& run) {
  const Text& field = run.currentField;
  FilePlan& plan = run.plan;
  if (!namesPathUnderKey(field, plan.directoryKey)) return;
  const SourceMarks marks = findSourceMarks(field);
  if (std::int32_t s = marks.src; s != 0) {
    plan.sourceSrc = midText(field, 2, s + 2);
  }
  // "types_beep.c" holds ".c", so only a field with ".c" is searched for it.
  if (std::int32_t c = marks.c; c != 0 && findText(1, field, "types_beep.c") == 0) {
    plan.sourceC = midText(field, 2, c);
  }
}

}  // namespace

bool scanProjectFile(DuplicationRun& run, NamedFieldScan& named) {
  const ProjectEntry& project = selectedProject(run);
  FilePlan& plan = run.plan;
  plan.directoryKey = midText(project.directory, 9);
  // The new directory is known by its name already; the copy of the named files asks for it.
  plan.workspaceDir = workspaceDirectoryOf(run.workspacePath);
  plan.newDir = joinText(plan.workspaceDir, run.newName);
  std::int8_t sectionFlag = 0;
  if (!readFieldsOf(run, project.projectFile, [&] {
        takeSourceField(run);
        keepNamedField(run, named, followDetailsHeader(run.currentField, sectionFlag));
      })) {
    return false;
  }

  // A project without such a file makes a new project without it, as it is.
  if (plan.sourceSrc.empty()) printWarningLine(kNoStartupFile);
  if (plan.sourceC.empty()) printWarningLine(kNoMainCFile);
  return true;
}
