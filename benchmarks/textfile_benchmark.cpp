// Throughput of the field reader over large project-like files, read whole and cut into fields,
// next to a plain block read of the same file as the floor it is measured against.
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
#include "textfile/textfile.h"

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

// The run's reading: the file read whole, then cut into fields.
void readFieldByField(benchmark::State& state) {
  const std::string& path = files().pathFor(megabytes(state));
  std::uint64_t bytes = 0;
  std::uint64_t fields = 0;
  for (auto _ : state) {
    FileBytes text;
    if (!readWholeFile(path, text).ok) {
      state.SkipWithError("cannot read the benchmark file");
      return;
    }
    forEachField(text, [&](std::string_view field) {
      benchmark::DoNotOptimize(field.data());
      ++fields;
    });
    bytes += text.size;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["fields"] =
      benchmark::Counter(static_cast<double>(fields), benchmark::Counter::kIsRate);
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

BENCHMARK(readFieldByField)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(readBlocks)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
