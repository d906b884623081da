#!/usr/bin/env bash
# The PostgreSQL extension beside the server's own text functions: builds and
# installs it (make install, as root), starts a server of its own pinned to
# one CPU (all its processes, so the one backend that runs the queries too),
# fills two tables and times `SELECT sum(length(F(s))) FROM t` for each F,
# the best of RUNS rounds of every query, inside the backend (no client round
# trip in the figure):
#   short  1,000,000 rows of about 55 bytes of mixed-case words
#   long   20,000 rows of 4 KiB of prose (stored compressed, as the server does)
# in a UTF8 database with the C.UTF-8 locale, one backend, no parallel
# workers, no JIT. Prints a table of milliseconds and each F's time over
# `s || ''`'s, the least a function that returns a new text costs. Removes
# the server and uninstalls the extension at the end, whatever happens.
#
#   scripts/bench-postgres.sh   (as root; by hand, not in CI)
#
# PG_CONFIG picks the server (default: pg_config on PATH); BENCH_CPU the CPU
# (default 11); BENCH_RUNS the runs of each query (default 3); MORVEL_PG_PORT
# the port (default 55433, which only names the socket: the server takes no
# TCP). Needs what postgres/installcheck.sh needs, and taskset.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

pg_config=${PG_CONFIG:-pg_config}
cpu=${BENCH_CPU:-11}
runs=${BENCH_RUNS:-3}
port=${MORVEL_PG_PORT:-55433}
[[ $(id -u) == 0 ]] || fail "make install and a server as nobody need root"
bindir=$("$pg_config" --bindir)
build=$PWD/build/bench-postgres
mkdir -p "$build"
pgmake() { make -C "$build" -f "$PWD/postgres/Makefile" VPATH="$PWD/postgres" PG_CONFIG="$pg_config" "$@"; }

say "make, make install ($("$pg_config" --version))"
pgmake -j"$jobs" >"$build/make.log" 2>&1 || { tail -n 30 "$build/make.log" >&2; fail "make failed"; }
[[ ! -e $("$pg_config" --pkglibdir)/morvel.so ]] || fail "the extension is installed already; this script installs and removes it"
tmp=$(mktemp -d /tmp/morvel-bench-pg.XXXXXX)
chown nobody: "$tmp"
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
cleanup() {
  "${as_nobody[@]}" "$bindir/pg_ctl" -D "$tmp/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$tmp"
  pgmake uninstall >/dev/null 2>&1 || true
}
trap cleanup EXIT
# A signal ends the script through its exit, and so through cleanup.
trap 'exit 143' TERM HUP
trap 'exit 130' INT
pgmake install >>"$build/make.log" 2>&1

say "a server on CPU $cpu in $tmp"
"${as_nobody[@]}" "$bindir/initdb" -D "$tmp/data" -U morvel --auth=trust --no-instructions \
  --encoding=UTF8 --locale=C.UTF-8 >"$tmp/initdb.log" 2>&1 || { cat "$tmp/initdb.log" >&2; fail "initdb failed"; }
# The postmaster's children inherit its CPU.
taskset -c "$cpu" "${as_nobody[@]}" "$bindir/pg_ctl" -D "$tmp/data" -l "$tmp/server.log" -w -s \
  -o "-c listen_addresses='' -k $tmp -p $port -c shared_buffers=1GB -c max_parallel_workers_per_gather=0 -c jit=off" start
cpu_name() {  # "AMD EPYC ..., family 26 model 2"
  awk -F': ' '/^model name/ && !n {n = $2} /^cpu family/ && !f {f = $2} /^model\t/ && !m {m = $2}
    END {print n ", family " f " model " m}' /proc/cpuinfo
}
sql() { "$bindir/psql" -X -q -At -v ON_ERROR_STOP=1 -h "$tmp" -p "$port" -U morvel -d postgres "$@"; }

say "the tables"
sql >/dev/null <<'EOF'
CREATE EXTENSION morvel;
SELECT setseed(0.28);
CREATE TABLE words AS
SELECT string_to_array('the QUICK brown Fox jumps over a LAZY dog and Then some Words in MIXED case '
  'of every Kind are here: Title, SENTENCE, lower; it is what it IS, by the Way. or not? yes! '
  'PostgreSQL keeps TEXT in rows at the Page level with headers and Data', ' ') AS w;
-- Words drawn at random until the row holds about 55 bytes, or 4 KiB (the
-- subquery names i, so that it runs again for each row).
CREATE TABLE short AS
SELECT (SELECT left(string_agg(w[1 + floor(random() * cardinality(w))::int], ' '), 55)
        FROM generate_series(1, 12 + 0 * i), words) AS s
FROM generate_series(1, 1000000) i;
CREATE TABLE long AS
SELECT (SELECT left(string_agg(w[1 + floor(random() * cardinality(w))::int], ' '), 4096)
        FROM generate_series(1, 1200 + 0 * i), words) AS s
FROM generate_series(1, 20000) i;
VACUUM ANALYZE short;
VACUUM ANALYZE long;
-- One run of a query, in milliseconds, timed in the backend.
CREATE FUNCTION run_ms(query text) RETURNS numeric LANGUAGE plpgsql AS $$
DECLARE t timestamptz;
BEGIN
  t := clock_timestamp();
  EXECUTE query;
  RETURN round(extract(epoch FROM clock_timestamp() - t) * 1000, 1);
END $$;
-- Both tables in shared buffers.
SELECT sum(length(s)) FROM short;
SELECT sum(length(s)) FROM long;
EOF
sql -c "SELECT 'short', count(*), round(avg(octet_length(s))) FROM short UNION ALL SELECT 'long', count(*), round(avg(octet_length(s))) FROM long" |
  while IFS='|' read -r table rows bytes; do echo "   $table: $rows rows of $bytes bytes on average"; done

say "best of $runs, ms (PostgreSQL $("$bindir/postgres" -V | awk '{print $3}'), CPU $cpu: $(cpu_name))"
printf '%-28s %12s %8s %12s %8s\n' F "1 M x 55 B" "x s||''" "20 k x 4 KiB" "x s||''"
functions=("none:s" "s || '':s || ''" "lower:lower(s)" "initcap:initcap(s)")
for style in lower upper inverse alternating sentence capitalized title; do functions+=("morvel_$style:morvel_$style(s)"); done
# Round after round of every query, so that a disturbance of the shared
# machine spoils one run of a few queries rather than every run of one; the
# best run of each.
declare -A best
for ((round = 0; round < runs; round++)); do
  for entry in "${functions[@]}"; do
    expr=${entry#*:}
    for table in short long; do
      ms=$(sql -c "SELECT run_ms(\$q\$SELECT sum(length($expr)) FROM $table\$q\$)")
      key="$entry|$table"
      if [[ -z ${best[$key]:-} ]] || awk -v a="$ms" -v b="${best[$key]}" 'BEGIN { exit !(a < b) }'; then best[$key]=$ms; fi
    done
  done
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
base="s || '':s || ''"
for entry in "${functions[@]}"; do
  short=${best[$entry|short]} long=${best[$entry|long]}
  printf '%-28s %12s %8s %12s %8s\n' "${entry%%:*}" "$short" "$(ratio "$short" "${best[$base|short]}")" \
    "$long" "$(ratio "$long" "${best[$base|long]}")"
done
