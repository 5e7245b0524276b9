// What the rewrite of the project file shares with the plan, the copy of the named files and the
// registration: its search texts and their replacements, which of them begin with the old
// directory, whether its replacements keep the new file's fields as written, and the workspace
// line that the details field of a project file gives.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "duplicate/duplicate.h"
#include "text/replace.h"
#include "text/text.h"

// The rewrite's searches, in the order replaceProjectPaths makes them.
enum ProjectSearch : int {
  kProjectFileSearch,  // the old project file
  kSessionFileSearch,  // the old defaultsession.hsf
  kStartupFileSearch,  // the startup file found by the scan
  kMainCFileSearch,    // the main C file found by the scan
  kNameSearch,         // the project's name, in the field after a details header only
  kDirectorySearch,    // the old directory
  kProjectSearches,
};

// One search text of the rewrite and the text that replaces it.
struct SearchPair {
  std::string_view search;
  std::string_view replacement;
};

// The rewrite's search texts and replacements, indexed by ProjectSearch.
inline std::array<SearchPair, kProjectSearches> projectSearches(const DuplicationRun& run) {
  const ProjectEntry& project = selectedProject(run);
  const FilePlan& plan = run.plan;
  return {{
      {project.projectFile, plan.newProjectFile},
      {plan.copies[kSessionCopy].source, plan.copies[kSessionCopy].destination},
      {plan.sourceSrc, plan.copies[kStartupCopy].destination},
      {plan.sourceC, plan.copies[kMainCCopy].destination},
      {project.name, run.newName},
      {project.directory, plan.newDir},
  }};
}

// The bits of SearchPlan::afterDirectory for the plan as it stands: bit ProjectSearch set for
// each search text that begins with the old directory (none when the directory is empty).
inline std::uint8_t searchesAfterDirectory(const DuplicationRun& run) {
  const std::string_view directory = selectedProject(run).directory;
  std::uint8_t bits = 0;
  const auto searches = projectSearches(run);
  for (int which = 0; which < kProjectSearches; ++which) {
    if (beginsWithPrefix(searches[static_cast<std::size_t>(which)].search, directory)) {
      bits = static_cast<std::uint8_t>(bits | (1u << which));
    }
  }
  return bits;
}

// True when a replacement could make the new project file divide into fields otherwise than the
// rewrite wrote them, so that a field read back from it could differ from the one written. A
// field as read holds no LF, NUL or CR LF, no comma outside double quotes and no leading blank,
// does not end in CR before an LF ending, and has an even number of quotes before a comma
// ending. A replacement keeps all of that unless a replaced text holds a double quote (the
// quotes' count changes), or a replacing text is empty, begins with a blank or a tab, ends in CR,
// or holds an LF, a NUL, a comma or a double quote. A search text that is empty is never
// replaced. A lone CR, or one before a byte other than LF, stays inside the field as it was.
inline bool replacementsMaySplitFields(const DuplicationRun& run) {
  constexpr std::string_view kEnding("\n\0,\"", 4);
  for (const SearchPair& pair : projectSearches(run)) {
    if (pair.search.empty()) continue;
    if (pair.search.find('"') != std::string_view::npos) return true;
    const std::string_view replacement = pair.replacement;
    if (replacement.empty() || replacement.front() == ' ' || replacement.front() == '\t' ||
        replacement.back() == '\r' ||
        replacement.find_first_of(kEnding) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// The workspace line that the details fields of a project file give, followed field by field.
struct DetailsLineSearch {
  bool afterHeader = false;  // the last field was a details header
  bool found = false;        // `line` holds the line of the last details field that gave one
  Text line;
};

// The workspace line of the details field `field`: the field cut before the double quote that
// opens its fourth item, when that item begins with "H8S", with "0" appended. Returns false when
// the field has no such item, and `line` is then left as it was.
inline bool cutDetailsLine(std::string_view field, Text& line) {
  int quotes = 0;
  for (std::size_t pos = 0; pos < field.size(); ++pos) {
    if (field[pos] != '"' || ++quotes < 7) continue;
    if (field.substr(pos + 1, 3) != "H8S") return false;
    line.assign(field.substr(0, pos));
    line += '0';
    return true;
  }
  return false;
}

// True when `field` holds "[PROJECT_DETAILS]" or "[WORKSPACE_DETAILS]".
inline bool isDetailsHeader(std::string_view field) {
  // Both headers hold "[", which most fields lack, and end in "_DETAILS]".
  if (field.find('[') == std::string_view::npos ||
      findBytes(field, "_DETAILS]") == std::string_view::npos) {
    return false;
  }
  return findText(1, field, "[PROJECT_DETAILS]") != 0 ||
         findText(1, field, "[WORKSPACE_DETAILS]") != 0;
}

// Takes the next field of the project file: the field after a details header gives the line
// when it cuts into one, so that the last header wins.
inline void takeDetailsField(DetailsLineSearch& search, std::string_view field) {
  if (isDetailsHeader(field)) {
    search.afterHeader = true;
  } else if (search.afterHeader) {
    if (cutDetailsLine(field, search.line)) search.found = true;
    search.afterHeader = false;
  }
}
