#!/bin/sh
# Runs a Windows program under Wine in a prefix of the build's own:
#   wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
# Without a program it only makes sure that the prefix and a Wine session exist.
#
# Wine takes the ANSI code page from the locale's name (ja_JP gives 932, the tool's own) and
# the charset of Unix file names from the C library's locale, which must therefore exist: a
# ja_JP.UTF-8 locale is compiled into the prefix, so that no system locale is needed.
set -eu
prefix=$1
shift
case $prefix in /*) ;; *) prefix=$PWD/$prefix ;; esac
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LOCPATH="$prefix/locale" LC_ALL=ja_JP.UTF-8
mkdir -p "$prefix"

# The first start creates the prefix (a few seconds). The lock keeps parallel starts from doing
# it at the same time; the stamp marks a complete prefix, its registry written out.
if [ ! -f "$prefix/.projdup-ready" ]; then
  flock --close "$prefix/.lock" sh -c '
    test -f "$WINEPREFIX/.projdup-ready" && exit 0
    mkdir -p "$LOCPATH"
    localedef -i ja_JP -f UTF-8 "$LOCPATH/ja_JP.UTF-8" ||
      { echo "wine-run.sh: cannot compile the ja_JP.UTF-8 locale (package locales)" >&2; exit 1; }
    { wineboot --init && wineserver -w; } </dev/null >/dev/null 2>&1 ||
      { echo "wine-run.sh: wineboot cannot create $WINEPREFIX" >&2; exit 1; }
    touch "$WINEPREFIX/.projdup-ready"'
fi

# One session for all programs: a wineserver that outlives the short gaps between them, and
# Wine's own services started holding none of our descriptors. Services started by a program
# would keep its output open, and the test waiting, until the session ends.
flock --close "$prefix/.lock" sh -c '
  if wineserver -p10; then wine cmd.exe /c exit; fi </dev/null >/dev/null 2>&1' || :

[ $# -eq 0 ] || exec wine "$@"
