// Throughput of the run's passes over the project file (the scan, the copy of the named files,
// the rewrite), of the registration and of all steps, on generated project files of 4, 16 and
// 64 MB whose every line names the project directory (so every line is rewritten and echoed),
// with the console output discarded. MB/s is by CPU time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>

#include "bench_support.h"
#include "duplicate/duplicate.h"
#include "duplicate/steps.h"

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
    NamedFieldScan named;
    if (!scanProjectFile(run, named) || !planDestination(run) ||
        !rewriteProjectFile(run, slot->notes)) {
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

// Pass 1: the scan for the startup and main C files.
void scanPass(benchmark::State& state) {
  bench::Workspace* workspace = workspaceFor(state);
  if (workspace == nullptr) return;
  for (auto _ : state) {
    NamedFieldScan named;
    if (!scanProjectFile(workspace->run, named)) state.SkipWithError("the scan failed");
  }
  reportBytes(state, *workspace);
}

// The copy of the files the project file names, none of which is there, in two folders that
// are not there and in the project's directory, from the fields the scan kept.
void copyPass(benchmark::State& state) {
  bench::Workspace* workspace = workspaceFor(state);
  if (workspace == nullptr) return;
  NamedFieldScan named;
  if (!scanProjectFile(workspace->run, named)) state.SkipWithError("the scan failed");
  for (auto _ : state) {
    if (!copyNamedFiles(workspace->run, named)) state.SkipWithError("the copy failed");
  }
  reportBytes(state, *workspace);
}

// Pass 3: the rewrite into the new project file, six replacements per field, every line echoed.
void rewritePass(benchmark::State& state) {
  bench::Workspace* workspace = workspaceFor(state);
  if (workspace == nullptr) return;
  for (auto _ : state) {
    if (!rewriteProjectFile(workspace->run, workspace->notes)) {
      state.SkipWithError("the rewrite failed");
    }
  }
  reportBytes(state, *workspace);
}

// Pass 4 and the rest of the registration: the new project's line read from the new project
// file, and the (small) workspace file rewritten with its backup.
void registerPass(benchmark::State& state) {
  bench::Workspace* workspace = workspaceFor(state);
  if (workspace == nullptr) return;
  for (auto _ : state) {
    state.PauseTiming();
    workspace->resetWorkspaceFile();
    state.ResumeTiming();
    if (!registerProject(workspace->run, workspace->notes)) {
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
    NamedFieldScan named;
    if (!scanProjectFile(run, named) || !planDestination(run)) state.SkipWithError("cannot plan");
    RewriteNotes notes;
    if (!copyProjectFiles(run) || !copyNamedFiles(run, named) || !rewriteProjectFile(run, notes) ||
        !registerProject(run, notes)) {
      state.SkipWithError("a step failed");
    }
    reviewNewProject(run, notes);
    // The run's record is used again: what the last round made is not this round's.
    run.made.clear();
    run.namedFiles.clear();
    run.registered = false;
  }
  reportBytes(state, *workspace);
}

BENCHMARK(scanPass)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(copyPass)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(rewritePass)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(registerPass)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(allSteps)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
