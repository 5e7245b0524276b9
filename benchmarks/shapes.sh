#!/bin/sh
# Measures the peak memory and the CPU time of whole duplications on the shapes of input that
# could make the tool's memory grow with the input, beside a small project as the floor.
#
#   benchmarks/shapes.sh [field-megabytes] [project-lines] [runs]   (defaults: 50, 1000000, 3)
#
# The shapes, each a generated workspace of its own:
#   floor       a small project file and a workspace of one project line;
#   long field  a project file with one line (one field) of that many MB that names the project
#               directory at its start, so that it is read, rewritten and echoed whole;
#   long path   a project file with one field of that many MB that is one path in the project
#               directory, far past any system's limits: the copy of the named files must pass it
#               over without a copy of it;
#   many lines  a workspace of that many project lines, of which the tool lists 20 and reads and
#               counts the rest, twice over, and rewrites them all in the registration.
# The target of each is a peak of at most 2.5 times the larger of its two files plus the floor.
# Each run duplicates the first project with answers on standard input and console output to
# /dev/null, under measure.c, a launcher small enough that the peak is the tool's own. Prints the
# medians of user + sys CPU time and of the peak memory. Needs a C compiler with the static C
# library (libc6-dev). The tool is the binary named by the PROJDUP variable, or else
# build-bench/projdup, brought up to date first with the bench preset.
set -eu

fieldMegabytes=${1:-50}
projectLines=${2:-1000000}
runs=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
prefix=shapes
# shellcheck source=bench_setup.sh
. "$here/bench_setup.sh"

# Makes the workspace folder $base/$1/ws with the project "big" (its project file ending with
# what standard input holds) and keeps its pristine workspace file as ws.hws.orig.
makeShape() {
  makeBigProject "$base/$1/ws/big"
  writeBigWorkspace "$base/$1/ws" "$base/$1/ws/ws.hws.orig"
}

makeShape floor </dev/null

# One line of include options: the project's include folder, then options of 1 KiB each (no
# comma, so the whole line is one field) up to the size asked for.
awk -v dir="$base/field/ws/big" -v limit=$((fieldMegabytes * 1048576)) 'BEGIN {
  option = " -DSYMBOL_"
  while (length(option) < 1024) option = option "x"
  line = "\t-include=\"" dir "/include\""
  printf "%s", line
  for (size = length(line); size < limit; size += 1024) printf "%s", option
  printf "\r\n"
}' | makeShape field
fieldBytes=$(($(wc -c <"$base/field/ws/big/big.hwp") - $(wc -c <"$base/floor/ws/big/big.hwp")))

# One quoted path in the project's directory, its last part that many MB long.
awk -v dir="$base/path/ws/big" -v limit=$((fieldMegabytes * 1048576)) 'BEGIN {
  part = "a"
  while (length(part) < 1024) part = part part
  part = substr(part, 1, 1024)
  printf "\"%s/", dir
  for (size = length(dir) + 2; size < limit; size += 1024) printf "%s", part
  printf ".h\"\r\n"
}' | makeShape path
pathBytes=$(($(wc -c <"$base/path/ws/big/big.hwp") - $(wc -c <"$base/floor/ws/big/big.hwp")))

makeShape lines </dev/null
# The workspace's other project lines, after "big" and before the "[INFORMATION]" line.
awk -v count="$projectLines" -v dir="$base/lines/ws" '
  { print }
  /^\[PROJECTS\]/ { getline; print
    for (i = 2; i <= count; i++) {
      name = sprintf("p%07d", i)
      printf "\"%s\" \"%s/%s\" \"%s/%s/%s.hwp\" 0\r\n", name, dir, name, dir, name, name
    }
  }' "$base/lines/ws/ws.hws.orig" >"$base/lines/ws/ws.hws.many"
mv "$base/lines/ws/ws.hws.many" "$base/lines/ws/ws.hws.orig"
workspaceBytes=$(wc -c <"$base/lines/ws/ws.hws.orig")

# Duplicates "big" of the shape $1 as "big2" under the launcher and appends
# "cpu-seconds peak-kilobytes" to $base/$1.times.
runShape() {
  ws=$base/$1/ws
  rm -rf "$ws/big2" "$ws/ws.hws.bak"
  cp "$ws/ws.hws.orig" "$ws/ws.hws"
  printf '%s\n%s\n%s\n' "$ws/ws.hws" 1 big2 >"$base/answers"
  if ! "$base/measure" "$base/time" "$binary" <"$base/answers" >/dev/null; then
    echo "the duplication of the shape $1 failed" >&2
    exit 1
  fi
  if [ "$(wc -l <"$ws/big2/big2.hwp")" -ne "$(wc -l <"$ws/big/big.hwp")" ]; then
    echo "the new project file of the shape $1 is short" >&2
    exit 1
  fi
  cat "$base/time" >>"$base/$1.times"
}

: >"$base/floor.times"
: >"$base/field.times"
: >"$base/path.times"
: >"$base/lines.times"
run=1
while [ "$run" -le "$runs" ]; do
  runShape floor
  runShape field
  runShape path
  runShape lines
  run=$((run + 1))
done

awk -v runs="$runs" -v lines="$projectLines" -v fieldBytes="$fieldBytes" -v pathBytes="$pathBytes" \
  -v workspaceBytes="$workspaceBytes" \
  -v floorCpu="$(median "$base/floor.times" 1)" -v floorPeak="$(median "$base/floor.times" 2)" \
  -v fieldCpu="$(median "$base/field.times" 1)" -v fieldPeak="$(median "$base/field.times" 2)" \
  -v pathCpu="$(median "$base/path.times" 1)" -v pathPeak="$(median "$base/path.times" 2)" \
  -v linesCpu="$(median "$base/lines.times" 1)" -v linesPeak="$(median "$base/lines.times" 2)" '
  function row(shape, inputMb, cpu, peakKb, target) {
    peak = peakKb / 1024
    printf "%-26s %9.1f %8.3f %12.1f", shape, inputMb, cpu, peak
    if (target == "") printf "\n"
    else printf " %10.1f %s\n", target, peak <= target ? "yes" : "no"
  }
  BEGIN {
  mb = 1048576
  printf "whole duplications, medians of %d runs each\n", runs
  printf "%-26s %9s %8s %12s %10s %s\n", "shape", "input MB", "CPU s", "peak RSS MB",
    "target MB", "met"
  row("floor: small project", 0, floorCpu, floorPeak, "")
  row(sprintf("one field of %.0f MB", fieldBytes / mb), fieldBytes / mb, fieldCpu, fieldPeak,
    2.5 * fieldBytes / mb + floorPeak / 1024)
  row(sprintf("one path of %.0f MB", pathBytes / mb), pathBytes / mb, pathCpu, pathPeak,
    2.5 * pathBytes / mb + floorPeak / 1024)
  row(sprintf("%d project lines", lines), workspaceBytes / mb, linesCpu, linesPeak,
    2.5 * workspaceBytes / mb + floorPeak / 1024)
}'
