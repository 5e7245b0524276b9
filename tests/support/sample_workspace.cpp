/*
 * Copies the sample folder into a test's own folder, and turns a directory tree into a map that
 * tests can compare. makeSampleWorkspace walks the sample and passes each file's bytes through
 * readBytes, placeSample and writeBytes, so the copy names real paths. snapshotTree works the
 * other way round: it walks a folder and lets normalized put the placeholder back where the
 * folder's path stood, so the place of the tree drops out of the comparison.
 */
#include "sample_workspace.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/platform.h"
#include "test_support.h"

namespace testing_support {

namespace fs = std::filesystem;

std::string samplePath() { return PROJDUP_SAMPLE_DIR; }

std::string placeSample(std::string_view bytes, std::string_view dir, char separator) {
  std::string result;
  std::size_t pos = 0;
  for (std::size_t found;
       (found = bytes.find(kWorkspaceDirPlaceholder, pos)) != std::string_view::npos;) {
    result.append(bytes.substr(pos, found - pos));
    result.append(dir);
    pos = found + kWorkspaceDirPlaceholder.size();
    // Only the path itself is converted, up to its closing quote or line end. With dir "C:\ws" and
    // a backslash separator, "@W@/blink/blink.hwp" becomes "C:\ws\blink\blink.hwp", while a slash
    // later in the line is kept.
    for (; pos < bytes.size() && bytes[pos] != '"' && bytes[pos] != '\r' && bytes[pos] != '\n';
         ++pos) {
      result += bytes[pos] == '/' ? separator : bytes[pos];
    }
  }
  result.append(bytes.substr(pos));
  return result;
}

SampleWorkspace makeSampleWorkspace(const std::string& dir, std::string_view toolDir,
                                    char separator) {
  if (toolDir.empty()) toolDir = dir;
  std::error_code error;
  fs::create_directory(dir, error);
  if (error) reportTrouble("cannot create " + dir + ": " + error.message());
  const fs::path sample = samplePath();
  // The walk gives a directory before its contents, so a file's parent folder is made before the
  // file is written.
  for (auto it = fs::recursive_directory_iterator(sample, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::path target = fs::path(dir) / fs::relative(it->path(), sample);
    if (it->is_directory()) {
      fs::create_directory(target, error);
    } else {
      // The bytes name paths under toolDir although the file lands in dir; the two differ when a
      // test wants Windows paths on Linux.
      writeBytes(target.string(), placeSample(readBytes(it->path().string()), toolDir, separator));
    }
  }
  if (error) reportTrouble("cannot copy the sample to " + dir + ": " + error.message());
  return {dir, joinPath(dir, "sample.hws")};
}

std::string answersFor(const SampleWorkspace& sample, std::string_view newName) {
  return sample.workspace + "\n1\n" + std::string(newName) + "\n";
}

void PrintTo(const Entry& entry, std::ostream* out) {
  // The order must follow Entry::Kind, whose value is the index.
  static constexpr const char* kKinds[] = {"file", "directory", "link", "other"};
  *out << kKinds[static_cast<int>(entry.kind)] << " \"" << entry.bytes << "\"";
}

Tree snapshotTree(const std::string& dir, std::uintmax_t readLimit) {
  Tree tree;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(dir, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::path& path = it->path();
    Entry entry;
    // The link itself is examined, not its target, so a link to a directory is recorded as a link.
    fs::file_status status = it->symlink_status(error);
    if (fs::is_symlink(status)) {
      entry.kind = Entry::Kind::link;
      entry.bytes = normalized(fs::read_symlink(path, error).string(), dir);
    } else if (fs::is_directory(status)) {
      entry.kind = Entry::Kind::directory;
    } else if (fs::is_regular_file(status)) {
      entry.kind = Entry::Kind::file;
      const std::uintmax_t size = fs::file_size(path, error);
      if (!error && size > readLimit) {
        entry.bytes = "size " + std::to_string(size) + ", modified " +
                      std::to_string(fs::last_write_time(path, error).time_since_epoch().count());
      } else {
        // Read quietly: a file that cannot be read is shown as empty, not as trouble.
        std::ifstream in(path, std::ios::binary);
        entry.bytes = normalized(
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), dir);
      }
    }
    tree[fs::relative(path, dir).generic_string()] = std::move(entry);
  }
  return tree;
}

std::string normalized(std::string_view bytes, std::string_view dir) {
  return replaceAll(std::string(bytes), dir, kWorkspaceDirPlaceholder);
}

std::string placed(std::string_view bytes, std::string_view dir) {
  // Unlike placeSample, this leaves the separators after the placeholder as they stand.
  return replaceAll(std::string(bytes), kWorkspaceDirPlaceholder, dir);
}

}  // namespace testing_support
