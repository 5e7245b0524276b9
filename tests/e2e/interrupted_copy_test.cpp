// Runs interrupted by SIGINT, SIGTERM or SIGHUP while they copy a large file that the project
// file names: the run stops, removes what it made, says so on a piped console after every
// message before, and exits with 128 + the signal's number; a rerun with the same name completes.
// A run started with the signals ignored completes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "e2e_support.h"

namespace {

namespace fs = std::filesystem;
using e2e::line;
using testing_support::readBytes;
using testing_support::ScopedTempDir;
using testing_support::writeBytes;

// The named file: large enough that its copy takes many blocks, written sparse.
constexpr std::uintmax_t kBigSize = 200u * 1024 * 1024;
// The bytes that the tool copies at a time, looking for an interruption between two of them.
constexpr std::uintmax_t kCopyBlock = 256 * 1024;
// Larger files are snapshot by size and modification time rather than read.
constexpr std::uintmax_t kReadLimit = 1024 * 1024;

struct SignalCase {
  const char* name;
  int number;
};

void PrintTo(const SignalCase& signal, std::ostream* out) { *out << signal.name; }

// Waits until `path` holds bytes: the copy to it is under way. Gives up when the child ends first
// or after a minute; returns the size seen, 0 for none.
std::uintmax_t waitForCopy(const e2e::ChildProcess& process, const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline && process.running()) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (!error && size > 0) return size;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return 0;
}

// Stops the child and waits until it is stopped; false when it ended first. The stop, like the
// end, is left to be collected.
bool stopChild(pid_t pid) {
  if (::kill(pid, SIGSTOP) != 0) return false;
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) return false;
  }
  return info.si_code == CLD_STOPPED;
}

// Waits, for a minute at most, until the child has ended; it stays to be reaped.
bool waitUntilEnded(const e2e::ChildProcess& process) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (process.running()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The bytes that the ended, not yet reaped, child passed to its write calls; -1 when the system
// does not tell.
long long bytesWritten(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  for (std::string name; in >> name;) {
    long long value = 0;
    if (!(in >> value)) break;
    if (name == "wchar:") return value;
  }
  return -1;
}

// Makes blink of the workspace in `w` name big.bin, a file of kBigSize bytes beside it.
void nameBigFile(const std::string& w) {
  const std::string projectFile = w + "/blink/blink.hwp";
  std::string hwp = readBytes(projectFile);
  const std::string files = "[FILES]\r\n";
  hwp.insert(hwp.find(files) + files.size(), "\"" + w + "/blink/big.bin\" \"Binary\"\r\n");
  writeBytes(projectFile, hwp);
  writeBytes(w + "/blink/big.bin", "");
  fs::resize_file(w + "/blink/big.bin", kBigSize);
}

class InterruptedCopyE2e : public testing::TestWithParam<SignalCase> {};

TEST_P(InterruptedCopyE2e, RunStopsTakesBackWhatItMadeAndTheRerunCompletes) {
  const SignalCase signal = GetParam();
  ScopedTempDir temp;
  e2e::Workspace ws = e2e::writeWorkspace(temp.path());
  const std::string& w = ws.dir;
  nameBigFile(w);
  const auto before = testing_support::snapshotTree(w, kReadLimit);
  const std::string answers = ws.file + "\n1\nblink2\n";
  const std::string copy = w + "/blink2/big.bin";
  e2e::RunOptions options;
  options.timeout = std::chrono::seconds(120);

  // The run is stopped while it copies, so that the signal is sure to come in the middle of the
  // copy, then signalled and let go on.
  e2e::ChildProcess process(e2e::toolCommand(), answers, options);
  ASSERT_GT(process.pid(), 0);
  const std::uintmax_t seen = waitForCopy(process, copy);
  const bool stopped = stopChild(process.pid());
  std::error_code error;
  const std::uintmax_t copied = fs::file_size(copy, error);
  ::kill(process.pid(), signal.number);
  ::kill(process.pid(), SIGCONT);
  const long long written = waitUntilEnded(process) ? bytesWritten(process.pid()) : -1;
  e2e::RunResult result = process.wait();

  EXPECT_TRUE(stopped);
  EXPECT_TRUE(seen > 0 && !error && copied < kBigSize)
      << "the copy was not caught under way: " << seen << " bytes seen, " << (error ? 0 : copied)
      << " when the run was stopped";
  // After the signal the copy ends with the block it is at: the bytes written are those copied
  // when it came, one block more, and the few of the small files and the console.
  if (written >= 0 && !error) {
    EXPECT_LE(static_cast<std::uintmax_t>(written), copied + 2 * kCopyBlock)
        << "the copy went on after the interruption";
  }
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 128 + signal.number);
  // Every message up to the copy step, then the removal and the end; the piped output holds
  // them all although the process ended by the user's signal.
  EXPECT_EQ(result.output, e2e::dialogueUpToName({"blink", "uart"}) + "blink" +
                               std::string(kSummaryTo) + "blink2" + line(kSummaryCopy) +
                               line(kStepScan) + line(kStepDirectory) + line(kStepCopy) +
                               line(kNewProjectRemoved) + line(kNotCompleted));
  // Nothing of blink2 is left, no temporary file, and the user's files are as they were.
  EXPECT_EQ(testing_support::snapshotTree(w, kReadLimit), before);

  e2e::RunResult rerun = e2e::runTool(answers, options);
  ASSERT_FALSE(rerun.timedOut);
  EXPECT_EQ(rerun.exitCode, 0);
  EXPECT_TRUE(rerun.output.ends_with(line(kDone))) << rerun.output;
  EXPECT_EQ(fs::file_size(copy, error), kBigSize);
  EXPECT_FALSE(fs::exists(w + "/blink2/.projdup-incomplete"));
  EXPECT_EQ(testing_support::listDirectory(w),
            (std::vector<std::string>{"blink", "blink2", "uart", "ws.hws", "ws.hws.bak"}));
}

// Started as nohup starts it (SIGHUP ignored) in a script's background job (SIGINT ignored), the
// run is not stopped by them: the copy goes on and the run completes.
TEST(IgnoredSignalsE2e, SignalsIgnoredFromTheStartLeaveTheCopyAndTheRunToComplete) {
  ScopedTempDir temp;
  e2e::Workspace ws = e2e::writeWorkspace(temp.path());
  const std::string& w = ws.dir;
  nameBigFile(w);
  const std::string copy = w + "/blink2/big.bin";
  e2e::RunOptions options;
  options.timeout = std::chrono::seconds(120);
  options.ignoredSignals = {SIGHUP, SIGINT};

  e2e::ChildProcess process(e2e::toolCommand(), ws.file + "\n1\nblink2\n", options);
  ASSERT_GT(process.pid(), 0);
  EXPECT_GT(waitForCopy(process, copy), 0u);
  EXPECT_TRUE(stopChild(process.pid()));
  ::kill(process.pid(), SIGHUP);
  ::kill(process.pid(), SIGINT);
  ::kill(process.pid(), SIGCONT);
  e2e::RunResult result = process.wait();

  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(result.output.ends_with(line(kDone))) << result.output;
  std::error_code error;
  EXPECT_EQ(fs::file_size(copy, error), kBigSize);
  EXPECT_FALSE(fs::exists(w + "/blink2/.projdup-incomplete"));
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedCopyE2e,
                         testing::Values(SignalCase{"SIGINT", SIGINT},
                                         SignalCase{"SIGTERM", SIGTERM},
                                         SignalCase{"SIGHUP", SIGHUP}),
                         [](const testing::TestParamInfo<SignalCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
