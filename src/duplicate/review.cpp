// What the new project still takes from the old one, told once it is registered: the lines of its
// settings files and of its project file that still name the old directory, and the files that
// its project file names in the new directory but that are not there. Nothing is changed. The
// new project file is read back once, for the review's lines and the registration's details line.
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/made_paths.h"
#include "duplicate/read_file.h"
#include "duplicate/steps.h"
#include "platform/platform.h"
#include "text/whole_paths.h"
#include "textfile/textfile.h"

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
  // The whole characters within kShownBytes: the whole line when it is not longer.
  std::size_t end = 0;
  for (std::size_t next = 0; end < line.head.size(); end = next) {
    next = platform::nextCharacter(line.head, end);
    if (next > kShownBytes) break;
  }
  const bool cut = line.size > kShownBytes;
  const std::string number = std::to_string(line.number);
  printWarning({ownText(kStillNamesOldDirectory), ownText(": "), fileText(path), ownText(":"),
                ownText(number), ownText(": "),
                fileText(std::string_view(line.head).substr(0, end)),
                ownText(cut ? kLineCut : std::string_view()), ownText("\r\n")});
}

// The review of the lines of a file of the new project, read by read as the field reader gives
// them from its first: it keeps those that name the search's directory (namesDirectory).
struct LineReview {
  DirectorySearch search;
  ReviewedLine line;  // the line being read
  std::vector<ReviewedLine> found;
};

// Keeps the line when it names the old directory and starts the next one.
void endLine(LineReview& review) {
  ReviewedLine& line = review.line;
  if (line.namesOld) review.found.push_back(line);
  // The head keeps its storage from line to line.
  ++line.number;
  line.head.clear();
  line.size = 0;
  line.namesOld = false;
}

// Takes the next read of the file into the review.
void reviewRead(LineReview& review, const FieldRead& read) {
  // Without an old directory there is nothing that could name it.
  if (review.search.directory.empty()) return;
  ReviewedLine& line = review.line;
  appendToLine(line, read.skipped);
  if (!read.hasField) return;
  // A CR alone ends a line too, as files written the old Macintosh way end every line.
  std::string_view field = read.field;
  for (std::size_t cr; (cr = field.find('\r')) != std::string_view::npos;) {
    const std::string_view piece = field.substr(0, cr);
    line.namesOld = line.namesOld || namesDirectory(piece, review.search);
    appendToLine(line, piece);
    endLine(review);
    field.remove_prefix(cr + 1);
  }
  line.namesOld = line.namesOld || namesDirectory(field, review.search);
  const bool endsLine = read.ending == "\n" || read.ending == "\r\n";
  // A line that ends here untold needs no head: most lines are one field that names nothing.
  if (line.namesOld || !endsLine) appendToLine(line, field);
  if (!endsLine) {
    appendToLine(line, read.ending);
    return;
  }
  endLine(review);
}

// The lines found once the file's last read is taken, the last line whether or not a line end
// closed it.
std::vector<ReviewedLine> endLineReview(LineReview& review) {
  endLine(review);
  return std::move(review.found);
}

// Makes `line` the workspace line of the details field `field` when its fourth item begins with
// "H8S": the field cut before the double quote that opens that item, with "0" appended.
// Otherwise `line` is left as it was.
void cutDetailsLine(std::string_view field, Text& line) {
  int quotes = 0;
  for (std::size_t pos = 0; pos < field.size(); ++pos) {
    if (field[pos] != '"' || ++quotes < 7) continue;
    if (field.substr(pos + 1, 3) == "H8S") line = joinText(field.substr(0, pos), "0");
    return;
  }
}

// True for a field that holds a details header.
bool isDetailsHeader(std::string_view field) {
  return findText(1, field, "[PROJECT_DETAILS]") != 0 ||
         findText(1, field, "[WORKSPACE_DETAILS]") != 0;
}

}  // namespace

std::vector<ReviewedLine> linesNamingOld(const DuplicationRun& run, std::string_view bytes) {
  LineReview review;
  review.search = directorySearch(selectedProject(run).directory, run.plan.newDir);
  forEachRead(bytes, [&](const FieldRead& read) {
    reviewRead(review, read);
    return true;
  });
  return endLineReview(review);
}

RewrittenProject readBackProject(const DirectorySearch& oldDirectory, std::string_view bytes,
                                 bool startsAfterHeader) {
  LineReview lines;
  lines.search = oldDirectory;
  HeaderFollower details{startsAfterHeader};
  Text detailsLine;
  forEachRead(bytes, [&](const FieldRead& read) {
    reviewRead(lines, read);
    if (read.hasField && details.follows(isDetailsHeader(read.field))) {
      cutDetailsLine(read.field, detailsLine);
    }
    return true;
  });
  return {std::move(detailsLine), endLineReview(lines)};
}

namespace {

// Reviews a settings file that was copied into the new project; one that the old project
// lacked, and so the new one too, is passed over. A dry run, which made no copy, reads the file
// that the copy is of byte for byte.
void reviewSettingsFile(const DuplicationRun& run, const MadePathIndex& made,
                        const CopyPair& copy) {
  bool exists = false;
  if (!passes(kCannotLookUp, lookUpMadePath(run, made, copy.destination, &exists)) || !exists) {
    return;
  }
  FileBytes bytes;
  if (!readFileOrTell(run.dryRun ? copy.source : copy.destination, bytes)) return;
  for (const ReviewedLine& line : linesNamingOld(run, bytes)) tellLine(copy.destination, line);
}

// Tells each file that the new project file names in place of a file of the old project and
// that is not there.
void reviewNamedFiles(const DuplicationRun& run, const MadePathIndex& made,
                      const std::vector<CopyPair>& namedFiles) {
  std::unordered_set<std::string> looked;
  for (const CopyPair& pair : namedFiles) {
    if (!looked.insert(platform::fileNameKey(pair.destination)).second) continue;
    bool exists = false;
    if (passes(kCannotLookUp, lookUpMadePath(run, made, pair.destination, &exists)) && !exists) {
      printWarning(kNewProjectLacksFile, pair.destination);
    }
  }
}

}  // namespace

void reviewNewProject(const DuplicationRun& run, const MadePaths& madePaths,
                      const std::vector<CopyPair>& namedFiles, const RewrittenProject& rewritten) {
  const FilePlan& plan = run.plan;
  const MadePathIndex made(run, madePaths);
  // Without an old directory there is nothing that could name it.
  if (!selectedProject(run).directory.empty()) {
    // The settings files as they were copied: the tools, the navigation, the session.
    for (const ProjectCopy copy : {kTpsCopy, kNavCopy, kSessionCopy}) {
      reviewSettingsFile(run, made, plan.copies[copy]);
    }
    for (const ReviewedLine& line : rewritten.linesNamingOld) tellLine(plan.newProjectFile, line);
  }
  reviewNamedFiles(run, made, namedFiles);
}
