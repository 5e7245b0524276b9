#!/bin/sh
# Measures what users feel: the wall time of a whole duplication on a workspace of the size they
# have, beside the same job done by hand.
#
#   benchmarks/realistic.sh [runs] [files]      (defaults: 9 and 300)
#
# The workspace lists 20 projects; the one duplicated has a project file of about 200 KB that
# names `files` named files (half C sources in src/, half headers in inc/, 17 KB each), besides
# the seven, and repeats its directory in option lines as project files do. In turn, in one
# loop: the tool (answers on standard input, console output to /dev/null); the job by hand
# (cp -r of the project, sed over the project file renamed, the project line appended to the
# workspace: nothing synced); and least_copy.c, the least a program can do with the tool's
# durability (the new directory marked with its marker fsynced before it takes its name, the tree
# copied with copy_file_range, the project file rewritten, one syncfs, then the backup and the new
# workspace fsynced, renamed into place and their folder fsynced, and the marker's removal
# fsynced). Prints the medians of the wall time and the ratios of the tool to the job by hand
# (target: at most 1.2) and to the least copy (target: at most 1.15); with strace installed, the
# tool's system calls per named file, and, when wine and the Windows build are there, those of the
# Windows build under Wine on the same workspace (the build is the file that PROJDUP_WINDOWS
# names, or else build-windows/projdup.exe; it is not built here). The tool is the binary named by
# the PROJDUP variable, or else build-bench/projdup, brought up to date first with the bench
# preset.
set -eu

runs=${1:-9}
files=${2:-300}
here=$(cd "$(dirname "$0")" && pwd)
prefix=realistic
# shellcheck source=bench_setup.sh
. "$here/bench_setup.sh"
cc -O2 -o "$base/least_copy" "$here/least_copy.c"
ws=$base/ws
old=$ws/big

# The project "big": the seven files, the named files, and a project file that names them.
mkdir -p "$old/src" "$old/inc"
chunk=$(awk 'BEGIN { while (length(s) < 17000) s = s "int value_of_something_long = 42;\n"; printf "%s", s }')
i=0
while [ "$i" -lt "$files" ]; do
  if [ $((i % 2)) -eq 0 ]; then printf '%s' "$chunk" >"$old/src/module$i.c"; else
    printf '%s' "$chunk" >"$old/inc/module$i.h"; fi
  i=$((i + 1))
done
awk -v dir="$old" -v files="$files" 'BEGIN {
  for (i = 0; i < files; i++) {
    if (i % 2 == 0) printf "\"%s/src/module%d.c\" \"C source\"\r\n", dir, i
    else printf "\"%s/inc/module%d.h\" \"Header\"\r\n", dir, i
  }
  # Option lines of the build configurations, each naming the directory, up to about 200 KB.
  for (size = files * 60; size < 200000; size += 160) {
    printf "\"-include=%s/inc\" \"-output=%s/Debug/obj\" \"-list=%s/Debug/lst\"\r\n", dir, dir, dir
  }
}' | makeBigProject "$old"
writeBigWorkspace "$ws" "$ws/ws.hws.orig"
# 19 more project lines, as a workspace of a real product holds.
awk -v dir="$ws" '{ print } /^\[PROJECTS\]/ { getline; print
  for (i = 2; i <= 20; i++) printf "\"p%d\" \"%s/p%d\" \"%s/p%d/p%d.hwp\" 0\r\n", i, dir, i, dir, i, i
}' "$ws/ws.hws.orig" >"$ws/ws.hws.tmp" && mv "$ws/ws.hws.tmp" "$ws/ws.hws.orig"

reset() {
  rm -rf "$ws/big2" "$ws/ws.hws.bak"
  cp "$ws/ws.hws.orig" "$ws/ws.hws"
}
seconds() { date +%s.%N; }
# The completion message as the tool writes it on POSIX (UTF-8).
done=$(printf '\345\207\246\347\220\206\345\256\214\344\272\206')

: >"$base/tool.times"
: >"$base/hand.times"
: >"$base/least.times"
printf '%s\n%s\n%s\n' "$ws/ws.hws" 1 big2 >"$base/answers"
runTool() {
  reset
  # The run's work ends where it prints its last message; the pause after it is not counted.
  start=$(seconds)
  end=$("$binary" <"$base/answers" | awk -W interactive -v done="$done" 'index($0, done) { system("date +%s.%N"); exit }' 2>/dev/null)
  if [ -z "$end" ] || [ ! -f "$ws/big2/big2.hwp" ]; then
    echo "the duplication failed" >&2
    exit 1
  fi
  echo "$start $end" | awk '{ printf "%.6f\n", $2 - $1 }' >>"$base/tool.times"
}

runHand() {
  reset
  start=$(seconds)
  cp -r "$old" "$ws/big2"
  sed -i "s|$old|$ws/big2|g" "$ws/big2/big.hwp"
  mv "$ws/big2/big.hwp" "$ws/big2/big2.hwp"
  printf '"big2" "%s/big2" "%s/big2/big2.hwp" 0\r\n' "$ws" "$ws" >>"$ws/ws.hws"
  end=$(seconds)
  echo "$start $end" | awk '{ printf "%.6f\n", $2 - $1 }' >>"$base/hand.times"
}

runLeast() {
  reset
  start=$(seconds)
  "$base/least_copy" "$old" "$ws/big2" big.hwp big2.hwp "$ws/ws.hws" \
    "\"big2\" \"$ws/big2\" \"$ws/big2/big2.hwp\" 0"
  end=$(seconds)
  if [ ! -f "$ws/big2/big2.hwp" ] || [ ! -f "$ws/ws.hws.bak" ]; then
    echo "the least copy failed" >&2
    exit 1
  fi
  echo "$start $end" | awk '{ printf "%.6f\n", $2 - $1 }' >>"$base/least.times"
}

run=1
while [ "$run" -le "$runs" ]; do
  # Turning which goes first spreads the effect of caches and of what the one before left to
  # write back (each syncfs writes all of the file system's) over all three.
  case $((run % 3)) in
    1) runTool; runHand; runLeast ;;
    2) runHand; runLeast; runTool ;;
    *) runLeast; runTool; runHand ;;
  esac
  run=$((run + 1))
done

tool=$(median "$base/tool.times" 1)
hand=$(median "$base/hand.times" 1)
least=$(median "$base/least.times" 1)
printf 'realistic workspace: %d named files, project file %d KB, medians of %d runs\n' \
  "$files" $(($(wc -c <"$old/big.hwp") / 1024)) "$runs"
printf '%-28s %10s\n' "wall time" "ms"
awk -v t="$tool" -v h="$hand" -v l="$least" 'BEGIN {
  printf "%-28s %10.1f\n%-28s %10.1f\n%-28s %10.2f\n", "projdup", t * 1000, "by hand (cp, sed, mv)", \
    h * 1000, "projdup / by hand", t / h
  printf "%-28s %10.1f\n", "least with durability", l * 1000
  printf "%-28s %10.2f\n", "projdup / least", t / l
  printf "targets: projdup / by hand at most 1.2: %s; projdup / least at most 1.15: %s\n", \
    t / h <= 1.2 ? "met" : "not met", t / l <= 1.15 ? "met" : "not met" }'
# Prints, from the strace -c tables $2 and (when given) $3, the system calls a named file of
# the first less those of the second, in all and of the kinds that look names up, under the
# label $1. The calls are the column headed "calls", counted from the left (the errors column
# after it is blank in most rows).
perFile() {
  awk -v files="$files" -v label="$1" -v second="${3:-}" '
    FNR == 1 { table++ }
    $1 == "%" { for (i = 1; i <= NF; i++) if ($i == "calls") column = i - 1; next }
    column && $column ~ /^[0-9]+$/ {
      kind = $NF
      if (kind ~ /^(newfstatat|statx|lstat|stat|fstat|fstatat64)$/) kind = "stat"
      else if (kind == "open") kind = "openat"
      count[kind] += table == 1 ? $column : -$column
    }
    END {
      printf "%-28s %10.1f %10.2f %10.2f %10.2f\n", label, count["total"] / files,
        count["stat"] / files, count["openat"] / files, count["getdents64"] / files
    }' "$2" ${3:+"$3"}
}

if command -v strace >/dev/null; then
  # The pause at the end is a nanosleep, which the C library makes as clock_nanosleep.
  reset
  strace -f -c -o "$base/calls" -e inject=nanosleep,clock_nanosleep:retval=0 "$binary" \
    <"$base/answers" >/dev/null
  awk -v files="$files" '$1 == "%" { for (i = 1; i <= NF; i++) if ($i == "calls") column = i - 1 }
    $NF == "total" { printf "%-28s %10.1f\n", "system calls a named file", $column / files }' \
    "$base/calls"
  printf '%-28s %10s %10s %10s %10s\n' "calls a named file" all stat-like openat getdents64
  perFile "projdup (Linux)" "$base/calls"

  # The Windows build under Wine, on a copy of the workspace whose paths are Windows paths
  # (Wine's drive Z: is the root), in the Windows build's Wine prefix, as its tests run it.
  windows=${PROJDUP_WINDOWS:-$root/build-windows/projdup.exe}
  case $windows in /*) ;; *) windows=$PWD/$windows ;; esac
  if ! command -v wine >/dev/null || [ ! -f "$windows" ]; then
    echo "Wine: skipped, needs wine and the Windows build $windows" \
      "(cmake --preset windows && cmake --build --preset windows)"
  else
    wineWs=$base/wine/ws
    mkdir -p "$wineWs"
    cp -r "$old" "$wineWs/big"
    # shellcheck disable=SC1003 # tr reads '\\' as one backslash
    windowsWs=Z:$(printf '%s' "$wineWs" | tr / '\\')
    # Every path that starts with the workspace's folder, in its Windows form.
    toWindows() {
      FROM=$ws TO=$windowsWs awk 'BEGIN { from = ENVIRON["FROM"]; to = ENVIRON["TO"] }
      {
        out = ""
        while ((at = index($0, from)) > 0) {
          out = out substr($0, 1, at - 1) to
          rest = substr($0, at + length(from))
          end = match(rest, /[" \r]/)
          path = end ? substr(rest, 1, end - 1) : rest
          gsub("/", "\\", path)
          out = out path
          $0 = end ? substr(rest, end) : ""
        }
        print out $0
      }' "$1" >"$2"
    }
    toWindows "$old/big.hwp" "$wineWs/big/big.hwp"
    toWindows "$ws/ws.hws.orig" "$wineWs/ws.hws"
    printf '%s\r\n1\r\nbig2\r\n' "$windowsWs\\ws.hws" >"$base/wine.answers"
    winePrefix=$(dirname "$windows")/wineprefix
    # Makes the prefix when it is missing and starts the session that the runs share.
    sh "$root/cmake/wine-run.sh" "$winePrefix"
    # The pause at the end is a wait of Wine's on its server's pipe, which no injected result
    # can cut short: the run waits it out, and its few calls are counted.
    (
      export WINEPREFIX="$winePrefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
      export LOCPATH="$winePrefix/locale" LC_ALL=ja_JP.UTF-8
      strace -f -c -o "$base/wine.calls" wine "$windows" <"$base/wine.answers" >/dev/null
      strace -f -c -o "$base/wine.start" wine "$windows" --version >/dev/null
    ) 2>/dev/null
    if [ ! -f "$wineWs/big2/big2.hwp" ]; then
      echo "the duplication under Wine failed" >&2
      exit 1
    fi
    perFile "projdup.exe (Wine)" "$base/wine.calls"
    perFile "  less a --version run" "$base/wine.calls" "$base/wine.start"
  fi
fi
