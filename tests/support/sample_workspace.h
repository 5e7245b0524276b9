// Workspaces made from the repository's sample folder, and snapshots of directory trees that
// compare equal wherever the trees were made.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace testing_support {

// The placeholder that the sample's files hold for the folder they are copied to.
inline constexpr std::string_view kDirPlaceholder = "@DIR@";

// The repository's sample folder.
std::string samplePath();

// `bytes` with every path that starts at the placeholder made a path under `dir`: the
// placeholder replaced by `dir` and, in the rest of the path (up to a double quote or the end of
// the line), "/" by platform::kPathSeparator.
std::string placeSample(std::string_view bytes, std::string_view dir);

// A copy of the sample: its folder and its workspace file.
struct SampleWorkspace {
  std::string dir;        // without a trailing separator
  std::string workspace;  // dir + platform::kPathSeparator + "sample.hws"
};

// Creates `dir` (its parent must exist) and copies the sample into it through placeSample.
// Reports trouble when it cannot.
SampleWorkspace makeSampleWorkspace(const std::string& dir);

// One entry of a tree: a regular file's bytes, a directory, or a link's target text.
struct Entry {
  enum class Kind { file, directory, link, other };
  Kind kind = Kind::other;
  std::string bytes;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// Every entry under a directory by its path relative to it, its parts joined by "/" on every
// system. In file contents and link targets the directory's own path is written as the
// placeholder, so trees made in different places compare equal.
using Tree = std::map<std::string, Entry>;
Tree snapshotTree(const std::string& dir);

// `bytes` with every `dir` replaced by the placeholder, and the placeholder replaced by `dir`.
std::string normalized(std::string_view bytes, std::string_view dir);
std::string placed(std::string_view bytes, std::string_view dir);

}  // namespace testing_support
