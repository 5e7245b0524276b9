// The new project file: written field by field from the selected one, with the old paths and
// name replaced and every other byte passed through as it stood.
#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/field_pass.h"
#include "duplicate/rewrite_paths.h"
#include "duplicate/steps.h"
#include "platform/platform.h"
#include "text/replace.h"
#include "text/whole_paths.h"

namespace {

// Shows `field` on the console with CR LF, gathered with the other echoes, when `changed` and
// `echo` are both set: one line for each rule that changed the field.
void echoChange(std::string_view field, bool changed, bool echo) {
  if (!changed || !echo) return;
  printGathered(field);
  printGathered("\r\n");
}

// Writes what one read consumed, with the field as replaced. The ending is put after the field
// only for the write, so that the field goes out in one piece with it.
Status writeRead(DuplicationRun& run, ReadOutcome outcome) {
  Status written = writeText(kWriteSlot, run.fieldRead.skipped);
  if (written.ok && outcome == ReadOutcome::field) {
    Text& field = run.currentField;
    const std::size_t fieldSize = field.size();
    field.append(endingBytes(run.fieldRead.ending));
    written = writeText(kWriteSlot, field);
    field.resize(fieldSize);
  }
  return written;
}

}  // namespace

bool followDetailsHeader(std::string_view field, std::int8_t& sectionFlag) {
  // Most fields hold no "[" at all.
  if (field.find('[') != std::string_view::npos && findText(1, field, "[PROJECT_DETAILS]") != 0) {
    sectionFlag = 1;
    return false;
  }
  if (sectionFlag <= 0) return false;
  sectionFlag = 0;
  return true;
}

// On a large project file most fields name the old directory: looking for it once in each field
// spares a search for each text that begins with it (0.51 s of CPU against 0.45 on 64 MB).
SearchPlan planSearches(const DuplicationRun& run) {
  return {searchesAfterDirectory(run),
          holdsPrefixOnlyAtStart(run.plan.newDir, selectedProject(run).directory)};
}

PrefixPlaces replaceProjectPaths(const DuplicationRun& run, const SearchPlan& /*searches*/,
                                 Text& field, std::int8_t& sectionFlag, bool echo) {
  const ProjectEntry& project = selectedProject(run);
  const FilePlan& plan = run.plan;
  // Every whole occurrence of a path, as option strings and lists name a path several times. The
  // pairs are those of projectSearches, named here so that no array of them is built for every
  // field.
  auto replace = [&](std::string_view search, std::string_view replacement, PathEnd end) {
    echoChange(field, replaceEveryWholePath(field, search, replacement, end), echo);
  };
  // Full paths come before the directory alone, so a field holding a full path is rewritten as a
  // whole first.
  replace(project.projectFile, plan.newProjectFile, PathEnd::edge);
  replace(plan.copies[kSessionCopy].source, plan.copies[kSessionCopy].destination, PathEnd::edge);
  replace(plan.sourceSrc, plan.copies[kStartupCopy].destination, PathEnd::edge);
  replace(plan.sourceC, plan.copies[kMainCCopy].destination, PathEnd::edge);
  // The project's name is replaced once, in the field that follows the details header: its first
  // item. A folder named like the project elsewhere in the field keeps its name.
  if (followDetailsHeader(field, sectionFlag)) {
    echoChange(field, replaceFirstWholePath(field, project.name, run.newName, PathEnd::edge), echo);
  }
  replace(project.directory, plan.newDir, PathEnd::edgeOrSeparator);
  // Nothing is known of where the old directory stands in the field.
  return PrefixPlaces{};
}

bool rewriteProjectFile(DuplicationRun& run, RewriteNotes& notes) {
  const ProjectEntry& project = selectedProject(run);
  const Text& target = run.plan.newProjectFile;
  const SearchPlan searches = planSearches(run);
  notes = RewriteNotes();
  std::int8_t sectionFlag = 0;
  // The fields the new file holds are those written, unless a replacement brings in or takes
  // out bytes that end or split a field; only then is the file read back for its details line.
  // A dry run writes no file to read back, and takes the fields as written.
  const bool noting = run.dryRun || !replacementsMaySplitFields(run);
  // The lines that still name the old directory are noted for the review under the same
  // condition; a project without a directory has none.
  notes.review.noted = noting && !project.directory.empty();
  DetailsLineSearch details;
  // A file read back starts its search on the header this pass ends on: a "[PROJECT_DETAILS]"
  // last in the file makes its first field a details field. That field's line is kept for that
  // case.
  bool firstField = true;
  bool firstFieldCuts = false;
  Text firstFieldLine;
  // The new file is created once the old one has opened and given its first read, so that a
  // project file that cannot be opened leaves the new directory empty.
  bool created = false;
  bool rewritten = readPass(run, project.projectFile, [&](ReadOutcome outcome) {
    if (!created) {
      // Noted before the open: one that fails after creating the file leaves it.
      run.made.push_back({target, false});
      created = true;
      if (run.dryRun) {
        tellUndone(kDryRunWriteFile, target);
      } else if (Status opened = openFile(target, OpenMode::write, kWriteSlot); !opened.ok) {
        printFailure(kCannotOpen, opened);
        return false;
      }
    }
    PrefixPlaces directory;
    if (outcome == ReadOutcome::field) {
      directory = replaceProjectPaths(run, searches, run.currentField, sectionFlag, true);
      if (noting) {
        if (firstField && !isDetailsHeader(run.currentField)) {
          firstFieldCuts = cutDetailsLine(run.currentField, firstFieldLine);
        }
        firstField = false;
        takeDetailsField(details, run.currentField);
      }
    }
    if (!run.dryRun) {
      Status written = writeRead(run, outcome);
      if (!written.ok) {
        printFailure(kCannotWrite, written);
        return false;
      }
    }
    noteWrittenRead(run, notes.review, outcome, directory);
    return true;
  });
  // The echo is on the console before the syncs that follow, however long they take.
  writeGathered();
  if (!rewritten) {
    (void)closeFile(kWriteSlot);
    return false;
  }
  // The workspace will name this file, so it must be complete on disk before that happens: by
  // the one sync of the file system before the registration where there is one, or else now.
  if (!run.dryRun) {
    Status closed = platform::kSyncsWholeFileSystems ? platform::success() : flushSlot(kWriteSlot);
    Status closedToo = closeFile(kWriteSlot);
    if (closed.ok) closed = closedToo;
    if (!closed.ok) {
      printFailure(kCannotWrite, closed);
      return false;
    }
  }
  noteWrittenEnd(notes.review);
  notes.endsAfterHeader = sectionFlag == 1;
  if (noting) {
    // The first field's line counts only when no later details field gave one.
    if (details.found) {
      notes.detailsLine = std::move(details.line);
    } else if (notes.endsAfterHeader && firstFieldCuts) {
      notes.detailsLine = std::move(firstFieldLine);
    }
    notes.detailsLineNoted = true;
  }
  return true;
}
