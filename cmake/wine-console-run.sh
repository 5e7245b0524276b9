#!/bin/sh
# Runs a Windows program under Wine in a console, as a user at a terminal sees it:
#   wine-console-run.sh PREFIX LOCALE PROGRAM [ARGUMENTS...]
# script(1) gives Wine a pseudo-terminal, which Wine makes the program's console (the program is
# then alone on it, as when started from Explorer); this script's standard input is typed into
# it and its standard output is the terminal's, escape sequences included. LOCALE sets the ANSI
# code page: en_US.UTF-8 gives 1252, ja_JP.UTF-8 gives 932. The exit code is the program's.
# The prefix is the one wine-run.sh makes; the locale is compiled into it when missing.
set -eu
prefix=$1
locale=$2
program=$3
shift 3
# The arguments, each in single quotes for the shell that script(1) starts.
arguments=
for argument; do
  arguments="$arguments '$(printf '%s' "$argument" | sed "s/'/'\\\\''/g")'"
done
case $prefix in /*) ;; *) prefix=$PWD/$prefix ;; esac
"$(dirname "$0")/wine-run.sh" "$prefix"

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LOCPATH="$prefix/locale"
if [ ! -d "$LOCPATH/$locale" ]; then
  flock --close "$prefix/.lock" sh -c '
    test -d "$LOCPATH/$1" && exit 0
    mkdir -p "$LOCPATH"
    localedef -i "${1%%.*}" -f UTF-8 "$LOCPATH/$1" ||
      { echo "wine-console-run.sh: cannot compile the $1 locale (package locales)" >&2; exit 1; }' \
    sh "$locale"
fi
# A wide terminal, so that no line of the run is wrapped on the screen.
export LC_ALL="$locale" PROJDUP_CONSOLE_PROGRAM="$program"
exec script --quiet --return --flush \
  --command "stty cols 200 rows 50; exec wine \"\$PROJDUP_CONSOLE_PROGRAM\"$arguments" /dev/null
