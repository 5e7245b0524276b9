#include "duplicate/made_paths.h"

#include "duplicate/paths.h"

namespace {

// True when `rest`, a path below a directory, is as foldedBelow would leave it: no part of it is
// empty, "." or "..", and each separator is the system's own.
bool isFolded(std::string_view rest) {
  std::size_t start = 0;
  auto isPlainPart = [&](std::size_t end) {
    const std::string_view part = rest.substr(start, end - start);
    start = end + 1;
    return !part.empty() && part != "." && part != "..";
  };
  return forEachSeparator(rest,
                          [&](std::size_t end) {
                            return rest[end] == platform::kPathSeparator && isPlainPart(end);
                          }) &&
         isPlainPart(rest.size());
}

}  // namespace

MadePathIndex::MadePathIndex(const DuplicationRun& run, const MadePaths& made) : run_(run) {
  for (const MadePath& path : made) add(path);
}

std::string MadePathIndex::keyOf(std::string_view path) const {
  const FilePlan& plan = run_.plan;
  if (!isInDirectory(path, plan.newDir)) return {};
  // Most paths that the run makes are already as folding leaves them: they are keyed as they stand.
  const std::string_view workspaceDir = plan.workspaceDir;
  if (path.starts_with(workspaceDir) && isFolded(path.substr(workspaceDir.size()))) {
    return platform::fileNameKey(path);
  }
  // No link stands in what the run makes, so a "." or ".." part there means what the text says.
  const Text folded = foldedBelow(path, plan.workspaceDir);
  if (folded.empty() || !isInDirectory(folded, plan.newDir)) return {};
  return platform::fileNameKey(folded);
}

void MadePathIndex::add(const MadePath& made) {
  if (std::string key = keyOf(made.path); !key.empty()) made_[std::move(key)] = made.directory;
}

MadePathIndex::Made MadePathIndex::find(std::string_view path) const {
  const std::string key = keyOf(path);
  if (key.empty()) return Made::no;
  auto found = made_.find(key);
  if (found == made_.end()) return Made::no;
  return found->second ? Made::directory : Made::file;
}

Status lookUpMadePath(const DuplicationRun& run, const MadePathIndex& index, const Text& path,
                      bool* exists) {
  *exists = index.find(path) != MadePathIndex::Made::no;
  if (*exists) return Status::success();
  const FilePlan& plan = run.plan;
  if (!run.dryRun || !isInDirectory(path, plan.newDir)) return pathExists(path, exists);
  // A dry run made nothing: a path that would lead into the new directory names nothing there.
  const Text folded = foldedBelow(path, plan.workspaceDir);
  if (folded.empty()) return pathExists(path, exists);
  if (isInDirectory(folded, plan.newDir)) return Status::success();
  return pathExists(folded, exists);
}
