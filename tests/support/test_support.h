// Helpers shared by the tests, benchmarks and fuzzers, free of any test framework: a scoped
// temporary directory, file helpers, and a scripted console that drives the tool in-process
// without real pauses or process exits. Trouble of their own goes to reportTrouble.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace testing_support {

// Receives the support's own trouble (a fixture it cannot write, a file it cannot read) as one
// sentence. The test framework's adapter sets one that fails the current test.
using TroubleHandler = void (*)(const std::string& message);

// Puts `handler` in force for the rest of the process; null restores the default.
void setTroubleHandler(TroubleHandler handler);

// Reports `message` to the handler in force and returns; without a handler it prints the message
// to standard error and aborts, so that a program without a test framework cannot go on with a
// broken fixture.
void reportTrouble(const std::string& message);

// A fresh directory under the system's temporary directory, removed with everything in it when
// the object is destroyed. Its path has no blank, so it can appear in a workspace project line.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  // The directory's path, without a trailing separator.
  const std::string& path() const { return path_; }
  // path() + platform::kPathSeparator ("/" on POSIX, "\" on Windows) + name.
  std::string file(std::string_view name) const;

 private:
  std::string path_;
};

// `name` in `directory`, joined by `separator` as the tool joins paths.
std::string joinPath(std::string_view directory, std::string_view name,
                     char separator = platform::kPathSeparator);

// `text` followed by CR LF, as the tool ends every line it prints.
std::string line(std::string_view text);

// The placeholders of every fixture's templates, one scheme for all:
//   @W@  the workspace's folder, which holds the workspace file
//   @D@  the old project's directory, the one copied
//   @N@  the new project's directory
//   @/@  the path separator
inline constexpr std::string_view kWorkspaceDirPlaceholder = "@W@";

// `text` with every placeholder replaced by its place, in one pass (a place that holds a
// placeholder's spelling is not replaced again); a placeholder whose place is empty is left as it
// stands.
std::string fillIn(std::string_view text, std::string_view workspaceDir,
                   std::string_view oldDir = {}, std::string_view newDir = {},
                   char separator = platform::kPathSeparator);

// A test's name from a case's label: its letters and digits, every other character "_".
std::string testNameOf(std::string_view label);

// The namer of INSTANTIATE_TEST_SUITE_P for cases that have a `label`: testNameOf(label).
struct LabelName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return testNameOf(info.param.label);
  }
};

// Every byte of `writes`, in order.
std::string joined(const std::vector<std::string>& writes);

// `texts` as the program's arguments, each one that the code page holds.
std::vector<platform::Argument> argumentsOf(const std::vector<std::string>& texts);

// Writes `bytes` to `path`, replacing it; reports trouble when it cannot.
void writeBytes(const std::string& path, std::string_view bytes);
// The whole content of `path`; reports trouble and gives "" when it cannot be read.
std::string readBytes(const std::string& path);
// True when something exists at `path` (a file, a directory or a link, even a dangling one).
bool fileExists(const std::string& path);
// `text` with every `marker` replaced by `value`, as fixtures fill in their templates.
std::string replaceAll(std::string text, std::string_view marker, std::string_view value);
// The names in `directory`, sorted, without "." and "..".
std::vector<std::string> listDirectory(const std::string& directory);

// What `writes` printed, cut into lines, each with its CR LF (a last piece without one too):
// for output whose writes may each hold several lines.
std::vector<std::string> linesOf(const std::vector<std::string>& writes);

// Installs `base` (the native table unless given) with a scripted console for its lifetime:
// standard input is `input`, delivered one line per read of an answer as a console would (a
// final piece without a line end is delivered as it stands); every write is recorded, its pieces
// joined, as the native table writes them anywhere but on a Windows console; waits are recorded and
// take no time; the program's arguments are `arguments` (none
// unless given, whatever the test program was started with). Puts back the table that was in
// force before it when destroyed.
class ScriptedConsole {
 public:
  explicit ScriptedConsole(std::string input, platform::Platform base = platform::nativePlatform(),
                           std::vector<platform::Argument> arguments = {});
  ScriptedConsole(const ScriptedConsole&) = delete;
  ScriptedConsole& operator=(const ScriptedConsole&) = delete;

  // Every byte written to standard output, in order.
  std::string output() const;
  // Each write, as it was made.
  const std::vector<std::string>& writes() const { return writes_; }
  // The waits asked for, in milliseconds.
  const std::vector<std::uint32_t>& waits() const { return waits_; }
  // The reads of standard input made.
  std::size_t reads() const { return reads_; }

 private:
  std::string input_;
  std::size_t inputPos_ = 0;
  std::size_t reads_ = 0;
  std::vector<std::string> writes_;
  std::vector<std::uint32_t> waits_;
  // Last, so that the table whose members record into the others is taken out first.
  platform::ScopedPlatform platform_;
};

// How a scripted run of the whole tool ended.
struct ScriptedRun {
  int exitCode = -1;
  std::vector<std::string> writes;
  std::vector<std::uint32_t> waits;
  std::size_t reads = 0;  // of standard input
};

// Runs `tool` (the whole tool, which gives its exit code) on a ScriptedConsole over `base`
// with `input` as its standard input. `onWait`, when given, sees every wait (counted from 1)
// before it is recorded.
ScriptedRun runScripted(const std::function<int()>& tool, std::string input,
                        platform::Platform base = platform::nativePlatform(),
                        const std::function<void(std::size_t)>& onWait = {});

// As runScripted, with `arguments` as the program's arguments.
ScriptedRun runScriptedWith(std::vector<platform::Argument> arguments,
                            const std::function<int()>& tool, std::string input,
                            platform::Platform base = platform::nativePlatform());

}  // namespace testing_support
