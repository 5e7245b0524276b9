#!/bin/sh
# Compares a whole duplication with sed making one substitution over the same project file, and
# with the bare file I/O that a duplication must do on it.
#
#   benchmarks/compare.sh [megabytes] [runs]      (defaults: 64 and 5)
#
# Generates a workspace whose project file holds that many MB of lines that each name the
# project directory, so that the tool rewrites and echoes every line. Then it runs, in turn, the
# tool (answers on standard input, console output to /dev/null), sed 's|<olddir>|<newdir>|' over
# the project file (to /dev/null) and bare_io.c over it (one read, every block written to a new
# file and to /dev/null, the fsync: the I/O without any parsing), and prints the medians of the
# CPU time (user + sys; the tool's pause at its end costs none) and of the peak memory of each,
# with the ratios of the tool to sed and to the bare I/O, and the targets: CPU at most 0.7 times
# sed's, a peak within 2.5 times the project file plus 8 MB. Each command runs under measure.c, a
# launcher small enough that the peak is the command's own. Needs a C compiler with the static C
# library (libc6-dev). The tool is the binary named by the PROJDUP variable, or else
# build-bench/projdup, brought up to date first with the bench preset.
set -eu

megabytes=${1:-64}
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
prefix=compare
# shellcheck source=bench_setup.sh
. "$here/bench_setup.sh"
cc -O2 -o "$base/bare_io" "$here/bare_io.c"
ws=$base/ws
old=$ws/big
new=$ws/big2

writeWorkspace() { writeBigWorkspace "$ws" "$ws/ws.hws"; }

# The bulk: headers, libraries, include and output lines, each naming the directory once.
awk -v dir="$old" -v limit=$((megabytes * 1048576)) 'BEGIN {
  size = 0
  for (i = 0; size < limit; i++) {
    k = i % 4
    if (k == 0) line = "\"" dir "/include/module" i ".h\" \"Header\""
    else if (k == 1) line = "\"" dir "/lib/module" i ".lib\" \"Library\""
    else if (k == 2) line = "\t-include=\"" dir "/include" i "\" -nologo -debug"
    else line = "\"output" i "\" \"" dir "/Debug\""
    printf "%s\r\n", line
    size += length(line) + 2
  }
}' | makeBigProject "$old"
lines=$(wc -l <"$old/big.hwp")
bytes=$(wc -c <"$old/big.hwp")

# Runs a command under the launcher and appends "cpu-seconds peak-kilobytes" to the file $1;
# fails as the command does.
measure() {
  out=$1
  shift
  status=0
  "$base/measure" "$base/time" "$@" || status=$?
  cat "$base/time" >>"$out"
  return "$status"
}

runTool() {
  rm -rf "$new" "$ws/ws.hws.bak"
  writeWorkspace
  printf '%s\n%s\n%s\n' "$ws/ws.hws" 1 big2 >"$base/answers"
  if ! measure "$base/tool" "$binary" <"$base/answers" >/dev/null; then
    echo "the duplication failed" >&2
    exit 1
  fi
  if [ "$(wc -l <"$new/big2.hwp")" -ne "$lines" ]; then
    echo "the new project file is short" >&2
    exit 1
  fi
}

runSed() { measure "$base/sed" sed "s|$old|$new|" "$old/big.hwp" >/dev/null; }

runBare() {
  rm -f "$base/bare.hwp"
  if ! measure "$base/bare" "$base/bare_io" "$old/big.hwp" "$base/bare.hwp" >/dev/null; then
    echo "the bare I/O failed" >&2
    exit 1
  fi
}

: >"$base/tool"
: >"$base/sed"
: >"$base/bare"
run=1
while [ "$run" -le "$runs" ]; do
  # Turning which goes first spreads the effect of caches and clock changes over all three.
  case $((run % 3)) in
    1) runTool; runSed; runBare ;;
    2) runSed; runBare; runTool ;;
    *) runBare; runTool; runSed ;;
  esac
  run=$((run + 1))
done

toolCpu=$(median "$base/tool" 1)
sedCpu=$(median "$base/sed" 1)
bareCpu=$(median "$base/bare" 1)
toolMemory=$(median "$base/tool" 2)
sedMemory=$(median "$base/sed" 2)
bareMemory=$(median "$base/bare" 2)
awk -v bytes="$bytes" -v lines="$lines" -v runs="$runs" -v tc="$toolCpu" -v sc="$sedCpu" \
  -v bc="$bareCpu" -v tm="$toolMemory" -v sm="$sedMemory" -v bm="$bareMemory" '
  function rate(cpu) { return cpu > 0 ? mb / cpu : 0 }
  function ratio(a, b) { return b > 0 ? a / b : 0 }
  function met(value, limit) { return value <= limit ? "met" : "not met" }
  BEGIN {
  mb = bytes / 1048576
  printf "project file: %.1f MB, %d lines; medians of %d runs each\n", mb, lines, runs
  printf "%-18s %10s %10s %14s\n", "", "CPU s", "MB/s", "peak RSS MB"
  printf "%-18s %10.3f %10.0f %14.1f\n", "projdup", tc, rate(tc), tm / 1024
  printf "%-18s %10.3f %10.0f %14.1f\n", "sed", sc, rate(sc), sm / 1024
  printf "%-18s %10.3f %10.0f %14.1f\n", "bare I/O", bc, rate(bc), bm / 1024
  printf "%-18s %10.2f %10s %14.2f\n", "ratio to sed", ratio(tc, sc), "", ratio(tm, sm)
  printf "%-18s %10.2f %10s %14.2f\n", "ratio to bare I/O", ratio(tc, bc), "", ratio(tm, bm)
  printf "targets: CPU at most 0.7 times sed: %.2f, %s;", ratio(tc, sc), met(ratio(tc, sc), 0.7)
  printf " peak within 2.5 times the project file plus 8 MB: %.1f MB, %s\n", tm / 1024,
    met(tm, 2.5 * bytes / 1024 + 8192)
}'
