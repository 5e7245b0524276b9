/*
 * Gives tests their fixtures and runs the tool inside the test process. A scripted run builds a
 * ScriptedConsole, which installs a platform table whose console, wait and argument functions use
 * the object's own members; the tool is then called, and what was recorded is copied into a
 * ScriptedRun before the old table returns. The file helpers and the temporary directory pass
 * failures that would spoil a fixture to reportTrouble. The handler is one variable for the whole
 * process, so it has to be set before the first helper that may fail.
 */
#include "test_support.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <span>
#include <system_error>

#include "platform/platform.h"

namespace testing_support {

namespace fs = std::filesystem;

namespace {

// Constant-initialized, so that an adapter's static initializer may set it at any time.
TroubleHandler troubleHandler = nullptr;

}  // namespace

void setTroubleHandler(TroubleHandler handler) { troubleHandler = handler; }

// With a handler this returns, so callers need a result to go on with, as readBytes gives "".
void reportTrouble(const std::string& message) {
  if (troubleHandler != nullptr) {
    troubleHandler(message);
    return;
  }
  std::cerr << "test support: " << message << std::endl;
  std::abort();
}

ScopedTempDir::ScopedTempDir() {
  // As mkdtemp: a new directory with six random letters or digits, for its owner only.
  static constexpr char kCharacters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Shared by all the objects, so one process draws from a single sequence; the random seed keeps
  // test programs that run side by side apart.
  static std::mt19937_64 random{std::random_device{}()};
  // The bounds are inclusive: the array has 36 characters and a final null, 37 in size, so the
  // last index is 35.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kCharacters - 2);
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  for (int attempt = 0; attempt < 100 && !error; ++attempt) {
    std::string name = "projdup-test-";
    for (int i = 0; i < 6; ++i) name += kCharacters[pick(random)];
    fs::path candidate = base / name;
    // A directory that already exists gives false without an error, and another name is tried; a
    // real error ends the loop through its condition.
    if (!fs::create_directory(candidate, error)) continue;  // taken, or error set
    fs::permissions(candidate, fs::perms::owner_all, error);
    path_ = candidate.string();
    return;
  }
  reportTrouble("cannot create a temporary directory in " + base.string() + ": " + error.message());
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ignored;
  // The form with an error code does not throw for a file that cannot be removed, as a throw from
  // a destructor would end the program.
  fs::remove_all(path_, ignored);
}

std::string ScopedTempDir::file(std::string_view name) const {
  return path_ + platform::kPathSeparator + std::string(name);
}

std::string joinPath(std::string_view directory, std::string_view name, char separator) {
  std::string path(directory);
  // Added without a look at `directory`, which must therefore come without a trailing separator.
  path += separator;
  path += name;
  return path;
}

std::string line(std::string_view text) { return std::string(text) + "\r\n"; }

std::string fillIn(std::string_view text, std::string_view workspaceDir, std::string_view oldDir,
                   std::string_view newDir, char separator) {
  // Kept in a variable because the table below holds views, which would dangle over a temporary.
  const std::string separatorText(1, separator);
  const std::pair<std::string_view, std::string_view> marks[] = {
      {kWorkspaceDirPlaceholder, workspaceDir},
      {"@D@", oldDir},
      {"@N@", newDir},
      {"@/@", separatorText}};
  std::string filled;
  filled.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    bool replaced = false;
    for (const auto& [mark, place] : marks) {
      // Near the end substr gives fewer characters than the mark has, which compares unequal, so
      // no bounds check is needed.
      if (!place.empty() && text.substr(pos, mark.size()) == mark) {
        filled += place;
        pos += mark.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) filled += text[pos++];
  }
  return filled;
}

std::string testNameOf(std::string_view label) {
  std::string name;
  // isalnum is undefined for negative values, which a plain char may hold, hence the cast. "a
  // user's file" becomes "a_user_s_file".
  for (char c : label) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

std::string joined(const std::vector<std::string>& writes) {
  std::string all;
  for (const std::string& write : writes) all += write;
  return all;
}

std::vector<platform::Argument> argumentsOf(const std::vector<std::string>& texts) {
  std::vector<platform::Argument> arguments;
  for (const std::string& text : texts) arguments.push_back({text, false});
  return arguments;
}

void writeBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A stream that did not open stays failed through write(), so this one check covers the opening
  // too.
  if (!out) reportTrouble("cannot write " + path);
}

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    reportTrouble("cannot read " + path);
    return {};
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool fileExists(const std::string& path) {
  std::error_code ignored;
  // symlink_status looks at the link itself, so a dangling one counts as existing; following it
  // would give false.
  return fs::exists(fs::symlink_status(path, ignored));
}

std::string replaceAll(std::string text, std::string_view marker, std::string_view value) {
  // The search goes on behind the inserted value, so a value that holds the marker is not replaced
  // again. The marker must not be empty: it would match at each position and the loop would not
  // end.
  for (std::size_t at = text.find(marker); at != std::string::npos;
       at = text.find(marker, at + value.size())) {
    text.replace(at, marker.size(), value);
  }
  return text;
}

std::vector<std::string> listDirectory(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code error;
  // A directory that cannot be opened gives an iterator already at its end, so the result is
  // empty.
  for (const auto& entry : fs::directory_iterator(directory, error)) {
    names.push_back(entry.path().filename().string());
  }
  // The iterator's order is unspecified; sorting lets tests compare the lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> linesOf(const std::vector<std::string>& writes) {
  // Joined first, so a line spread over several writes, or a CR LF split between two, still comes
  // out as one line.
  std::string all;
  for (const std::string& write : writes) all += write;
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < all.size();) {
    std::size_t end = all.find("\r\n", start);
    end = end == std::string::npos ? all.size() : end + 2;
    lines.push_back(all.substr(start, end - start));
    start = end;
  }
  return lines;
}

ScriptedConsole::ScriptedConsole(std::string input, platform::Platform base,
                                 std::vector<platform::Argument> arguments)
    : input_(std::move(input)) {
  platform::Platform& table = platform_.table();
  // The base goes in first, so the functions set below replace its own and the rest of it stays in
  // force.
  table = std::move(base);
  // The pieces of one text are one write, as the native table writes them anywhere but on a
  // Windows console.
  table.writeConsolePieces = [this](std::span<const platform::ConsolePiece> pieces) {
    std::string& write = writes_.emplace_back();
    for (const platform::ConsolePiece& piece : pieces) write += piece.bytes;
  };
  table.readConsoleAnswer = [this](char* buffer, std::size_t capacity) -> platform::ConsoleRead {
    ++reads_;
    std::size_t end = input_.find('\n', inputPos_);
    end = end == std::string::npos ? input_.size() : end + 1;
    // A line longer than the buffer is delivered over several reads: "ab\n" with room for 2 gives
    // "ab", then "\n". Once the input is used up the count is 0.
    std::size_t count = std::min(capacity, end - inputPos_);
    std::copy_n(input_.data() + inputPos_, count, buffer);
    inputPos_ += count;
    return {count, false};
  };
  table.sleepMilliseconds = [this](std::uint32_t milliseconds) { waits_.push_back(milliseconds); };
  table.arguments = [given = std::move(arguments)] { return given; };
  // Installed last, when the table is complete.
  platform_.install();
}

namespace {

ScriptedRun runOnConsole(ScriptedConsole& console, const std::function<int()>& tool) {
  ScriptedRun run;
  run.exitCode = tool();
  run.writes = console.writes();
  run.waits = console.waits();
  run.reads = console.reads();
  return run;
}

}  // namespace

ScriptedRun runScriptedWith(std::vector<platform::Argument> arguments,
                            const std::function<int()>& tool, std::string input,
                            platform::Platform base) {
  ScriptedConsole console(std::move(input), std::move(base), std::move(arguments));
  return runOnConsole(console, tool);
}

ScriptedRun runScripted(const std::function<int()>& tool, std::string input,
                        platform::Platform base, const std::function<void(std::size_t)>& onWait) {
  ScriptedConsole console(std::move(input), std::move(base));
  // Declared after the console and so destroyed before it: the tables come out in the reverse of
  // the order they went in.
  platform::ScopedPlatform watched;
  if (onWait) {
    platform::Platform& table = watched.table();
    auto record = table.sleepMilliseconds;
    // The count lives in the lambda and is raised before the call, so the first wait is 1.
    // `onWait` is held by reference, which is enough because the table goes before this function
    // returns.
    table.sleepMilliseconds = [record, &onWait, count = std::size_t{0}](std::uint32_t ms) mutable {
      onWait(++count);
      record(ms);
    };
    watched.install();
  }
  return runOnConsole(console, tool);
}

std::string ScriptedConsole::output() const {
  std::string all;
  for (const auto& write : writes_) all += write;
  return all;
}

}  // namespace testing_support
