#!/usr/bin/env bash
# The README's first command exactly as written (CI runs it on a fresh clone,
# so a tool that it needs and scripts/packages.txt does not name fails here),
# then the C example built with the README's build line and run from another
# directory, then every conversion the README states (the table of the seven
# styles, and each "`IN` gives `OUT`" of "What the rules do to real text")
# through the tool that the first command built. The README's install line is
# run with apt-get standing in for itself, to see that it names the packages of
# scripts/packages.txt.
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

# The style of a claim is the one it names ("in title case", "capitalized
# gives"), else the last one named before it in its paragraph or bullet. A
# claim whose input is a command runs it with the tool on PATH, and its
# result must be a line of what it prints.
claims=$(python3 - <<'PY'
import json, re
readme = open("README.md", encoding="utf-8").read()
styles = "|".join(style["name"] for style in json.load(open("tests/lists.json"))["styles"])
for row in re.findall(r"^\| `morvel_(\w+)` \|.*«(.*)» → «(.*)» \|$", readme, re.M):
    print("\t".join(row))
section = readme.split("### What the rules do to real text", 1)[1].split("\n### ", 1)[0]
for bullet in section.split("\n- ")[1:]:
    text, style = " ".join(bullet.split()), None
    claim = re.compile(r"`([^`]+)` (?:(%s) )?gives `([^`]+)`(?: in (%s) case)?" % (styles, styles), re.I)
    named = re.compile(r"\b(%s)\b" % styles, re.I)
    at = 0
    for m in claim.finditer(text):
        before = named.findall(re.sub(r"`[^`]*`", "", text[at:m.start()]))
        style = (m.group(2) or m.group(4) or (before[-1] if before else style) or "").lower()
        if not style:
            raise SystemExit("readme: no style for the claim `%s`" % m.group(1))
        print("\t".join((style, m.group(1), m.group(3))))
        at, style = m.end(), m.group(4) or style
PY
)
tool=$PWD/build/demo/tools/morvel
count=0
while IFS=$'\t' read -r style in want; do
  if [[ $in == *"| morvel "* ]]; then
    got=$(PATH=$(dirname "$tool"):$PATH bash -c "$in")
    grep -qxF -- "$want" <<<"$got" || fail "the README's \`$in\` printed '$got', without the line '$want'"
  else
    got=$("$tool" "$style" --text "$in")
    [[ $got == "$want" ]] || fail "the README says $style case gives '$want' for '$in'; the tool gives '$got'"
  fi
  count=$((count + 1))
done <<<"$claims"
((count >= 15)) || fail "only $count conversions read from the README"
echo "readme: the first command, the C example and the README's $count conversions ran"
