// Workspaces made from the repository's sample folder, and snapshots of directory trees that
// compare equal wherever the trees were made.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace testing_support {

// The repository's sample folder. Its files write each path as the placeholder of the
// workspace's folder (kWorkspaceDirPlaceholder, "@W@") followed by parts joined by "/".
std::string samplePath();

// `bytes` with every path that starts at the placeholder made a path under `dir`: the
// placeholder replaced by `dir` and, in the rest of the path (up to a double quote or the end of
// the line), "/" by `separator`.
std::string placeSample(std::string_view bytes, std::string_view dir,
                        char separator = platform::kPathSeparator);

// A copy of the sample: its folder and its workspace file.
struct SampleWorkspace {
  std::string dir;        // without a trailing separator
  std::string workspace;  // dir + platform::kPathSeparator + "sample.hws"
};

// Creates `dir` (its parent must exist) and copies the sample into it through placeSample, its
// paths named under `toolDir` and joined by `separator` (as the tool of this process names them,
// unless given: a test of the Windows build from Linux names them in Windows form). Reports
// trouble when it cannot.
SampleWorkspace makeSampleWorkspace(const std::string& dir, std::string_view toolDir = {},
                                    char separator = platform::kPathSeparator);

// The answers that duplicate project 1 of `sample` to `newName`, each ended by a line feed.
std::string answersFor(const SampleWorkspace& sample, std::string_view newName);

// One entry of a tree: a regular file's bytes, a directory, or a link's target text.
struct Entry {
  enum class Kind { file, directory, link, other };
  Kind kind = Kind::other;
  std::string bytes;
  friend bool operator==(const Entry&, const Entry&) = default;
};
void PrintTo(const Entry& entry, std::ostream* out);

// Every entry under a directory by its path relative to it, its parts joined by "/" on every
// system. In file contents and link targets the directory's own path is written as the
// placeholder, so trees made in different places compare equal. A file larger than `readLimit`
// is not read: its bytes are its size and modification time, which any change to it moves.
using Tree = std::map<std::string, Entry>;
Tree snapshotTree(const std::string& dir,
                  std::uintmax_t readLimit = std::numeric_limits<std::uintmax_t>::max());

// `bytes` with every `dir` replaced by the placeholder, and the placeholder replaced by `dir`.
std::string normalized(std::string_view bytes, std::string_view dir);
std::string placed(std::string_view bytes, std::string_view dir);

}  // namespace testing_support
