// Throughput of the field reader over large project-like files, next to a plain block read of
// the same file as the floor it is measured against, and the memory one long field takes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "text/replace.h"
#include "textfile/textfile.h"

#if defined(__linux__)
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// Lines as a project file holds them: section heads, quoted paths with commas between quotes,
// key=value lines, indented and blank lines, numbers after commas, and some Shift-JIS bytes.
std::string projectLikeText(std::size_t size) {
  std::mt19937 random(42);
  std::string text;
  text.reserve(size + 256);
  std::uint32_t line = 0;
  while (text.size() < size) {
    std::string number = std::to_string(line++);
    switch (random() % 8) {
      case 0:
        text += "[PROJECT_DETAILS]\r\n";
        break;
      case 1:
        text += "\"$(WORKSPDIR)\\src\\module" + number + ".c\" \"C\" \"\" 0\r\n";
        break;
      case 2:
        text += "\"C:\\WorkSpace\\ws\\ws\\ws" + number + ".hwp\",\"a,b\",1,2,3\r\n";
        break;
      case 3:
        text += "SECTION_" + number + "=\x83\x5c\x81\x5b\x83\x58 \xe5\x9c\x96\r\n";
        break;
      case 4:
        text += "  \t\"Debug\", \"Release\" ,\"" + number + "\"\r\n";
        break;
      case 5:
        text += "\r\n";
        break;
      case 6:
        text += "-Ocpu=2600a:24 -nologo -debug -listfile=\"$(CONFIGDIR)\\$(FILELEAF).lst\"\r\n";
        break;
      default:
        text += number + "," + number + "," + number + "," + number + "\r\n";
        break;
    }
  }
  return text;
}

// The benchmark files, written once per size and removed at the end of the process.
class BenchmarkFiles {
 public:
  ~BenchmarkFiles() {
    std::error_code ignored;
    if (!directory_.empty()) fs::remove_all(directory_, ignored);
  }

  const std::string& pathFor(std::size_t size) {
    auto found = paths_.find(size);
    if (found != paths_.end()) return found->second;
    if (directory_.empty()) {
      directory_ =
          fs::temp_directory_path() / ("projdup-bench-" + std::to_string(std::random_device()()));
      fs::create_directories(directory_);
    }
    std::string path = (directory_ / ("project" + std::to_string(size) + ".hwp")).string();
    std::string text = projectLikeText(size);
    std::ofstream(path, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    return paths_.emplace(size, path).first->second;
  }

 private:
  fs::path directory_;
  std::map<std::size_t, std::string> paths_;
};

BenchmarkFiles& files() {
  static BenchmarkFiles instance;
  return instance;
}

std::size_t megabytes(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(0)) << 20;
}

// The run's loop: read a field, look at it, test the end.
void readFieldByField(benchmark::State& state) {
  const std::string& path = files().pathFor(megabytes(state));
  std::uint64_t bytes = 0;
  std::uint64_t fields = 0;
  Text field;
  FieldRead account;
  for (auto _ : state) {
    if (!openFile(path, OpenMode::read, 1).ok) {
      state.SkipWithError("cannot open the benchmark file");
      return;
    }
    do {
      (void)readField(1, field, account);
      benchmark::DoNotOptimize(field.data());
      ++fields;
    } while (!atEnd(1));
    (void)closeFile(1);
    bytes += fs::file_size(path);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["fields"] =
      benchmark::Counter(static_cast<double>(fields), benchmark::Counter::kIsRate);
}

// The same loop with the account of every read filled in.
void readFieldWithAccount(benchmark::State& state) {
  const std::string& path = files().pathFor(megabytes(state));
  std::uint64_t bytes = 0;
  Text field;
  FieldRead account;
  for (auto _ : state) {
    if (!openFile(path, OpenMode::read, 1).ok) {
      state.SkipWithError("cannot open the benchmark file");
      return;
    }
    do {
      (void)readField(1, field, account);
      benchmark::DoNotOptimize(field.data());
    } while (!atEnd(1));
    (void)closeFile(1);
    bytes += fs::file_size(path);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// Reading the file once in 64 KiB blocks, with no cutting at all.
void readBlocks(benchmark::State& state) {
  const std::string& path = files().pathFor(megabytes(state));
  std::uint64_t bytes = 0;
  std::vector<char> buffer(64 * 1024);
  for (auto _ : state) {
    platform::FileHandle file;
    if (!platform::openFile(path, platform::FileMode::read, file).ok) {
      state.SkipWithError("cannot open the benchmark file");
      return;
    }
    std::size_t count = 0;
    do {
      (void)platform::readFile(file, buffer.data(), buffer.size(), &count);
      benchmark::DoNotOptimize(buffer.data());
      bytes += count;
    } while (count != 0);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// A file of one field of `megabytes` MB of path-like bytes with no comma, then CR LF.
std::string longFieldFile(std::size_t megabytes) {
  const fs::path path =
      fs::temp_directory_path() / ("projdup-bench-field-" + std::to_string(std::random_device()()));
  std::ofstream out(path, std::ios::binary);
  const std::string block = "/ws/big/src/module.c " + std::string(1024 - 21, 'x');
  for (std::size_t k = 0; k < (megabytes << 10); ++k) out << block;
  out << "\r\n";
  return path.string();
}

// Reads the long field of `path` into `field`. False when the file cannot be read.
bool readLongFieldOf(const std::string& path, Text& field) {
  FieldRead account;
  if (!openFile(path, OpenMode::read, 1).ok) return false;
  const bool read = readField(1, field, account).ok;
  (void)closeFile(1);
  return read;
}

// Reads the long field of `path` and replaces its directory with one a byte longer, as the
// rewrite does. False when the file cannot be read.
bool readAndReplaceLongField(const std::string& path, Text& field) {
  const bool read = readLongFieldOf(path, field);
  replaceWholeOnce(field, "/ws/big", "/ws/big2");
  return read;
}

#if defined(__linux__)
// The process's resident memory in MB as /proc/self/status gives it under `key` (VmRSS, VmHWM).
double residentMegabytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == key + ":") {
      double kilobytes = 0;
      status >> kilobytes;
      return kilobytes / 1024;
    }
  }
  return -1;
}
#endif

// The peaks, in MB, of the resident memory that reading the long field adds, and that reading
// and replacing it adds.
struct LongFieldPeaks {
  double read = -1;
  double readAndReplace = -1;
};

// The peaks of reading and replacing the long field of `path`, taken in a child process whose
// peak is reset first, so that no earlier benchmark's memory counts (the child inherits the
// reader's buffers, so they are taken before any long field is read); -1 where they cannot be
// taken.
LongFieldPeaks peaksOfLongField(const std::string& path) {
  LongFieldPeaks peaks;
#if defined(__linux__)
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return peaks;
  const pid_t child = fork();
  if (child == 0) {
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const double before = residentMegabytes("VmRSS");
    Text field;
    LongFieldPeaks grown;
    if (readLongFieldOf(path, field)) {
      grown.read = residentMegabytes("VmHWM") - before;
      replaceWholeOnce(field, "/ws/big", "/ws/big2");
      grown.readAndReplace = residentMegabytes("VmHWM") - before;
    }
    (void)!write(pipeEnds[1], &grown, sizeof grown);
    _exit(0);
  }
  close(pipeEnds[1]);
  if (child < 0 || read(pipeEnds[0], &peaks, sizeof peaks) != sizeof peaks) peaks = {};
  close(pipeEnds[0]);
  if (child > 0) waitpid(child, nullptr, 0);
#else
  (void)path;
#endif
  return peaks;
}

// One field of range(0) MB read and its directory replaced by a longer one; "readPeakMB" is the
// memory the read adds at its peak and "peakMB" that of the read and the replacement, to be set
// against the field's size.
void readLongField(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::string path = longFieldFile(size);
  // Taken once, before any timed read: the child inherits the memory that earlier reads freed
  // but the allocator kept.
  static const LongFieldPeaks peaks = peaksOfLongField(path);
  Text field;
  for (auto _ : state) {
    if (!readAndReplaceLongField(path, field)) {
      state.SkipWithError("cannot read the benchmark file");
      break;
    }
    benchmark::DoNotOptimize(field.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size << 20));
  state.counters["readPeakMB"] = peaks.read;
  state.counters["peakMB"] = peaks.readAndReplace;
  std::error_code ignored;
  fs::remove(path, ignored);
}

BENCHMARK(readFieldByField)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(readFieldWithAccount)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(readBlocks)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(readLongField)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
