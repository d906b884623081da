#!/usr/bin/env bash
# The README's first command exactly as written (CI runs it on a fresh clone,
# so a tool that it needs and the README does not name fails here), then the
# C example built with the README's build line and run from another
# directory.
# Needs: what the README's "Installing the tools" names
set -euo pipefail
source "$(dirname "$0")/lib.sh"

first=$(awk '/^```sh$/ {on = 1; next} on && /^```$/ {exit} on && !/^#/ && NF {print; exit}' README.md)
[[ -n $first ]] || fail "no command in the README's first sh block"
echo "-- $first"
out=$(bash -c "$first")
echo "$out"
[[ ${out##*$'\n'} == "A Walk in the Park" ]] || fail "the README's first command did not end with the title"

# The example and its build line, which builds example.c here into a.out.
line=$(sed -n 's/^Build it with `\(cc example\.c [^`]*\)`\.$/\1/p' README.md)
[[ -n $line ]] || fail "no build line for the C example in the README"
[[ ! -e example.c && ! -e a.out ]] || fail "example.c or a.out is in the way"
run=$(mktemp -d)
trap 'rm -rf "$run" example.c a.out' EXIT
awk '/^```c$/ {on = 1; next} on && /^```$/ {exit} on {print}' README.md >example.c
echo "-- $line"
bash -c "$line"
mv a.out "$run/example"
got=$(cd / && "$run/example")
[[ $got == "A Walk in the Park" ]] || fail "the C example printed '$got'"
echo "readme: the first command and the C example ran"
