#!/bin/sh
# Starts projdup on a fresh copy of the sample workspace, so the checkout stays clean.
# The sample's files hold full paths, so they are written for the copy in build/sample.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
binary="$root/build/projdup"
[ -x "$binary" ] || { echo "build the tool first: cmake -S . -B build && cmake --build build" >&2; exit 1; }

place="$root/build/sample"
rm -rf "$place"
mkdir -p "$place"

# The folder as sed's replacement text: a backslash, "|" or "&" in it stands for itself.
replacement=$(printf '%s\n' "$place" | sed 's/[\\|&]/\\&/g')

(cd "$root/sample" && find . -type d) | while read -r dir; do mkdir -p "$place/$dir"; done
(cd "$root/sample" && find . -type f) | while read -r file; do
  # Paths in the sample are written with the placeholder @W@ for the sample's own folder.
  sed "s|@W@|$replacement|g" "$root/sample/$file" > "$place/$file"
done

echo "Sample workspace ready. Type this path at the first question:"
echo "  $place/sample.hws"
echo "Then pick project 1 or 2 and give a new name such as blink2."
echo
exec "$binary"
