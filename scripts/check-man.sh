#!/usr/bin/env bash
# The man page, docs/morvel.1: rendered by groff without a warning, and
# naming every option and style that the tool's --help names.
# Needs: groff (Debian's groff-base); builds the tool in build/default if missing.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
tool=${MORVEL_TOOL:-build/default/tools/morvel}
if [[ ! -x $tool ]]; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target morvel >/dev/null
fi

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
