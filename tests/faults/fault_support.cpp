/*
 * Runs the built tool under strace and turns strace's text record into data that tests can pick
 * faults from and judge. runTraced ties the steps together: it makes a fixture, snapshots it, runs
 * the command built by tracedTool, then parses the record and snapshots the tree again. From the
 * trace of one run, firstWorkCall and occurrencesFrom derive numbered calls, which a caller can
 * turn into injections for further runs. fileCalls is the list shared by tracing and numbering, so
 * the two agree on which calls count.
 */
#include "fault_support.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace faults {

std::string toolPath() { return PROJDUP_BINARY; }
std::string stracePath() { return PROJDUP_STRACE; }

int TracedCall::firstNumber() const {
  std::size_t end = 0;
  while (end < args.size() && args[end] >= '0' && args[end] <= '9') ++end;
  // More than nine digits gives -1, which keeps stoi below from overflowing. Digits must also end
  // the argument: "3, ..." gives 3, while "3x" or a symbolic name gives -1.
  if (end == 0 || end > 9 || (end < args.size() && args[end] != ',' && args[end] != ')')) {
    return -1;
  }
  return std::stoi(args.substr(0, end));
}

std::string TracedCall::quoted(std::size_t index) const {
  // Under -xx every byte of a string is \xHH, so a double quote in the text is always a string's
  // start or end.
  std::string bytes;
  std::size_t pos = args.find('"');
  // Each skip passes two quotes, the closing one of the current string and the opening one of the
  // next.
  for (std::size_t skipped = 0; skipped < index && pos != std::string::npos; ++skipped) {
    pos = args.find('"', pos + 1);
    if (pos != std::string::npos) pos = args.find('"', pos + 1);
  }
  if (pos == std::string::npos) return bytes;
  // Each byte takes four characters, so \x68\x69 becomes "hi"; the closing quote ends the loop.
  for (++pos; pos + 3 < args.size() && args[pos] == '\\' && args[pos + 1] == 'x'; pos += 4) {
    bytes += static_cast<char>(std::stoi(args.substr(pos + 2, 2), nullptr, 16));
  }
  return bytes;
}

Trace readTrace(const std::string& path) {
  Trace trace;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // Every line starts with the process id under -f.
    std::size_t pos = line.find_first_not_of("0123456789");
    pos = line.find_first_not_of(' ', pos);
    if (pos == std::string::npos) continue;
    std::string_view text = std::string_view(line).substr(pos);
    if (text.starts_with("--- ")) {
      trace.signals.emplace_back(text.substr(4, text.find(' ', 4) - 4));
      continue;
    }
    if (text.starts_with("+++ ")) {
      std::string_view rest = text.substr(4);
      trace.ending = rest.substr(0, rest.rfind(" +++"));
      continue;
    }
    std::size_t open = text.find('(');
    // A call that never returned has no ") = "; it is still recorded, with the rest of the line as
    // its arguments.
    std::size_t close = text.rfind(") = ");
    if (open == std::string_view::npos) continue;
    TracedCall call;
    call.name = text.substr(0, open);
    call.args =
        text.substr(open + 1, close == std::string_view::npos ? text.npos : close - open - 1);
    // Pauses skipped through retval=0 carry this mark too, so a caller must also compare the name
    // to know that its own fault fired.
    call.injected = text.ends_with("(INJECTED)");
    if (call.name == "write" && call.firstNumber() == 1) trace.console += call.firstString();
    trace.calls.push_back(std::move(call));
  }
  return trace;
}

const std::vector<std::string>& fileCalls() {
  static const std::vector<std::string> calls = {
      "openat",  "read",      "write",      "close",     "fsync",    "fdatasync",
      "rename",  "renameat",  "renameat2",  "unlink",    "unlinkat", "mkdir",
      "mkdirat", "ftruncate", "newfstatat", "fstat",     "lseek",    "fcntl",
      "chmod",   "fchmod",    "readlink",   "getdents64"};
  return calls;
}

std::vector<std::string> tracedTool(const std::string& tracePath,
                                    const std::vector<std::string>& injections) {
  std::string traced = "clock_nanosleep,nanosleep";
  for (const std::string& call : fileCalls()) traced += "," + call;
  // The large -s keeps strace from cutting strings at its short default length, which would lose
  // console text.
  std::vector<std::string> command = {
      stracePath(), "-f", "-xx", "-s", "1048576", "-o", tracePath, "-e", "trace=" + traced};
  for (const std::string& injection : injections) {
    command.push_back("-e");
    command.push_back("inject=" + injection);
  }
  for (const char* pause : {"inject=clock_nanosleep:retval=0", "inject=nanosleep:retval=0"}) {
    command.push_back("-e");
    command.push_back(pause);
  }
  command.push_back(toolPath());
  return command;
}

std::size_t firstWorkCall(const Trace& trace) {
  for (std::size_t index = 0; index < trace.calls.size(); ++index) {
    const TracedCall& call = trace.calls[index];
    if ((call.name == "write" && call.firstNumber() == 1) ||
        (call.name == "read" && call.firstNumber() == 0)) {
      return index;
    }
  }
  return trace.calls.size();
}

std::vector<Occurrence> occurrencesFrom(const Trace& trace, std::size_t from) {
  std::vector<Occurrence> occurrences;
  std::map<std::string, int> counts;
  const auto& calls = fileCalls();
  for (std::size_t index = 0; index < trace.calls.size(); ++index) {
    const std::string& name = trace.calls[index].name;
    if (std::find(calls.begin(), calls.end(), name) == calls.end()) continue;
    // Counting starts before `from` is checked: if three openat calls precede it, the first one
    // reported is number 4, matching when=4.
    int number = ++counts[name];
    if (index >= from) occurrences.push_back({name, number, index});
  }
  return occurrences;
}

ProcessResult runProcess(const std::vector<std::string>& command, std::string_view input,
                         const std::vector<int>& ignored) {
  testing_support::ProcessOptions options;
  options.timeout = kRunTime;
  options.ownProcessGroup = true;
  options.ignoredSignals = ignored;
  std::string asanOptions = "ASAN_OPTIONS=detect_leaks=0";
  // Options already in the environment are kept, joined after a colon.
  if (const char* given = std::getenv("ASAN_OPTIONS"); given != nullptr) {
    asanOptions += std::string(":") + given;
  }
  options.environment = {asanOptions};
  return testing_support::runProcess(command, input, options);
}

TracedRun runTraced(const std::string& dir, std::string_view newName,
                    const std::vector<std::string>& injections,
                    const std::function<void(const Fixture&)>& prepare,
                    const std::vector<int>& ignored) {
  TracedRun run;
  run.fixture = makeFixture(dir);
  if (prepare) prepare(run.fixture);
  // The snapshot follows `prepare`, so its changes belong to the starting state.
  run.before = snapshotTree(dir);
  // The record lies beside `dir`, not in it, so it never shows up in the second snapshot.
  const std::string tracePath = dir + ".trace";
  run.process =
      runProcess(tracedTool(tracePath, injections), answersFor(run.fixture, newName), ignored);
  run.trace = readTrace(tracePath);
  run.after = snapshotTree(dir);
  return run;
}

void runInParallel(std::size_t count, const std::function<void(std::size_t)>& job) {
  std::atomic<std::size_t> next{0};
  // hardware_concurrency may return 0, hence the minimum of two.
  unsigned threads = std::max(2u, std::thread::hardware_concurrency());
  std::vector<std::thread> workers;
  for (unsigned k = 0; k < threads; ++k) {
    workers.emplace_back([&] {
      // fetch_add hands each index to exactly one worker. Jobs run at the same time, so each must
      // keep to its own data, and an exception leaving one would end the process.
      for (std::size_t index; (index = next.fetch_add(1)) < count;) job(index);
    });
  }
  for (std::thread& worker : workers) worker.join();
}

}  // namespace faults
