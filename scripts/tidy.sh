#!/bin/sh
# Runs clang-tidy with the checks of .clang-tidy over the tool's sources (not the tests, nor the
# Windows file, which needs the MinGW headers), from the compile commands of a configured build.
#
#   scripts/tidy.sh [build directory]      (default: build)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
[ -f "$build/compile_commands.json" ] || cmake -S . -B "$build" >/dev/null
# The build's GCC-only warning options mean nothing to clang.
find src -name '*.cpp' ! -name '*_test.cpp' ! -name '*_windows.cpp' | sort |
  xargs -P 4 -n 4 clang-tidy -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option
