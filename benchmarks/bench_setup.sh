# shellcheck shell=sh
# The setup that compare.sh and shapes.sh share, sourced once they have set `here` (this folder)
# and `prefix` (the name of their temporary folder): the tool to measure, the temporary folder
# (removed at the exit), the launcher built in it, and two helpers.

# shellcheck disable=SC2154 # here and prefix are set by the script that sources this one
root=$(cd "$here/.." && pwd)
binary=${PROJDUP:-}
if [ -z "$binary" ]; then
  binary=$root/build-bench/projdup
  (cd "$root" && { [ -f build-bench/CMakeCache.txt ] || cmake --preset bench; } &&
    cmake --build --preset bench --target projdup) >/dev/null
fi

# A workspace project line cannot carry a blank, so the workspaces go where the path has none.
# shellcheck disable=SC2154
base=$(mktemp -d "${TMPDIR:-/tmp}/projdup-$prefix.XXXXXX")
case "$base" in
  *" "* | *"	"*) echo "the temporary folder $base holds a blank; set TMPDIR" >&2; exit 1 ;;
esac
trap 'rm -rf "$base"' EXIT
trap 'exit 1' INT TERM HUP
# Linked statically, the launcher holds less memory than anything it runs (see measure.c).
cc -O2 -static -o "$base/measure" "$here/measure.c"

crlf() { printf '%s\r\n' "$@"; }

# The median of column $2 of the file $1.
median() {
  sort -n -k "$2" "$1" | awk -v column="$2" '{ v[NR] = $column }
    END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
