// Throughput of the run's passes over the project file (the scan, the copy of the named files,
// the rewrite), of the registration and of all steps, on generated project files of 4, 16 and
// 64 MB whose every line names the project directory (so every line is rewritten and echoed),
// with the console output discarded. MB/s is by CPU time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "bench_support.h"
#include "duplicate/duplicate.h"
#include "duplicate/steps.h"
#include "duplicate/steps_testing.h"

namespace {

// One workspace per size, made on first use with the steps before the rewrite done, and its
// new project file written, so that every pass can run on its own.
bench::Workspace* workspaceFor(benchmark::State& state) {
  static std::map<std::int64_t, std::unique_ptr<bench::Workspace>> workspaces;
  std::unique_ptr<bench::Workspace>& slot = workspaces[state.range(0)];
  if (!slot) {
    bench::discardConsole();
    slot = std::make_unique<bench::Workspace>(static_cast<std::size_t>(state.range(0)));
    DuplicationRun& run = slot->run;
    if (!scanProjectFile(run, slot->project) || !steps_testing::makeDestination(run, slot->made) ||
        !rewriteProjectFile(run, slot->project, slot->made, slot->rewritten)) {
      slot.reset();
      state.SkipWithError("cannot prepare the workspace");
      return nullptr;
    }
  }
  return slot.get();
}

void reportBytes(benchmark::State& state, const bench::Workspace& workspace) {
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(workspace.projectFileBytes));
}

// The scan: the project file read whole, and the startup and main C files found in it.
void scanPass(benchmark::State& state) {
  bench::Workspace* workspace = workspaceFor(state);
  if (workspace == nullptr) return;
  for (auto _ : state) {
    FileBytes project;
    if (!scanProjectFile(workspace->run, project)) state.SkipWithError("the scan failed");
  }
  reportBytes(state, *workspace);
}

// The copy of the files the project file names, none of which is there, in two folders that
// are not there and in the project's directory.
void copyPass(benchmark::State& state) {
  bench::Workspace* workspace = workspaceFor(state);
  if (workspace == nullptr) return;
  for (auto _ : state) {
    std::vector<CopyPair> namedFiles;
    MadePaths made = workspace->made;
    if (!steps_testing::copyNamedFiles(workspace->run, workspace->project, made, namedFiles)) {
      state.SkipWithError("the copy failed");
    }
  }
  reportBytes(state, *workspace);
}

// The rewrite into the new project file, six replacements per field, every line echoed.
void rewritePass(benchmark::State& state) {
  bench::Workspace* workspace = workspaceFor(state);
  if (workspace == nullptr) return;
  for (auto _ : state) {
    MadePaths made;
    if (!rewriteProjectFile(workspace->run, workspace->project, made, workspace->rewritten)) {
      state.SkipWithError("the rewrite failed");
    }
  }
  reportBytes(state, *workspace);
}

// The registration: the (small) workspace file rewritten with its backup.
void registerPass(benchmark::State& state) {
  bench::Workspace* workspace = workspaceFor(state);
  if (workspace == nullptr) return;
  // The run resolves the workspace file once, before the steps.
  const std::optional<Text> workspaceFile = resolveWorkspaceFile(workspace->run);
  if (!workspaceFile) {
    state.SkipWithError("cannot resolve the workspace file");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    workspace->resetWorkspaceFile();
    state.ResumeTiming();
    if (!registerProject(workspace->run, workspace->rewritten, *workspaceFile).done) {
      state.SkipWithError("the registration failed");
    }
  }
  reportBytes(state, *workspace);
}

// Every step from the scan to the review, as a whole run takes them after its questions.
void allSteps(benchmark::State& state) {
  bench::Workspace* workspace = workspaceFor(state);
  if (workspace == nullptr) return;
  DuplicationRun& run = workspace->run;
  for (auto _ : state) {
    state.PauseTiming();
    workspace->removeNewProject();
    workspace->resetWorkspaceFile();
    state.ResumeTiming();
    FileBytes project;
    MadePaths made;
    if (!scanProjectFile(run, project) || !steps_testing::makeDestination(run, made))
      state.SkipWithError("cannot plan");
    RewrittenProject rewritten;
    std::vector<CopyPair> namedFiles;
    if (!steps_testing::copyProjectFiles(run, made) ||
        !steps_testing::copyNamedFiles(run, project, made, namedFiles) ||
        !rewriteProjectFile(run, project, made, rewritten) ||
        !steps_testing::registerProject(run, rewritten).done) {
      state.SkipWithError("a step failed");
    }
    reviewNewProject(run, made, namedFiles, rewritten);
  }
  reportBytes(state, *workspace);
}

BENCHMARK(scanPass)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(copyPass)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(rewritePass)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(registerPass)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(allSteps)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
