// What the new project still takes from the old one, told once it is registered: the lines of its
// settings files and of its project file that still name the old directory, and the files that
// its project file names in the new directory but that are not there. Nothing is changed.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/field_pass.h"
#include "duplicate/made_paths.h"
#include "duplicate/steps.h"
#include "platform/platform.h"
#include "text/whole_paths.h"

namespace {

// The bytes of a line shown at most; a longer line is cut at a character's end before them.
constexpr std::size_t kShownBytes = 100;

// Counts `bytes` into the line and keeps those of them that fall within its head.
void appendToLine(ReviewedLine& line, std::string_view bytes) {
  line.size += bytes.size();
  // Beyond the shown bytes, the rest of a character that crosses them and one byte to tell that
  // the line goes on.
  constexpr std::size_t kHeadBytes = kShownBytes + 4;
  if (line.head.size() < kHeadBytes) {
    line.head.append(bytes.substr(0, kHeadBytes - line.head.size()));
  }
}

// Prints the line of `path` that names the old directory: the file, the line number and the
// line, cut before kShownBytes at the end of a whole character when it is longer.
void tellLine(std::string_view path, const ReviewedLine& line) {
  std::size_t end = line.head.size();
  const bool cut = line.size > kShownBytes;
  if (cut) {
    end = 0;
    for (std::size_t next = 0; end < line.head.size(); end = next) {
      next = platform::nextCharacter(line.head, end);
      if (next > kShownBytes) break;
    }
  }
  const std::string number = std::to_string(line.number);
  printWarning({ownText(kStillNamesOldDirectory), ownText(": "), fileText(path), ownText(":"),
                ownText(number), ownText(": "),
                fileText(std::string_view(line.head).substr(0, end)),
                ownText(cut ? kLineCut : std::string_view()), ownText("\r\n")});
}

// The lines of the new project file that the rewrite notes at most, for the review.
constexpr std::size_t kNotedLines = 1000;

// Takes one read of a file under review into `line`, the line it belongs to; `take(line)` gets
// each complete line that names the old directory.
template <typename TakeLine>
void reviewRead(const DuplicationRun& run, ReviewedLine& line, const FieldRead& read,
                ReadOutcome outcome, std::string_view field, TakeLine take) {
  appendToLine(line, read.skipped);
  if (outcome == ReadOutcome::noField) return;
  const Text& oldDir = selectedProject(run).directory;
  auto endLine = [&] {
    if (line.namesOld) take(line);
    // The head keeps its storage from line to line.
    ++line.number;
    line.head.clear();
    line.size = 0;
    line.namesOld = false;
  };
  // A CR alone ends a line too, as files written the old Macintosh way end every line.
  for (std::size_t cr; (cr = field.find('\r')) != std::string_view::npos;) {
    const std::string_view piece = field.substr(0, cr);
    line.namesOld = line.namesOld || namesDirectory(piece, oldDir, run.plan.newDir);
    appendToLine(line, piece);
    endLine();
    field.remove_prefix(cr + 1);
  }
  line.namesOld = line.namesOld || namesDirectory(field, oldDir, run.plan.newDir);
  const bool endsLine = read.ending == FieldEnding::lineFeed || read.ending == FieldEnding::crLf;
  // A line that ends here untold needs no head: most lines are one field that names nothing.
  if (line.namesOld || !endsLine) appendToLine(line, field);
  if (!endsLine) {
    appendToLine(line, endingBytes(read.ending));
    return;
  }
  endLine();
}

// Reads `path` line by line and tells each line where the old directory still stands, as a line
// of `shownAs`. A file that cannot be read is told, and what was read of it stands.
void reviewLines(DuplicationRun& run, const Text& path, const Text& shownAs) {
  ReviewedLine line;
  auto tell = [&](const ReviewedLine& found) { tellLine(shownAs, found); };
  (void)readPass(run, path, [&](ReadOutcome outcome) {
    reviewRead(run, line, run.fieldRead, outcome, run.currentField, tell);
    return true;
  });
  // The last line, when no line end closed it.
  if (line.namesOld) tell(line);
}

// Reviews the new project file as the rewrite would write it, made again field by field from the
// selected project file: for a dry run, which has no file to read back, when the rewrite's notes
// could not keep every line.
void reviewRewrittenLines(DuplicationRun& run) {
  ReviewedLine line;
  std::int8_t sectionFlag = 0;
  const SearchPlan searches = planSearches(run);
  auto tell = [&](const ReviewedLine& found) { tellLine(run.plan.newProjectFile, found); };
  (void)readPass(run, selectedProject(run).projectFile, [&](ReadOutcome outcome) {
    if (outcome == ReadOutcome::field) {
      (void)replaceProjectPaths(run, searches, run.currentField, sectionFlag, false);
    }
    reviewRead(run, line, run.fieldRead, outcome, run.currentField, tell);
    return true;
  });
  if (line.namesOld) tell(line);
}

// Keeps a line the rewrite wrote for the review, while there is room.
void noteLine(LineReview& review, const ReviewedLine& line) {
  if (review.found.size() < kNotedLines) {
    review.found.push_back(line);
  } else {
    review.noted = false;
    review.found = {};
  }
}

// Reviews a settings file that was copied into the new project; one that the old project
// lacked, and so the new one too, is passed over. A dry run, which made no copy, reads the file
// that the copy is of byte for byte.
void reviewSettingsFile(DuplicationRun& run, const MadePathIndex& made, const CopyPair& copy) {
  bool exists = false;
  if (Status looked = lookUpMadePath(run, made, copy.destination, &exists); !looked.ok) {
    printFailure(kCannotLookUp, looked);
    return;
  }
  if (exists) reviewLines(run, run.dryRun ? copy.source : copy.destination, copy.destination);
}

// Tells each file that the new project file names in place of a file of the old project and
// that is not there.
void reviewNamedFiles(const DuplicationRun& run, const MadePathIndex& made) {
  std::unordered_set<std::string> looked;
  for (const CopyPair& pair : run.namedFiles) {
    if (!looked.insert(platform::fileNameKey(pair.destination)).second) continue;
    bool exists = false;
    if (Status status = lookUpMadePath(run, made, pair.destination, &exists); !status.ok) {
      printFailure(kCannotLookUp, status);
    } else if (!exists) {
      printWarning({ownText(kNewProjectLacksFile), ownText(": "), fileText(pair.destination),
                    ownText("\r\n")});
    }
  }
}

}  // namespace

void reviewNewProject(DuplicationRun& run, const RewriteNotes& notes) {
  const FilePlan& plan = run.plan;
  const MadePathIndex made(run);
  // Without an old directory there is nothing that could name it.
  if (!selectedProject(run).directory.empty()) {
    // The settings files as they were copied: the tools, the navigation, the session.
    for (const CopyPair* copy :
         {&plan.copies[kTpsCopy], &plan.copies[kNavCopy], &plan.copies[kSessionCopy]}) {
      reviewSettingsFile(run, made, *copy);
    }
    const LineReview& noted = notes.review;
    if (noted.noted) {
      for (const ReviewedLine& line : noted.found) tellLine(plan.newProjectFile, line);
    } else if (run.dryRun) {
      reviewRewrittenLines(run);
    } else {
      reviewLines(run, plan.newProjectFile, plan.newProjectFile);
    }
  }
  reviewNamedFiles(run, made);
}

void noteWrittenRead(const DuplicationRun& run, LineReview& review, ReadOutcome outcome,
                     const PrefixPlaces& /*directory*/) {
  if (!review.noted) return;
  reviewRead(run, review.current, run.fieldRead, outcome, run.currentField,
             [&](const ReviewedLine& line) { noteLine(review, line); });
}

void noteWrittenEnd(LineReview& review) {
  if (review.noted && review.current.namesOld) noteLine(review, review.current);
}
