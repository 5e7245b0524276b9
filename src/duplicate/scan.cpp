// Step 2, the scan: the project file read whole, and the startup and main C files it names.
#include <cstdint>
#include <limits>
#include <string_view>

#include "console/messages.h"
#include "duplicate/field_pass.h"
#include "duplicate/steps.h"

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

// Takes the startup and main C file paths from one field of the project file. Fields that do
// not name the project's directory are passed over; a later match replaces an earlier one.
void takeSourceField(FilePlan& plan, std::string_view field) {
  if (findText(1, field, plan.directoryKey) == 0) return;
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

bool scanProjectFile(DuplicationRun& run, FileBytes& project) {
  const ProjectEntry& selected = selectedProject(run);
  FilePlan& plan = run.plan;
  plan.directoryKey = midText(selected.directory, 9);
  if (!readFileOrTell(selected.projectFile, project)) return false;
  if (!canHold(kRewriteRoom * project.size)) {
    printFailure(kCannotRead, platform::failure("read", selected.projectFile, kTooLargeToHold));
    project = FileBytes();
    return false;
  }
  forEachField(project, [&](std::string_view field) { takeSourceField(plan, field); });

  // A project without such a file makes a new project without it, as it is.
  if (plan.sourceSrc.empty()) printWarningLine(kNoStartupFile);
  if (plan.sourceC.empty()) printWarningLine(kNoMainCFile);
  return true;
}
