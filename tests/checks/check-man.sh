#!/usr/bin/env bash
# The man page, docs/morvel.1: rendered by groff without a warning, naming
# every option and style that the tool's --help names, and its EXAMPLES run as
# the rendered page shows them (what a reader types), with the tool on PATH,
# in a directory of a few .txt files: each must succeed and do what the page
# says it does.
# A CTest test (label docs): tests/checks/check-man.sh TOOL (default:
# build/default/tools/morvel).
# Needs: groff (Debian's groff-base)
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"
tool=${1:-build/default/tools/morvel}
[[ -x $tool ]] || fail "no $tool (build the target morvel)"

# Wide lines and no hyphenation, so that no name is broken across lines.
warnings=$(mktemp)
trap 'rm -f "$warnings"' EXIT
page=$(groff -man -Tascii -ww -rLL=300n -rHY=0 -P-cbou docs/morvel.1 2>"$warnings")
[[ ! -s $warnings ]] && [[ -n $page ]] || { cat "$warnings" >&2; fail "groff warns about docs/morvel.1"; }

help=$("$tool" --help)
options=$(grep -oE '(^|[ ,])--?[A-Za-z][-A-Za-z]*' <<<"$(grep -E '^ +-' <<<"$help")" | tr -d ' ,' | sort -u)
styles=$(sed -n '/^Styles:$/,/^$/p' <<<"$help" | awk 'NF {print $1}' | grep -v '^Styles:$')
[[ $(wc -l <<<"$options") -ge 10 && $(wc -l <<<"$styles") -eq 7 ]] ||
  fail "could not read the options and styles from --help"
missing=()
for name in $options; do
  grep -qE -- "(^|[^-A-Za-z])$name([^-A-Za-z]|$)" <<<"$page" || missing+=("$name")
done
for name in $styles; do
  grep -qE "^ +$name( |$)" <<<"$page" || missing+=("style $name")
done
((${#missing[@]} == 0)) || fail "docs/morvel.1 does not name: ${missing[*]}"
echo "man: docs/morvel.1 renders and names all of --help: $(echo $options) and the seven styles"

# The examples as the page shows them (what a reader types): in the rendered
# EXAMPLES section, each at the tag's indentation, its description below it.
mapfile -t examples < <(awk '/^EXAMPLES$/ {on = 1; next} on && /^[^ ]/ {exit}
                             on && /^       [^ ]/ {sub(/^ +/, ""); print}' <<<"$page")
((${#examples[@]} >= 4)) || fail "could not read the examples of docs/morvel.1"
dir=$(mktemp -d)
trap 'rm -f "$warnings"; rm -rf "$dir"' EXIT
bin=$(cd "$(dirname "$tool")" && pwd)
printf 'the FIRST line. and more\nTHE SECOND? yes\n' >"$dir/notes.txt"
printf 'Hello, WORLD\n' >"$dir/a.txt"
for example in "${examples[@]}"; do
  before=$(cd "$dir" && cat -- *.txt)
  start=$(date +%s%N)
  got=$(cd "$dir" && PATH=$bin:$PATH bash -c "$example" | while IFS= read -r line; do
          echo "$(( ($(date +%s%N) - start) / 1000000 )) $line"; done) ||
    fail "the example '$example' of docs/morvel.1 failed"
  case $example in
    "morvel title --text \"a WALK in the park\"")
      [[ $got == *" A Walk in the Park" ]] || fail "'$example' printed '$got'" ;;
    "morvel -t \"of MICE and men\" -t \"the END\" title")
      [[ $(cut -d' ' -f2- <<<"$got") == $'Of Mice and Men\nThe End' ]] || fail "'$example' printed '$got'" ;;
    "morvel --lines sentence notes.txt > out.txt")
      [[ $(cat "$dir/out.txt") == $'The first line. And more\nThe second? Yes' ]] ||
        fail "'$example' wrote '$(cat "$dir/out.txt")'" ;;
    "morvel -i lower *.txt")
      [[ $(cd "$dir" && cat -- *.txt) == "$(tr A-Z a-z <<<"$before")" ]] ||
        fail "'$example' left '$(cd "$dir" && cat -- *.txt)'" ;;
    "( echo first; sleep 2; echo second ) | morvel --lines upper")
      # FIRST comes out while the tool still waits for SECOND, two seconds later.
      read -r at_first first at_second second <<<"$(echo $got)"
      [[ $first == FIRST && $second == SECOND ]] && ((at_second - at_first >= 1000)) ||
        fail "'$example' printed '$got' (milliseconds from the start, then the line)" ;;
    *) fail "no check for the example '$example' of docs/morvel.1 (tests/checks/check-man.sh)" ;;
  esac
done
echo "man: the ${#examples[@]} examples of docs/morvel.1 ran and did what it says"
