#!/usr/bin/env bash
# The README's command blocks. The first command exactly as written (CI runs
# it on a fresh clone, so a tool that it needs and scripts/packages.txt does
# not name fails here), then every other sh block of the README that can run
# here, each checked for what it says it prints: the quick start of each face,
# the Python offline install, the install into a prefix (a temporary one in
# place of /opt/morvel). A block that cannot run here (it installs packages,
# serves until stopped, or is run by a check of its own) is named below with
# the reason, and a block that is neither fails, so that a new one is seen.
# Then the C example built with the README's build line and run from another
# directory, then every conversion the README states (the table of the seven
# styles, and each "`IN` gives `OUT`" of "What the rules do to real text")
# through the tool that the first command built. The README's install line is
# run with apt-get standing in for itself, to see that it names the packages of
# scripts/packages.txt.
# Needs: what scripts/packages.txt names; python3-venv, python3-setuptools and
# python3-wheel (scripts/packages-dev.txt) for the Python block.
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

first=$(sh_block "## Quick start" | awk '!/^#/ && NF {print; exit}')
[[ -n $first ]] || fail "no command in the README's \"Quick start\""
echo "-- $first"
out=$(bash -c "$first")
echo "$out"
[[ ${out##*$'\n'} == "A Walk in the Park" ]] || fail "the README's first command did not end with the title"

# Every sh block of the README, NUL-separated.
mapfile -d '' records < <(python3 -c '
import re, sys
readme = open("README.md", encoding="utf-8").read()
for m in re.finditer(r"^```sh\n(.*?)^```$", readme, re.M | re.S):
    sys.stdout.write(m.group(1) + "\0")
')
((${#records[@]} >= 10)) || fail "only ${#records[@]} sh blocks read from the README"
# run_block TEXT WANT...: runs TEXT in bash from the top of the tree, and each
# WANT must be a line of what it printed.
run_block() {
  local text=$1 out want
  shift
  echo "-- ${text%%$'\n'*}"
  out=$(bash -euo pipefail -c "$text" 2>&1) || { echo "$out" >&2; fail "a README block failed: ${text%%$'\n'*}"; }
  for want in "$@"; do
    grep -qxF -- "$want" <<<"$out" || { echo "$out" >&2; fail "the README block '${text%%$'\n'*}' printed no line '$want'"; }
  done
}
node_block=$(awk '/^## Node\.js$/ {sec = 1} sec && /^```sh$/ {on = 1; next} on && /^```$/ {exit} on {print}' README.md)
prefix=$(mktemp -d)
ran=0
python_ran=
for text in "${records[@]}"; do
  first_line=${text%%$'\n'*}
  case $first_line in
    "apt-get install "*) ;;  # installs packages: the first is checked above, the others name optional ones
    "# Build the library and the morvel tool"*) ;;  # the first command, run above; CI runs the second next
    "morvel [OPTION]..."*) ;;  # a synopsis of the options, not commands
    "export PATH=\$PWD/build/demo/tools:\$PATH")
      run_block "$text" "A Walk in the Park" "Of Mice and Men" "The End" "# MORVEL" "Usage: morvel [OPTION]... STYLE [FILE]..." ;;
    "cat >build/demo/hello.c <<'EOF'" | "cat >build/demo/hello.cpp <<'EOF'")
      run_block "$text" "A Walk in the Park" ;;
    "python3 -m venv --system-site-packages build/venv")
      # Once, though it stands in the quick start and in the Python section.
      [[ -n $python_ran ]] || run_block "$text" "A Walk in the Park"
      python_ran=1 ;;
    "cd node && npm install"*)
      # scripts/check-node.sh runs the Node.js section's block; the quick start's is the same.
      [[ $text == "$node_block"$'\n' ]] || fail "the README's Node.js blocks differ" ;;
    "cmake --preset wasm && cmake --build --preset wasm"*)
      ;;  # the server runs until stopped; scripts/check-wasm.sh builds the preset, check-web.sh serves the page
    "make -C postgres PG_CONFIG="*)
      ;;  # installs into the system's server: postgres/installcheck.sh (CTest label postgres) builds and installs it
    "sqlite3 :memory: '.load build/default/sqlite/morvel'"*)
      ;;  # sqlite/test_sqlite.py runs the SQLite section as written
    "# Each chapters/*.txt converted into"*)
      ;;  # tests/readme_parallel_test.py runs "More text than one machine" as written
    "dpkg-buildpackage -b -us -uc"*)
      ;;  # as root, installs packages: scripts/check-deb.sh builds, installs and removes them
    "cmake -S . -B build/rel "*)
      run_block "${text//\/opt\/morvel/$prefix}"
      for file in bin/morvel include/morvel.h include/morvel.hpp share/man/man1/morvel.1 \
                  lib/cmake/morvel/morvelConfig.cmake lib/pkgconfig/morvel.pc \
                  share/bash-completion/completions/morvel share/zsh/site-functions/_morvel \
                  share/fish/vendor_completions.d/morvel.fish; do
        [[ -e $prefix/$file ]] || fail "the README's install gave no $file"
      done ;;
    *) fail "the README's sh block '$first_line' is new: say in scripts/check-readme.sh whether it runs" ;;
  esac
  ran=$((ran + 1))
done
rm -rf "$prefix"
echo "readme: the README's ${#records[@]} sh blocks run here or named with the check that runs them"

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
import re
readme = open("README.md", encoding="utf-8").read()
styles = "lower|upper|inverse|alternating|sentence|capitalized|title"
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
