#!/usr/bin/env bash
# The Python package as a user installs it: the source tree copied to a
# temporary directory; from the copy a wheel (its tag and contents checked),
# an sdist, and `pip install --no-build-isolation --no-index` of the copy into
# a fresh venv and of the sdist into another (Debian's setuptools and wheel,
# no network); the copy and the sdist's sources removed; then the module's
# tests run from another directory against each installed package.
#
#   scripts/check-python-package.sh      (PYTHON=... picks the interpreter)
# Needs: python3-dev python3-venv python3-setuptools python3-wheel python3-pip
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source_dir=$PWD
work=
trap 'rm -rf "$work"' EXIT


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
tag=$("$venv_python" -c 'import sys; print("cp%d%d" % sys.version_info[:2])')
[[ $wheel =~ ^morvel-[0-9.]+-$tag-$tag-[a-z]+.*\.whl$ ]] ||
  fail "the wheel is not tagged $tag-$tag-PLATFORM: $wheel"
"$venv_python" - "$work/wheels/$wheel" <<'PY' || fail "the wheel's contents"
import sys, sysconfig, zipfile
names = set(zipfile.ZipFile(sys.argv[1]).namelist())
want = {"morvel/__init__.py", "morvel/__init__.pyi", "morvel/py.typed",
        "morvel/_morvel" + sysconfig.get_config_var("EXT_SUFFIX")}
print("\n".join(sorted(names)))
native = [n for n in names if not n.endswith((".py", ".pyi", ".typed")) and "dist-info" not in n]
sys.exit(0 if want <= names and len(native) == 1 and not any("test" in n for n in names) else 1)
PY
rm -rf "$work/wheels"

say "an sdist of the copy"
(cd "$work/src" && "$venv_python" setup.py -q sdist -d "$work/sdist" >/dev/null)
sdist=$(ls "$work"/sdist/morvel-*.tar.gz)
echo "${sdist##*/}"

say "pip install of the copy into one venv, of the sdist into another, then the copy removed"
"$python" -m venv --system-site-packages "$work/venv-sdist"
(cd "$work" && "$venv_python" -m pip install -q --no-build-isolation --no-index "$work/src")
(cd "$work" && "$work/venv-sdist/bin/python" -m pip install -q --no-build-isolation --no-index "$sdist")
rm -rf "$work/src" "$work/sdist"

mkdir "$work/elsewhere"
cp python/test_morvel.py tests/reference.py tests/vectors.tsv "$work/elsewhere/"
for venv in venv venv-sdist; do
say "the tests against the package installed in $venv, from $work/elsewhere"
venv_python=$work/$venv/bin/python
(
cd "$work/elsewhere"
site=$("$venv_python" -c 'import sysconfig; print(sysconfig.get_paths()["platlib"])')
"$venv_python" -B - "$site" <<'PY' || fail "the installed package is not the one in the venv"
import os, sys
import morvel
site = sys.argv[1]
print(morvel.__file__, morvel._morvel.__file__, sep="\n")
assert morvel.__file__ == os.path.join(site, "morvel", "__init__.py")
assert os.path.dirname(morvel._morvel.__file__) == os.path.join(site, "morvel")
assert morvel.title("a WALK in the park") == "A Walk in the Park"
assert morvel.upper(b"caf\xc3\xa9") == b"CAF\xc3\xa9"
PY
# Nothing of the source tree is on the path: only this directory and the venv.
"$venv_python" -B -c "import sys; bad = [p for p in sys.path if p.startswith('$source_dir')]; sys.exit(bool(bad))" ||
  fail "the source tree is on sys.path"
"$venv_python" -B -m unittest -q test_morvel
)
done
rm -rf "$work"
}

for python in "${pythons[@]}"; do
  check_with "$python"
done
echo "check-python-package: all passed"
