// The new project file: written from the selected one with the old paths and name replaced and
// every other byte passed through as it stood.
#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/steps.h"
#include "platform/platform.h"
#include "text/whole_paths.h"

ProjectRules projectRules(const DuplicationRun& run) {
  const ProjectEntry& project = selectedProject(run);
  const FilePlan& plan = run.plan;
  const CopyPair& session = plan.copies[kSessionCopy];
  return {{pathRule(project.projectFile, plan.newProjectFile, PathEnd::edge),
           pathRule(session.source, session.destination, PathEnd::edge),
           pathRule(plan.sourceSrc, plan.copies[kStartupCopy].destination, PathEnd::edge),
           pathRule(plan.sourceC, plan.copies[kMainCCopy].destination, PathEnd::edge)},
          pathRule(project.name, run.newName, PathEnd::edge),
          pathRule(project.directory, plan.newDir, PathEnd::edgeOrSeparator)};
}

void replaceProjectPaths(const ProjectRules& rules, Text& text, std::size_t from,
                         HeaderFollower& details, bool echo) {
  // One echo for each rule that changed the field.
  auto echoChange = [&](bool changed) {
    if (!changed || !echo) return;
    printGathered(std::string_view(text).substr(from));
    printGathered("\r\n");
  };
  // Every whole occurrence of a path, as option strings and lists name a path several times.
  // Full paths come before the directory alone, so a field holding a full path is rewritten as a
  // whole first.
  for (const PathRule& file : rules.files) {
    echoChange(replaceWholePaths(text, file, Occurrences::every, from));
  }
  // The project's name is replaced once, in the field that follows the details header: its first
  // item. A folder named like the project elsewhere in the field keeps its name.
  const std::string_view field = std::string_view(text).substr(from);
  if (details.follows(findText(1, field, "[PROJECT_DETAILS]") != 0)) {
    echoChange(replaceWholePaths(text, rules.name, Occurrences::first, from));
  }
  echoChange(replaceWholePaths(text, rules.directory, Occurrences::every, from));
}

namespace {

// The new project file's bytes: every field of `project` with the old paths and name replaced
// (replaceProjectPaths), echoing each change with `echo`; `details` is left as the last field
// left it.
Text rewriteFields(const DuplicationRun& run, std::string_view project, bool echo,
                   HeaderFollower& details) {
  // The new file's bytes, with room to grow in place to twice the old file's size (a file that
  // grows more is moved as a string is): room that is never written to takes address space, not
  // memory.
  Text bytes;
  bytes.reserve(kRewriteRoom * project.size());
  const ProjectRules rules = projectRules(run);
  (void)forEachRead(project, [&](const FieldRead& read) {
    bytes.append(read.skipped);
    const std::size_t from = bytes.size();
    bytes.append(read.field);
    if (read.hasField) replaceProjectPaths(rules, bytes, from, details, echo);
    bytes.append(read.ending);
    return true;
  });
  return bytes;
}

}  // namespace

Text rewrittenBytes(const DuplicationRun& run, std::string_view project) {
  HeaderFollower details;
  return rewriteFields(run, project, false, details);
}

bool rewriteProjectFile(const DuplicationRun& run, std::string_view project, MadePaths& made,
                        RewrittenProject& rewritten) {
  const Text& target = run.plan.newProjectFile;
  rewritten = RewrittenProject();
  // Noted before the open: one that fails after creating the file leaves it.
  made.push_back({target, false});
  FileWriter out;
  if (run.dryRun) {
    printAbout(kDryRunWriteFile, target);
  } else if (Status opened = platform::openFile(target, platform::FileMode::write, out.file);
             !opened.ok) {
    printFailure(kCannotOpen, opened);
    return false;
  }
  HeaderFollower details;
  const Text bytes = rewriteFields(run, project, true, details);
  // The echo is on the console before the syncs that follow, however long they take.
  writeGathered();
  if (!run.dryRun) {
    // The workspace will name this file, so it must be complete on disk before that happens: by
    // the one sync of the file system before the registration where there is one, or else now.
    Status written = out.write(bytes);
    Status closed = out.close(!platform::kSyncsWholeFileSystems);
    if (written.ok) written = closed;
    if (!written.ok) {
      printFailure(kCannotWrite, written);
      return false;
    }
  }
  // A "[PROJECT_DETAILS]" header last in the old file makes the new file's first field a details
  // field, as the field after it would have been.
  const DirectorySearch oldDirectory =
      directorySearch(selectedProject(run).directory, run.plan.newDir);
  rewritten = readBackProject(oldDirectory, bytes, details.afterHeader);
  return true;
}
