#!/bin/sh
# Counts what the platform seam costs to read: the members of the table (struct Platform), the
# lines of src/platform/ (outside tests) that spell each member, the platform functions that code
# outside src/platform/ calls (tests and their fixtures left out), and the code lines of src/
# outside tests (blank lines and comment lines left out).
#
#   scripts/seam-counts.sh [tree]      (default: the tree this script is in)
set -eu
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

sources() { find src -name '*.cpp' -o -name '*.h' | grep -v -i test | sort; }
# Lines of code: no blank line, no line that is a comment alone.
code() { xargs sed -e 's|^[[:space:]]*//.*$||' -e '/^[[:space:]]*$/d'; }

members=$(awk '/^struct Platform \{/ { inside = 1; next } inside && /^\};/ { exit }
  inside && /Operation</ { sub(/;.*/, ""); print $NF }' src/platform/platform.h)
printf 'members of struct Platform: %d\n' "$(printf '%s\n' "$members" | wc -l)"

most=0
total=0
for member in $members; do
  places=$(echo src/platform/platform.h src/platform/platform_posix.cpp \
    src/platform/platform_windows.cpp | code | grep -c -w -- "$member" || true)
  total=$((total + places))
  if [ "$places" -gt "$most" ]; then most=$places; fi
  [ -z "${VERBOSE:-}" ] || printf '  %-26s %d\n' "$member" "$places"
done
printf 'lines spelling a member in src/platform/: %s in all, at most %d for one\n' "$total" "$most"

outside=$(sources | grep -v '^src/platform/' | code | grep -o 'platform::[a-z][A-Za-z0-9_]*' |
  sed 's/platform:://' | grep -v '^k[A-Z]' | sort -u)
printf 'platform functions called from outside src/platform/: %d\n' "$(printf '%s\n' "$outside" | wc -l)"
printf '  %s\n' $outside | paste -sd ' ' | fold -s -w 98

printf 'code lines of src/ outside tests: %d (src/platform: %d)\n' "$(sources | code | wc -l)" \
  "$(sources | grep '^src/platform/' | code | wc -l)"
