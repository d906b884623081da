#!/usr/bin/env bash
# The PostgreSQL extension against a server of its own: builds it with PGXS in
# BUILD_DIR (out of the source tree, as pg_buildext does), checks that the
# module exports the server's magic and the functions alone and needs nothing
# but the C library, installs it into the server's directories (make install),
# starts a server of its own in a temporary directory (initdb as an
# unprivileged user: nobody when run as root, else oneself; no TCP, the
# socket in that directory, so that the port only names the socket and
# never meets another server), runs `make installcheck` (pg_regress) against
# it, then the README's SQL examples (each `-- RESULT` is what the statement
# before it must print), and whatever happens stops the server, removes the
# directory and uninstalls what it installed.
#
#   postgres/installcheck.sh BUILD_DIR   (CTest runs it: label postgres)
#
# PG_CONFIG picks the server (default: pg_config on PATH); MORVEL_PG_PORT the
# port (default 55432). Exits 77 (a skip) where pg_config has no PGXS or where
# the server's directories cannot be written (not root). Needs make, CMake, a
# C++ compiler and the server's development files (Debian:
# postgresql-server-dev-15), python3; as root, setpriv (util-linux).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: postgres/installcheck.sh BUILD_DIR}
pg_config=${PG_CONFIG:-pg_config}
port=${MORVEL_PG_PORT:-55432}
say() { echo "== $*"; }
fail() { echo "installcheck: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

pgxs=$("$pg_config" --pgxs 2>/dev/null) || skip "$pg_config does not run"
[[ -f $pgxs ]] || skip "$pg_config names no PGXS ($pgxs): the server's development files are missing"
bindir=$("$pg_config" --bindir)
pkglibdir=$("$pg_config" --pkglibdir)
sharedir=$("$pg_config" --sharedir)
[[ -x $bindir/initdb && -x $bindir/pg_ctl ]] || skip "no initdb or pg_ctl in $bindir: the server is not installed"

mkdir -p "$build"
build=$(cd "$build" && pwd)
pgmake() { make -C "$build" -f "$here/Makefile" VPATH="$here" PG_CONFIG="$pg_config" "$@"; }

say "make ($("$pg_config" --version))"
pgmake -j"${MORVEL_JOBS:-4}" >"$build/make.log" 2>&1 || { tail -n 40 "$build/make.log" >&2; fail "make failed ($build/make.log)"; }

say "the module's exports and needs"
exports=$(nm -D --defined-only "$build/morvel.so" | awk '{print $3}' | sort)
want=$(for f in lower upper inverse alternating sentence capitalized title version; do
  echo "pg_finfo_pg_morvel_$f"; echo "pg_morvel_$f"; done; echo Pg_magic_func)
[[ $exports == "$(sort <<<"$want")" ]] || { diff <(sort <<<"$want") - <<<"$exports" >&2 || true; fail "morvel.so exports other names than the magic and the functions"; }
needed=$(readelf -d "$build/morvel.so" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[[ $needed == libc.so.6 ]] || fail "morvel.so needs $(tr '\n' ' ' <<<"$needed"), not the C library alone"

[[ -w $pkglibdir && -w $sharedir/extension ]] || skip "make install needs to write $pkglibdir and $sharedir/extension (run as root)"
# One run at a time installs into the server's directories (a lock that
# another user made can still be taken through a descriptor open for reading).
lock=${TMPDIR:-/tmp}/morvel-postgres-installcheck.lock
{ exec 9>>"$lock"; } 2>/dev/null || exec 9<"$lock"
flock 9
for file in "$pkglibdir/morvel.so" "$sharedir/extension/morvel.control"; do
  [[ ! -e $file ]] || fail "$file is there already (another install of the extension: make uninstall, or remove its package); this test installs and removes it"
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/morvel-pg.XXXXXX")
as_server=()
if [[ $(id -u) == 0 ]]; then
  # initdb refuses root: the server runs as nobody, in a directory of its own.
  chown nobody: "$tmp"
  as_server=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
started=
cleanup() {
  status=$?
  [[ -z $started ]] || "${as_server[@]}" "$bindir/pg_ctl" -D "$tmp/data" -m immediate stop >/dev/null 2>&1 || true
  if ((status != 0)) && [[ -f $tmp/server.log ]]; then
    echo "-- the server's log:" >&2; tail -n 30 "$tmp/server.log" >&2
  fi
  rm -rf "$tmp"
  pgmake uninstall >/dev/null 2>&1 || true
  exit "$status"
}
trap cleanup EXIT
# A signal ends the script through its exit, and so through cleanup.
trap 'exit 143' TERM HUP
trap 'exit 130' INT

say "make install"
pgmake install >>"$build/make.log" 2>&1 || { tail -n 20 "$build/make.log" >&2; fail "make install failed"; }

say "a server of its own in $tmp, port $port"
"${as_server[@]}" "$bindir/initdb" -D "$tmp/data" -U morvel --auth=trust --no-instructions >"$tmp/initdb.log" 2>&1 ||
  { cat "$tmp/initdb.log" >&2; fail "initdb failed"; }
started=yes
"${as_server[@]}" "$bindir/pg_ctl" -D "$tmp/data" -l "$tmp/server.log" -w -s \
  -o "-c listen_addresses='' -k $tmp -p $port" start || fail "the server did not start"

say "make installcheck"
if ! pgmake installcheck EXTRA_REGRESS_OPTS="--host=$tmp --port=$port --user=morvel"; then
  [[ ! -f $build/regression.diffs ]] || cat "$build/regression.diffs" >&2
  fail "pg_regress failed"
fi

say "the README's SQL examples"
"$bindir/psql" -X -q -h "$tmp" -p "$port" -U morvel -d postgres \
  -c "CREATE DATABASE morvel_readme ENCODING 'UTF8' LOCALE 'C' TEMPLATE template0"
python3 - "$here/../README.md" "$bindir/psql" "$tmp" "$port" <<'EOF'
import re, subprocess, sys

readme, psql, host, port = sys.argv[1:]
# The sql blocks of the README's sections on PostgreSQL, a statement a line.
sections = re.split(r"^## ", open(readme, encoding="utf-8").read(), flags=re.M)
lines = []
for section in sections:
    if section.startswith(("PostgreSQL\n", "More text than one machine\n")):
        for block in re.findall(r"^```sql\n(.*?)^```$", section, flags=re.M | re.S):
            lines += [line for line in block.splitlines() if line.strip()]
if not lines:
    sys.exit("installcheck: no sql block in the README's sections on PostgreSQL")
# A marker line before each statement's output, so that a statement that
# prints nothing is seen to print nothing.
script, wants = [], []
for line in lines:
    statement, _, want = line.partition(" -- ")
    script += [r"\echo @@", statement]
    wants.append(want.strip())
out = subprocess.run([psql, "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-h", host, "-p", port, "-U", "morvel",
                      "-d", "morvel_readme"], input="\n".join(script) + "\n", capture_output=True,
                     encoding="utf-8", env={"PGCLIENTENCODING": "UTF8"})
if out.returncode != 0:
    sys.exit("installcheck: the README's SQL failed:\n" + out.stderr)
gots = [chunk.strip() for chunk in out.stdout.split("@@\n")[1:]]
wrong = [(line, got) for line, want, got in zip(lines, wants, gots) if got != want]
for line, got in wrong:
    print(f"README: {line}\n  printed: {got!r}", file=sys.stderr)
if wrong or len(gots) != len(lines):
    sys.exit(f"installcheck: {len(wrong)} of the README's {len(lines)} SQL lines print something else")
print(f"   {len(lines)} lines of the README's SQL, each printing what it says")
EOF
