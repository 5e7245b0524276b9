// The paths that the run has made in its new directory, known without asking the system.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "duplicate/duplicate.h"

// The paths in the new directory that the run has made, by name as the file system compares
// names, so that whether one is there needs no look-up: the new directory holds only what the
// run made in it.
class MadePathIndex {
 public:
  // Nothing yet; add() takes each path.
  explicit MadePathIndex(const DuplicationRun& run) : run_(run) {}
  // Everything in `made`.
  MadePathIndex(const DuplicationRun& run, const MadePaths& made);
  void add(const MadePath& made);
  // Whether the run made `path`, as a directory or a file.
  enum class Made { no, file, directory };
  Made find(std::string_view path) const;

 private:
  std::string keyOf(std::string_view path) const;
  const DuplicationRun& run_;
  std::unordered_map<std::string, bool> made_;  // directory or not, by key
};

// Tells in `*exists` whether something is at `path`: a path that the run made is there, and in
// a dry run, which makes no new directory, nothing else in it is; any other is looked up.
[[nodiscard]] Status lookUpMadePath(const DuplicationRun& run, const MadePathIndex& index,
                                    const Text& path, bool* exists);
