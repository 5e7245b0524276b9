// Cost of listing a workspace of many project lines: readProjectList over workspace files of
// 100,000 and 1,000,000 project lines, of which it lists 20 and reads and counts the rest, with
// the console output discarded. MB/s is by CPU time; "lines" is project lines per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "bench_support.h"
#include "duplicate/duplicate.h"
#include "duplicate/steps.h"
#include "platform/platform.h"
#include "test_support.h"
#include "workspace_files.h"

namespace {

// A generated workspace whose workspace file lists "big" and then projects p0000002, p0000003,
// ... up to `lines` project lines in all.
struct ManyProjects {
  explicit ManyProjects(std::size_t lines) : workspace(0) {
    std::string more;
    std::string name = "p0000000";
    for (std::size_t k = 2; k <= lines; ++k) {
      const std::string number = std::to_string(k);
      name.replace(name.size() - number.size(), number.size(), number);
      more += testing_support::projectLine(workspace.workspaceDir, name);
    }
    const std::string text = testing_support::workspaceText(
        workspace.workspaceDir, {"big"}, platform::kPathSeparator, more, bench::kInformation);
    testing_support::writeBytes(workspace.run.workspacePath, text);
    bytes = text.size();
  }

  bench::Workspace workspace;  // its run reads the workspace file written here
  std::uint64_t bytes = 0;     // the workspace file's size
};

// One workspace per count of lines, made on first use.
ManyProjects& workspaceFor(std::size_t lines) {
  static std::map<std::size_t, std::unique_ptr<ManyProjects>> workspaces;
  std::unique_ptr<ManyProjects>& slot = workspaces[lines];
  if (!slot) slot = std::make_unique<ManyProjects>(lines);
  return *slot;
}

// The menu's pass over the workspace file, from a fresh table each time as a run starts.
void listProjects(benchmark::State& state) {
  bench::discardConsole();
  const auto lines = static_cast<std::size_t>(state.range(0));
  ManyProjects& many = workspaceFor(lines);
  DuplicationRun& run = many.workspace.run;
  for (auto _ : state) {
    state.PauseTiming();
    run.projects = ProjectTable();
    state.ResumeTiming();
    if (!readProjectList(run)) {
      state.SkipWithError("the workspace file cannot be read");
      return;
    }
  }
  if (run.projects.count != kProjectRows || static_cast<std::size_t>(run.projects.unlisted) !=
                                                lines - static_cast<std::size_t>(kProjectRows)) {
    state.SkipWithError("the list does not hold every project line");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(many.bytes));
  state.counters["lines"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(lines),
                         benchmark::Counter::kIsRate);
}

BENCHMARK(listProjects)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
