#!/usr/bin/env bash
# The README's first command exactly as written (CI runs it on a fresh clone,
# so a tool that it needs and scripts/packages.txt does not name fails here),
# then the C example built with the README's build line and run from another
# directory. The README's install line is run with apt-get standing in for
# itself, to see that it names the packages of scripts/packages.txt.
# Needs: what scripts/packages.txt names
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# The first sh block of a section of the README: sh_block HEADING
sh_block() {
  awk -v heading="$1" '$0 == heading {sec = 1; next} sec && /^## / {exit}
                       sec && /^```sh$/ {on = 1; next} on && /^```$/ {exit} on {print}' README.md
}

install=$(sh_block "## What to install")
[[ $install == "apt-get install "* ]] || fail "no apt-get install line in the README's \"What to install\""
named=$(bash -c "apt-get() { shift; echo \"\$@\"; }; $install")
listed=$(awk '/^[^#]/ {print $1}' scripts/packages.txt | tr '\n' ' ')
[[ "$named " == "$listed" ]] || fail "the README's install line names '$named', scripts/packages.txt '$listed'"
echo "-- $install: $named"

first=$(sh_block "## Build, try, test" | awk '!/^#/ && NF {print; exit}')
[[ -n $first ]] || fail "no command in the README's \"Build, try, test\""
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
