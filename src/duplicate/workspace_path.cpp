// The workspace path as the user typed or pasted it, made the absolute path the run works with.
#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/steps.h"
#include "platform/platform.h"

void cleanTypedPath(Text& path) {
  // An answers file saved as UTF-8 by an editor may begin with a byte-order mark.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (path.starts_with(kByteOrderMark)) path.erase(0, kByteOrderMark.size());
  // Explorer's "Copy as path" puts the path between double quotes.
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') {
    path = path.substr(1, path.size() - 2);
  }
}

bool makeWorkspacePathAbsolute(DuplicationRun& run) {
  Text absolute;
  if (!passes(kCannotOpen, absolutePath(run.workspacePath, &absolute))) return false;
  run.workspacePath = std::move(absolute);
  return true;
}

std::optional<Text> resolveWorkspaceFile(const DuplicationRun& run) {
  Text resolved;
  if (!passes(kCannotOpen, resolvePath(run.workspacePath, &resolved))) return std::nullopt;
  return resolved;
}
