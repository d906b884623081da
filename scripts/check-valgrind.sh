#!/usr/bin/env bash
# The test suite and the morvel host under valgrind memcheck: any error, and
# any definite or indirect leak, fails the run.
# Tests that replace malloc (label interposed) and the tests driven from
# Python (valgrind would check the interpreter), the SQLite one too, are left out of ctest; the
# morvel host is checked directly instead.
# Needs: valgrind
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=build/valgrind
vg=(valgrind -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect
    --show-leak-kinds=definite,indirect --num-callers=30)

cmake --preset valgrind >/dev/null
cmake --build --preset valgrind -j"$jobs"

# The options of MEMORYCHECK_COMMAND_OPTIONS (the preset) make each test fail
# on an error; the defect count is checked as well.
log=$build/memcheck.log
status=0
MORVEL_RANDOM_TEXTS=${MORVEL_RANDOM_TEXTS:-5000} MORVEL_THREAD_ROUNDS=${MORVEL_THREAD_ROUNDS:-10} \
  ctest --test-dir "$build" -T memcheck -j"$jobs" -LE interposed -E '^(python\.|sqlite\.|morvel_cli$)' \
        --output-on-failure >"$log" 2>&1 || status=$?
grep -vE '^ *[0-9]+/[0-9]+ (MemCheck|Test) +#' "$log" | tail -n 30
if ((status != 0)) || grep -qE 'Defects: [1-9]|Memory checking results:.*[^[:space:]]$' "$log" ||
   grep -qE '^(Memory Leak|Invalid|Uninitialized|Mismatched)' "$log"; then
  fail "memcheck found errors (status $status); see $log and $build/Testing/Temporary/MemoryChecker.*.log"
fi

# The tool, on --text, on standard input as one text and line by line.
host=$build/tools/morvel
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
    "${vg[@]}" $build/tests/morvel_block7 $args >/dev/null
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
"${vg[@]}" $build/tests/morvel_block7 -i title "$work/a"
"${vg[@]}" "$host" --version >/dev/null
echo "valgrind: all checks passed"
