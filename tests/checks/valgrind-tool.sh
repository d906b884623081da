#!/usr/bin/env bash
# The morvel tool under valgrind memcheck, a CTest test of the valgrind
# preset's build (label valgrind), whose test programs run under the same
# command (MORVEL_TEST_WRAPPER): any error, and any definite or indirect
# leak, fails.
#   tests/checks/valgrind-tool.sh TOOL TOOL_WITH_A_7_BYTE_BLOCK VALGRIND [OPTION]...
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"
host=$1 block7=$2
shift 2
vg=("$@")
[[ ${vg[0]:-} == *valgrind* ]] || fail "no valgrind command given"

# The tool, on --text, on standard input as one text and line by line.
"${vg[@]}" "$host" title -t "a WALK in the park" -t "" --text=x >/dev/null
printf 'The END. of\r\nthe ROAD\n\xc3\xa9t\xc3\xa9 and more' | "${vg[@]}" "$host" sentence >/dev/null
printf 'The END. of\r\nthe ROAD\n\xc3\xa9t\xc3\xa9 and more\n' | "${vg[@]}" "$host" --lines capitalized >/dev/null
head -c 300000 /dev/urandom | "${vg[@]}" "$host" upper >/dev/null
head -c 600000 /dev/urandom | "${vg[@]}" "$host" title >/dev/null
# Many lines in each span.
python3 -c 'import random, sys; r = random.Random(5); sys.stdout.buffer.write(b"".join(
    r.choice([b"of", b"the", b"walk", b"\n", b"\n", b" ", b"\t", b"\r", b"\x00"]) for _ in range(200000)))' |
  "${vg[@]}" "$host" --lines title >/dev/null
# The build with a 7-byte block, whose spans carry the state across every cut.
for args in title sentence alternating "--lines title" "--lines capitalized"; do
  printf 'the END. of\r\nan it\tINTO a\0of it? \xc3\xa9t\xc3\xa9 and\nof x' |
    "${vg[@]}" "$block7" $args >/dev/null
done
# FILE operands, a missing one among them, and --in-place.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'the END. of\r\nthe ROAD\0of it' >"$work/a"
"${vg[@]}" "$host" title "$work/a" - "$work/a" </dev/null >/dev/null
status=0
"${vg[@]}" "$host" title "$work/a" "$work/missing" >/dev/null 2>&1 || status=$?
((status == 1)) || fail "a missing FILE gave status $status under valgrind"
"${vg[@]}" "$host" --in-place --lines sentence "$work/a"
"${vg[@]}" "$block7" -i title "$work/a"
"${vg[@]}" "$host" --version >/dev/null
echo "valgrind: all checks passed"
