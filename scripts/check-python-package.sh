#!/usr/bin/env bash
# The Python package as a user installs it: the source tree copied to a
# temporary directory, `pip install --no-build-isolation --no-index` of the
# copy into a fresh venv (Debian's setuptools and wheel, no network), the copy
# removed, then the module's tests run from another directory against the
# installed package and the library inside it. Also checks the wheel's tag.
#
#   scripts/check-python-package.sh      (PYTHON=... picks the interpreter)
# Needs: python3-venv python3-setuptools python3-wheel python3-pip
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
work=
trap 'rm -rf "$work"' EXIT

fail() { echo "check-python-package: $*" >&2; exit 1; }
say() { echo "-- $*"; }

# Each distinct interpreter whose own site-packages has setuptools (the venv
# sees it through --system-site-packages); PYTHON=... names one instead. With
# the wheel package the build uses its bdist_wheel, without it setup.py's own.
pythons=()
if [[ -n ${PYTHON:-} ]]; then
  pythons=("$PYTHON")
else
  for candidate in python3 /usr/bin/python3; do
    real=$(command -v "$candidate" >/dev/null && "$candidate" -c 'import sys; print(sys.executable)' 2>/dev/null) || continue
    if "$candidate" -c 'import setuptools, venv, ensurepip' 2>/dev/null &&
       [[ " ${seen:-} " != *" $real "* ]]; then
      pythons+=("$candidate")
      seen="${seen:-} $real"
    fi
  done
fi
((${#pythons[@]})) || fail "no python3 with setuptools and venv (Debian: python3-setuptools python3-wheel python3-venv)"

# One interpreter's whole check (not indented: its here-documents end at column 0).
check_with() {
python=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/morvel-python.XXXXXX")
cd "$source_dir"
say "interpreter $(command -v "$python") ($("$python" --version)," \
    "$("$python" -c 'import wheel' 2>/dev/null && echo "with wheel" || echo "without wheel"))"

say "the sources (tracked and new files) copied to $work/src"
mkdir "$work/src"
git ls-files -z --cached --others --exclude-standard |
  (cd "$source_dir" && tar --null -T - -cf -) | tar -xf - -C "$work/src"

say "a wheel, offline"
unset MORVEL_LIBRARY PYTHONPATH LD_LIBRARY_PATH
"$python" -m venv --system-site-packages "$work/venv"
venv_python=$work/venv/bin/python
"$venv_python" -m pip wheel -q --no-build-isolation --no-index --no-deps -w "$work/wheels" "$work/src"
wheel=$(cd "$work/wheels" && ls morvel-*.whl)
echo "$wheel"
[[ $wheel =~ ^morvel-[0-9.]+-py3-none-[a-z]+.*\.whl$ && $wheel != *-any.whl ]] ||
  fail "the wheel is not tagged py3-none-PLATFORM: $wheel"
"$venv_python" - "$work/wheels/$wheel" <<'PY' || fail "the wheel's contents"
import sys, zipfile
names = set(zipfile.ZipFile(sys.argv[1]).namelist())
want = {"morvel/__init__.py", "morvel/__init__.pyi", "morvel/py.typed"}
libs = [n for n in names if n.startswith("morvel/tavrin-morvel.")]
print("\n".join(sorted(names)))
sys.exit(0 if want <= names and len(libs) == 1 and not any("test" in n for n in names) else 1)
PY

say "pip install of the copy into the venv, then the copy removed"
rm -rf "$work/wheels"
(cd "$work" && "$venv_python" -m pip install -q --no-build-isolation --no-index "$work/src")
rm -rf "$work/src"

say "the tests against the installed package, from $work/elsewhere"
mkdir "$work/elsewhere"
cp python/test_morvel.py tests/reference.py "$work/elsewhere/"
cd "$work/elsewhere"
site=$("$venv_python" -c 'import sysconfig; print(sysconfig.get_paths()["platlib"])')
"$venv_python" -B - "$site" <<'PY' || fail "the installed package did not load its own library"
import os, sys
import morvel
site = sys.argv[1]
print(morvel.__file__, morvel.library_path, sep="\n")
assert morvel.__file__ == os.path.join(site, "morvel", "__init__.py")
assert morvel.library_path == os.path.join(site, "morvel", morvel._FILE_NAME)
assert morvel.title("a WALK in the park") == "A Walk in the Park"
assert morvel.upper(b"caf\xc3\xa9") == b"CAF\xc3\xa9"
PY
# Nothing of the source tree is on the path: only this directory and the venv.
"$venv_python" -B -c "import sys; bad = [p for p in sys.path if p.startswith('$source_dir')]; sys.exit(bool(bad))" ||
  fail "the source tree is on sys.path"
"$venv_python" -B -m unittest -q test_morvel
rm -rf "$work"
}

for python in "${pythons[@]}"; do
  check_with "$python"
done
echo "check-python-package: all passed"
