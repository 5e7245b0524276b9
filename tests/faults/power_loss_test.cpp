// A power loss at every point of a clean run. The run goes through a table that forwards every
// call to the system and keeps, beside it, a model of what a disk is sure to hold: the bytes of
// a file (and its owner, mode and attributes) as its last flush left them, and the names of a
// directory as its last sync left them.
// Before every call that changes a file or a name, and at the end, it takes each state that a
// power loss there could leave (unsynced names and unsynced data each lost or kept) and checks
// the promises: the user's files intact, the workspace file old or new and whole, the backup a
// whole earlier version, and, whenever the workspace that survives names the new project, every
// file of the new project whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/steps.h"
#include "platform/platform.h"
#include "promises.h"
#include "sample_workspace.h"
#include "test_support.h"

namespace {

using platform::FileHandle;
using platform::FileMode;
using platform::Status;
using testing_support::Entry;
using testing_support::Tree;

constexpr std::string_view kOlderBackup = "an older backup of the workspace\r\n";

// A name in the model: a directory, or a file with the index of its contents.
struct Node {
  bool directory = false;
  std::size_t file = 0;
};

// The contents of one file: what the disk is sure to hold, and what the process wrote since;
// and its owner, mode and attributes, as the path of the file that had them at the start (""
// for those a new file is made with), durable only as its last flush or a sync of the file
// system left them; a power loss keeps or loses what was set since with the bytes written since.
struct FileData {
  std::string durable;
  std::string current;
  std::string durableProperties;
  std::string properties;
};

// A state a power loss could leave: the tree, and the properties of each file in it.
struct LossState {
  Tree tree;
  std::map<std::string, std::string> properties;
};

// A change of names, in the directory that holds them, not durable until that directory is
// synced.
struct NameChange {
  std::string directory;
  std::string from;  // the name removed, or renamed; empty for a new name
  std::string to;    // the name made, or the new name of a rename; empty for a removal
  Node node;
};

// Paths relative to the fixture's folder, parts joined by "/", as trees key them; "" is the
// folder itself.
std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

class DiskModel {
 public:
  // Starts from what `dir` holds now, all of it durable.
  explicit DiskModel(std::string dir) : dir_(std::move(dir)) {
    for (const auto& [path, entry] : testing_support::snapshotTree(dir_)) {
      Node node{entry.kind == Entry::Kind::directory, 0};
      if (!node.directory) {
        const std::string bytes = testing_support::readBytes(fullPath(path));
        node.file = files_.size();
        files_.push_back({bytes, bytes, path, path});
      }
      durable_[path] = node;
      current_[path] = node;
    }
  }

  // The path relative to the fixture's folder, or false for a path outside it.
  bool relative(std::string_view path, std::string& key) const {
    if (!path.starts_with(dir_)) return false;
    std::string rest(path.substr(dir_.size()));
    if (!rest.empty() && !platform::isPathSeparator(rest[0])) return false;
    std::replace(rest.begin(), rest.end(), '\\', '/');
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    key = rest;
    return true;
  }

  void makeName(const std::string& path, Node node) {
    current_[path] = node;
    pending_.push_back({parentOf(path), "", path, node});
  }
  std::size_t newFile(std::string bytes) {
    files_.push_back({"", std::move(bytes), "", ""});
    return files_.size() - 1;
  }
  bool has(const std::string& path) const { return current_.count(path) != 0; }
  const Node& node(const std::string& path) const { return current_.at(path); }
  void removeName(const std::string& path) {
    Node node = current_.at(path);
    current_.erase(path);
    pending_.push_back({parentOf(path), path, "", node});
  }
  void rename(const std::string& from, const std::string& to) {
    Node node = current_.at(from);
    moveTree(current_, from, to);
    // The changes not yet synced in a renamed directory stay with it, under its new name; the
    // change that made the name `from` stays a change of `from`, so that what was synced inside
    // goes with the directory when both that change and the rename are kept.
    auto below = [&](const std::string& path) { return path.starts_with(from + "/"); };
    auto renamed = [&](std::string& path) { path = to + path.substr(from.size()); };
    for (NameChange& change : pending_) {
      if (change.directory == from || below(change.directory)) renamed(change.directory);
      if (below(change.from)) renamed(change.from);
      if (below(change.to)) renamed(change.to);
    }
    pending_.push_back({parentOf(to), from, to, node});
  }
  void syncDirectory(const std::string& directory) {
    std::vector<NameChange> left;
    for (NameChange& change : pending_) {
      if (change.directory == directory) {
        apply(durable_, change);
      } else {
        left.push_back(std::move(change));
      }
    }
    pending_ = std::move(left);
  }
  // Everything written and every name changed is on the disk: the fixture is one file system.
  void syncAll() {
    for (const NameChange& change : pending_) apply(durable_, change);
    pending_.clear();
    for (FileData& file : files_) {
      file.durable = file.current;
      file.durableProperties = file.properties;
    }
  }
  FileData& data(std::size_t file) { return files_[file]; }

  // Each state a power loss now could leave.
  std::vector<LossState> lossStates() const {
    const std::size_t changes = pending_.size();
    std::vector<std::size_t> dirty;
    for (std::size_t file = 0; file < files_.size(); ++file) {
      const FileData& data = files_[file];
      if (data.durable != data.current || data.durableProperties != data.properties) {
        dirty.push_back(file);
      }
    }
    auto all = [](std::size_t count) { return std::vector<bool>(count, true); };
    std::vector<LossState> states;
    auto add = [&](std::vector<bool> keptChanges, std::set<std::size_t> keptData) {
      states.push_back(stateOf(keptChanges, keptData));
    };
    const std::set<std::size_t> allData(dirty.begin(), dirty.end());
    for (bool keepData : {false, true}) {
      const std::set<std::size_t> data = keepData ? allData : std::set<std::size_t>();
      add(std::vector<bool>(changes, false), data);
      add(all(changes), data);
      // The changes up to each one, as a journal keeps them in order, and all but each one, as a
      // file system that orders nothing may.
      for (std::size_t change = 0; change < changes; ++change) {
        std::vector<bool> prefix(changes, false);
        std::fill(prefix.begin(), prefix.begin() + static_cast<std::ptrdiff_t>(change + 1), true);
        add(prefix, data);
        std::vector<bool> allBut = all(changes);
        allBut[change] = false;
        add(allBut, data);
      }
    }
    for (std::size_t file : dirty) {
      std::set<std::size_t> allBut = allData;
      allBut.erase(file);
      add(all(changes), allBut);
      add(all(changes), {file});
    }
    return states;
  }

  std::size_t pendingChanges() const { return pending_.size(); }

  // The tree the model holds now, every change and all data kept: what the disk shows when every
  // change of the run went through the table.
  Tree currentTree() const {
    std::set<std::size_t> allData;
    for (std::size_t file = 0; file < files_.size(); ++file) allData.insert(file);
    return stateOf(std::vector<bool>(pending_.size(), true), allData).tree;
  }

 private:
  std::string fullPath(const std::string& key) const {
    std::string path = dir_;
    if (key.empty()) return path;
    path += platform::kPathSeparator;
    for (char byte : key) path += byte == '/' ? platform::kPathSeparator : byte;
    return path;
  }

  // Moves the name `from`, and every name below it, to `to`.
  static void moveTree(std::map<std::string, Node>& names, const std::string& from,
                       const std::string& to) {
    std::map<std::string, Node> moved;
    for (auto name = names.begin(); name != names.end();) {
      if (name->first == from || name->first.starts_with(from + "/")) {
        moved[to + name->first.substr(from.size())] = name->second;
        name = names.erase(name);
      } else {
        ++name;
      }
    }
    for (auto& [path, node] : moved) names[path] = node;
  }

  static void apply(std::map<std::string, Node>& names, const NameChange& change) {
    // A change whose name is not there (its making was lost) changes nothing.
    if (!change.from.empty()) {
      auto found = names.find(change.from);
      if (found == names.end() || found->second.directory != change.node.directory ||
          found->second.file != change.node.file) {
        return;
      }
      if (!change.to.empty()) {
        moveTree(names, change.from, change.to);
        return;
      }
      names.erase(found);
    }
    if (!change.to.empty()) names[change.to] = change.node;
  }

  LossState stateOf(const std::vector<bool>& keptChanges,
                    const std::set<std::size_t>& keptData) const {
    std::map<std::string, Node> names = durable_;
    for (std::size_t change = 0; change < pending_.size(); ++change) {
      if (keptChanges[change]) apply(names, pending_[change]);
    }
    LossState state;
    for (const auto& [path, node] : names) {
      // A name is reached only through the directories above it.
      bool reached = true;
      for (std::string up = parentOf(path); reached && !up.empty(); up = parentOf(up)) {
        auto above = names.find(up);
        reached = above != names.end() && above->second.directory;
      }
      if (!reached || path.empty()) continue;
      Entry entry;
      if (node.directory) {
        entry.kind = Entry::Kind::directory;
      } else {
        const FileData& data = files_[node.file];
        const bool kept = keptData.count(node.file) != 0;
        entry.kind = Entry::Kind::file;
        entry.bytes = testing_support::normalized(kept ? data.current : data.durable, dir_);
        state.properties[path] = kept ? data.properties : data.durableProperties;
      }
      state.tree[path] = std::move(entry);
    }
    return state;
  }

  std::string dir_;
  std::vector<FileData> files_;
  std::map<std::string, Node> durable_;
  std::map<std::string, Node> current_;
  std::vector<NameChange> pending_;
};

// Where an open handle writes in the model.
struct OpenFile {
  std::size_t file = 0;
  std::size_t position = 0;
};

// The table that keeps `model` beside the system and calls `check(call)` before every call that
// changes a file or a name.
platform::Platform modelledTable(DiskModel& model, std::map<std::intptr_t, OpenFile>& open,
                                 const std::function<void(std::string_view)>& check) {
  const platform::Platform& native = platform::nativePlatform();
  platform::Platform table = native;
  auto opened = [&model, &open](const std::string& path, FileMode mode, const FileHandle& file) {
    std::string key;
    if (!model.relative(path, key)) return;
    const bool writes = mode == FileMode::write || mode == FileMode::createNew;
    if (!model.has(key)) {
      if (!writes) return;
      model.makeName(key, {false, model.newFile("")});
    }
    const Node& node = model.node(key);
    FileData& data = model.data(node.file);
    if (mode == FileMode::write) data.current.clear();
    open[file.native()] = {node.file, 0};
  };
  table.openFile = [&native, check, opened](const std::string& path, FileMode mode,
                                            FileHandle& file, platform::FileInfo* info) {
    if (mode == FileMode::write || mode == FileMode::createNew) check("openFile");
    Status status = native.openFile(path, mode, file, info);
    if (status.ok) opened(path, mode, file);
    return status;
  };
  table.writeFile = [&native, &model, &open, check](FileHandle& file, std::string_view bytes) {
    check("writeFile");
    Status status = native.writeFile(file, bytes);
    if (auto found = open.find(file.native()); status.ok && found != open.end()) {
      std::string& current = model.data(found->second.file).current;
      if (current.size() < found->second.position + bytes.size()) {
        current.resize(found->second.position + bytes.size());
      }
      current.replace(found->second.position, bytes.size(), bytes);
      found->second.position += bytes.size();
    }
    return status;
  };
  table.flushFile = [&native, &model, &open, check](FileHandle& file) {
    check("flushFile");
    Status status = native.flushFile(file);
    if (auto found = open.find(file.native()); status.ok && found != open.end()) {
      FileData& data = model.data(found->second.file);
      data.durable = data.current;
      data.durableProperties = data.properties;
    }
    return status;
  };
  table.closeFile = [&native, &open](FileHandle& file) {
    if (file.isOpen()) open.erase(file.native());
    return native.closeFile(file);
  };
  // The bytes that the system moves are those of the source at the copy's position.
  table.copyRange = [&native, &model, &open, check](FileHandle& from, FileHandle& to,
                                                    std::size_t count, std::size_t* moved) {
    check("copyRange");
    Status status = native.copyRange(from, to, count, moved);
    if (auto found = open.find(to.native()); status.ok && *moved > 0 && found != open.end()) {
      const std::string bytes =
          testing_support::readBytes(from.path()).substr(found->second.position, *moved);
      std::string& current = model.data(found->second.file).current;
      current.resize(found->second.position);
      current += bytes;
      found->second.position += bytes.size();
    }
    return status;
  };
  table.makeDirectory = [&native, &model, check](const std::string& path) {
    check("makeDirectory");
    Status status = native.makeDirectory(path);
    std::string key;
    if (status.ok && model.relative(path, key)) model.makeName(key, {true, 0});
    return status;
  };
  auto removed = [&model](const std::string& path) {
    std::string key;
    if (model.relative(path, key) && model.has(key)) model.removeName(key);
  };
  table.removeDirectory = [&native, removed, check](const std::string& path) {
    check("removeDirectory");
    Status status = native.removeDirectory(path);
    if (status.ok) removed(path);
    return status;
  };
  table.deleteFile = [&native, removed, check](const std::string& path) {
    check("deleteFile");
    Status status = native.deleteFile(path);
    if (status.ok) removed(path);
    return status;
  };
  auto renamed = [&model](const std::string& from, const std::string& to) {
    std::string fromKey;
    std::string toKey;
    if (model.relative(from, fromKey) && model.relative(to, toKey) && model.has(fromKey)) {
      model.rename(fromKey, toKey);
    }
  };
  table.rename = [&native, renamed, check](const std::string& from, const std::string& to,
                                           platform::Existing existing) {
    check("rename");
    Status status = native.rename(from, to, existing);
    if (status.ok) renamed(from, to);
    return status;
  };
  // A replacement takes the properties of the file whose info was read last: copyFileProperties
  // reads its source's info just before it opens the file it gives them to.
  auto lastInfo = std::make_shared<std::string>();
  table.pathInfo = [&native, lastInfo](const std::string& path, platform::FileInfo* info) {
    *lastInfo = path;
    return native.pathInfo(path, info);
  };
  table.setFileProperties = [&native, &model, lastInfo, check](FileHandle& file,
                                                               const platform::FileInfo& from,
                                                               platform::Properties which) {
    check("setFileProperties");
    Status status = native.setFileProperties(file, from, which);
    std::string fromKey;
    std::string toKey;
    if (status.ok && which == platform::Properties::ofAReplacement &&
        model.relative(*lastInfo, fromKey) && model.relative(file.path(), toKey) &&
        model.has(fromKey) && model.has(toKey)) {
      model.data(model.node(toKey).file).properties =
          model.data(model.node(fromKey).file).properties;
    }
    return status;
  };
  table.syncDirectory = [&native, &model, check](const std::string& directory,
                                                 platform::Sync what) {
    const bool whole = what == platform::Sync::fileSystem;
    check(whole ? "syncFileSystem" : "syncDirectory");
    Status status = native.syncDirectory(directory, what);
    std::string key;
    if (status.ok && model.relative(directory, key)) {
      if (whole) {
        model.syncAll();
      } else {
        model.syncDirectory(key);
      }
    }
    return status;
  };
  return table;
}

// The promises a state left by a power loss must keep, beside those of every run: when the
// workspace file names the new project, each file of the new project is there and whole.
std::vector<std::string> checkLossState(const Tree& before, const Tree& clean, const Tree& state) {
  std::vector<std::string> broken =
      testing_support::checkFiles(before, clean, state, /*temporariesAllowed=*/true);
  const std::string workspace(testing_support::kWorkspace);
  const auto named = state.find(workspace);
  if (named == state.end() || named->second != clean.at(workspace)) return broken;
  const std::string newDir = std::string(testing_support::kNewDir) + "/";
  for (const auto& [path, entry] : clean) {
    if (!path.starts_with(newDir) && path != testing_support::kNewDir) continue;
    const auto found = state.find(path);
    if (found == state.end()) {
      broken.push_back("the workspace names the new project, which lacks " + path);
    } else if (found->second != entry) {
      broken.push_back("the workspace names the new project, whose " + path + " is not whole");
    }
  }
  return broken;
}

// The sample with an older backup beside its workspace and a named file in a folder of its
// own, so that the run makes a folder inside the new directory.
testing_support::SampleWorkspace makeFixture(const std::string& dir) {
  testing_support::SampleWorkspace fixture = testing_support::makeSampleWorkspace(dir);
  testing_support::writeBytes(fixture.workspace + ".bak", std::string(kOlderBackup));
  const std::string project = dir + platform::kPathSeparator + "blink";
  const std::string inc = project + platform::kPathSeparator + "inc";
  std::filesystem::create_directory(inc);
  testing_support::writeBytes(inc + platform::kPathSeparator + "util.h", "#define UTIL 1\r\n");
  const std::string projectFile = project + platform::kPathSeparator + "blink.hwp";
  testing_support::writeBytes(projectFile, testing_support::readBytes(projectFile) +
                                               "[HEADERS]\r\n\"" + inc + platform::kPathSeparator +
                                               "util.h\"\r\n");
  return fixture;
}

// Runs the tool in this process on `fixture` through `table`, answering to duplicate project 1
// to blink2; returns its exit code and console bytes.
int runTool(const testing_support::SampleWorkspace& fixture, platform::Platform table,
            std::string& console) {
  const testing_support::ScriptedRun run = testing_support::runScripted(
      runDuplication, fixture.workspace + "\n1\nblink2\n", std::move(table));
  console.clear();
  for (const std::string& write : run.writes) console += write;
  return run.exitCode;
}

TEST(PowerLoss, AtEveryPointOfACleanRunTheDiskKeepsEveryPromise) {
  testing_support::ScopedTempDir temp;
  // The tree a clean run leaves, from a run of its own.
  const testing_support::SampleWorkspace reference = makeFixture(temp.file("clean"));
  std::string console;
  ASSERT_EQ(runTool(reference, platform::nativePlatform(), console), 0)
      << testing_support::printable(console);
  const Tree clean = testing_support::snapshotTree(reference.dir);
  ASSERT_EQ(clean.count("blink2/inc/util.h"), 1u) << "the fixture makes no folder in blink2";

  const testing_support::SampleWorkspace fixture = makeFixture(temp.file("run"));
  const Tree before = testing_support::snapshotTree(fixture.dir);
  DiskModel model(fixture.dir);
  std::map<std::intptr_t, OpenFile> open;
  std::size_t points = 0;
  std::size_t states = 0;
  std::vector<std::string> broken;
  auto check = [&](std::string_view call) {
    ++points;
    for (const LossState& state : model.lossStates()) {
      ++states;
      for (const std::string& sentence : checkLossState(before, clean, state.tree)) {
        // One report for each promise at the first point that breaks it.
        const std::string report = sentence + " (power lost before " + std::string(call) + ")";
        if (std::none_of(broken.begin(), broken.end(), [&](const std::string& earlier) {
              return earlier.starts_with(sentence + " (");
            })) {
          broken.push_back(report);
        }
      }
    }
  };
  ASSERT_EQ(runTool(fixture, modelledTable(model, open, check), console), 0)
      << testing_support::printable(console);
  check("the end of the run");
  EXPECT_EQ(testing_support::snapshotTree(fixture.dir), clean) << "the modelled run differs";
  // A change made past the table (a replacement by a call the model does not know, say) would
  // leave the model behind the disk, and the states above would not be those a loss could leave.
  EXPECT_EQ(model.currentTree(), testing_support::snapshotTree(fixture.dir))
      << "the model missed a change of the run";
  std::cout << "power loss: " << points << " points of a clean run, " << states
            << " states a power loss could leave\n";
  for (const std::string& sentence : broken) ADD_FAILURE() << sentence;
}

// Runs the tool cleanly on a fixture made in `dir` through the modelled table, and returns what
// `inspect(state)` finds broken in each state a power loss could leave before each call and at
// the end of the run (named "the end of the run"): each sentence once, at the first point it is
// found, with the call it comes before.
std::vector<std::string> sweepLossStates(
    const std::string& dir,
    const std::function<std::vector<std::string>(std::string_view call, const LossState&)>&
        inspect) {
  const testing_support::SampleWorkspace fixture = makeFixture(dir);
  DiskModel model(fixture.dir);
  std::map<std::intptr_t, OpenFile> open;
  std::vector<std::string> broken;
  auto check = [&](std::string_view call) {
    for (const LossState& state : model.lossStates()) {
      for (const std::string& sentence : inspect(call, state)) {
        if (std::none_of(broken.begin(), broken.end(), [&](const std::string& earlier) {
              return earlier.starts_with(sentence + " (");
            })) {
          broken.push_back(sentence + " (power lost before " + std::string(call) + ")");
        }
      }
    }
  };
  std::string console;
  EXPECT_EQ(runTool(fixture, modelledTable(model, open, check), console), 0)
      << testing_support::printable(console);
  check("the end of the run");
  return broken;
}

// The backup and the new version are given the workspace file's owner, mode and attributes
// before they are flushed, so that whatever a power loss leaves under those names has them.
TEST(PowerLoss, TheWorkspaceFileAndItsBackupKeepTheWorkspacesPropertiesInEveryState) {
  testing_support::ScopedTempDir temp;
  const std::string workspace(testing_support::kWorkspace);
  const std::string backup(testing_support::kBackup);
  const std::vector<std::string> broken =
      sweepLossStates(temp.file("run"), [&](std::string_view, const LossState& state) {
        std::vector<std::string> found;
        const auto properties = [&](const std::string& path) {
          const auto of = state.properties.find(path);
          return of == state.properties.end() ? workspace : of->second;
        };
        if (properties(workspace) != workspace) {
          found.push_back("the workspace file lost its properties");
        }
        if (properties(backup) != workspace && properties(backup) != backup) {
          found.push_back("the backup lacks the workspace file's properties");
        }
        return found;
      });
  for (const std::string& sentence : broken) ADD_FAILURE() << sentence;
}

// The marker's path in the new directory, as trees key it.
const std::string kMarkerInNewDir =
    std::string(testing_support::kNewDir) + "/" + std::string(kUnfinishedMarker);

// True when the workspace file of `state` is the new version, which names the new project.
bool namesNewProject(const LossState& state, const Tree& before) {
  const auto workspace = state.tree.find(std::string(testing_support::kWorkspace));
  return workspace != state.tree.end() &&
         workspace->second != before.at(std::string(testing_support::kWorkspace));
}

// The new directory is made under a name of its own and renamed once its marker is on the disk,
// so that no power loss leaves it under its name without the marker while the workspace does
// not name it: the next run would refuse the name as taken instead of removing the leftover.
TEST(PowerLoss, TheNewDirectoryIsNeverLeftWithoutItsMarkerBeforeTheWorkspaceNamesIt) {
  testing_support::ScopedTempDir temp;
  const Tree before = testing_support::snapshotTree(makeFixture(temp.file("before")).dir);
  const std::vector<std::string> broken =
      sweepLossStates(temp.file("run"), [&](std::string_view, const LossState& state) {
        std::vector<std::string> found;
        if (state.tree.count(std::string(testing_support::kNewDir)) != 0 &&
            state.tree.count(kMarkerInNewDir) == 0 && !namesNewProject(state, before)) {
          found.push_back("the new directory is there without its marker");
        }
        return found;
      });
  for (const std::string& sentence : broken) ADD_FAILURE() << sentence;
}

// The marker's removal is on the disk before the run ends: a marker brought back by a power
// loss in a registered project would have a later run with the same name delete the project once
// the IDE has taken it out of the workspace.
TEST(PowerLoss, NoStateLeftOnceTheRunIsDoneKeepsTheMarker) {
  testing_support::ScopedTempDir temp;
  const std::vector<std::string> broken =
      sweepLossStates(temp.file("run"), [&](std::string_view call, const LossState& state) {
        std::vector<std::string> found;
        if (call == "the end of the run" && state.tree.count(kMarkerInNewDir) != 0) {
          found.push_back("the marker is back in the registered project");
        }
        return found;
      });
  for (const std::string& sentence : broken) ADD_FAILURE() << sentence;
}

}  // namespace
