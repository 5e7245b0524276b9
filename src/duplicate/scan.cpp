// Step 2, the scan: the project file read whole, and the startup and main C files it names.
#include <cstdint>
#include <string_view>

#include "console/messages.h"
#include "duplicate/read_file.h"
#include "duplicate/steps.h"

namespace {

// Takes the startup and main C file paths from one field of the project file. Fields that do
// not name the project's directory are passed over; a later match replaces an earlier one.
void takeSourceField(FilePlan& plan, std::string_view field) {
  if (findText(1, field, plan.directoryKey) == 0) return;
  if (std::int32_t s = findText(1, field, ".src"); s != 0) {
    plan.sourceSrc = midText(field, 2, s + 2);
  }
  if (std::int32_t c = findText(1, field, ".c");
      c != 0 && findText(1, field, "types_beep.c") == 0) {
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
