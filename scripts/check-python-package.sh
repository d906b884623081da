#!/usr/bin/env bash
# The Python package as a user installs it, then on every CPython it claims.
#
# 1. With one interpreter (PYTHON, else the first python3 with setuptools and
#    venv): the source tree copied to a temporary directory; from the copy a
#    wheel built with CMAKE_ARGS=-DMORVEL_SIMD=OFF (its module without the
#    AVX2 tier), then a default one (its tag and contents checked, and the AVX2
#    tier back: no cache of the first build was reused), an sdist, and
#    `pip install --no-build-isolation --no-index` of the copy into a fresh
#    venv and of the sdist into another (no network); the license and the
#    supported versions checked in the installed metadata; the copy and the
#    sdist's sources removed; then the module's tests run from another
#    directory against each installed package.
# 2. Every CPython on this machine (the one of 1 again, python3.N on PATH,
#    /usr/bin/python3, pyenv's versions), from the oldest that pyproject.toml's
#    requires-python names up: where it has setuptools, `pip install` of one
#    shared copy of the tree into a fresh venv (the interpreters build one
#    after another in the same tree, two of them of one version, and a CMake
#    cache there must hold each one's own headers), and its metadata checked
#    as in 1 (name, version, license, this version's classifier, the
#    package's files), else the module built with CMake against it in a
#    fresh build directory; then the tests. An interpreter older than
#    requires-python is skipped, and the summary names every interpreter
#    tested and skipped. A venv whose setuptools is older than 61 (which
#    reads no [project] table) or which lacks wheel gets them offline from
#    the wheels on this machine (build_tools below).
#
#   scripts/check-python-package.sh      (PYTHON=... picks the interpreter of 1)
# Needs: python3-dev python3-venv python3-setuptools python3-wheel python3-pip
#        python3-wheel-whl
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source_dir=$PWD
work=$(mktemp -d "${TMPDIR:-/tmp}/morvel-python.XXXXXX")
trap 'rm -rf "$work"' EXIT
unset MORVEL_LIBRARY PYTHONPATH LD_LIBRARY_PATH CMAKE_ARGS

# The oldest Python the package claims, as its metadata states it: ">=3.8".
requires_python=$(sed -n 's/^requires-python *= *"\(>=[0-9.]*\)" *$/\1/p' pyproject.toml)
[[ -n $requires_python ]] || fail 'no requires-python = ">=X.Y" in pyproject.toml'

# setuptools 61 or newer and wheel in a venv where the interpreter's own are
# older or missing (pyenv's CPython 3.8 and 3.9 bring setuptools 56 and 58,
# none brings wheel), offline, as a user would add them with pip: setuptools
# from the wheels that the machine's CPythons bundle for ensurepip (Debian's
# setuptools wheel is patched for Debian's Python alone), wheel from
# Debian's. Nothing is installed where both are there.
bundled=("${PYENV_ROOT:-$HOME/.pyenv}"/versions/*/lib/python3*/ensurepip/_bundled)
build_tools() {
  if ! "$1" -c 'import setuptools, sys; sys.exit(int(setuptools.__version__.split(".")[0]) < 61)'; then
    local links=() dir
    for dir in "${bundled[@]}"; do [[ -d $dir ]] && links+=(--find-links "$dir"); done
    "$1" -m pip install -q --no-index "${links[@]}" 'setuptools>=61' ||
      fail "$1 has a setuptools older than 61 and no newer one is at hand"
  fi
  "$1" -c 'import wheel' 2>/dev/null ||
    "$1" -m pip install -q --no-index --find-links /usr/share/python-wheels wheel
}

# Functions of the extension module compiled for the AVX2 tier.
avx2_functions() { nm -C "$1" | grep -c 'morvel::avx2::' || true; }

# The tests, from a directory of their own, with the interpreter given.
tests_dir=$work/elsewhere
mkdir "$tests_dir"
cp python/test_morvel.py tests/reference.py tests/vectors.tsv tests/lists.json "$tests_dir/"
run_tests() { (cd "$tests_dir" && "$@" -B -m unittest -q test_morvel); }

copy_tree() {
  mkdir "$1"
  git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$1"
}

# 1. The package with one interpreter.
python=${PYTHON:-}
if [[ -z $python ]]; then
  for candidate in python3 /usr/bin/python3; do
    if command -v "$candidate" >/dev/null && "$candidate" -c 'import setuptools, venv, ensurepip' 2>/dev/null; then
      python=$candidate
      break
    fi
  done
fi
[[ -n $python ]] || fail "no python3 with setuptools and venv (Debian: python3-setuptools python3-wheel python3-venv)"
say "interpreter $(command -v "$python") ($("$python" --version)," \
    "$("$python" -c 'import wheel' 2>/dev/null && echo "with wheel" || echo "without wheel"))"

say "the sources (tracked and new files) copied to $work/src"
copy_tree "$work/src"
"$python" -m venv --system-site-packages "$work/venv"
venv_python=$work/venv/bin/python
build_tools "$venv_python"
module_of() { "$venv_python" - "$1" <<'PY'
import sys, sysconfig, zipfile
wheel = zipfile.ZipFile(sys.argv[1])
name = "morvel/_morvel" + sysconfig.get_config_var("EXT_SUFFIX")
sys.stdout.buffer.write(wheel.read(name))
PY
}

say "a wheel with CMAKE_ARGS=-DMORVEL_SIMD=OFF, then a default one, offline"
CMAKE_ARGS=-DMORVEL_SIMD=OFF "$venv_python" -m pip wheel -q --no-build-isolation --no-index --no-deps \
  -w "$work/wheels-simd-off" "$work/src"
module_of "$work"/wheels-simd-off/morvel-*.whl >"$work/simd-off.so"
"$venv_python" -m pip wheel -q --no-build-isolation --no-index --no-deps -w "$work/wheels" "$work/src"
wheel=$(cd "$work/wheels" && ls morvel-*.whl)
echo "$wheel"
module_of "$work/wheels/$wheel" >"$work/default.so"
simd_off=$(avx2_functions "$work/simd-off.so")
default=$(avx2_functions "$work/default.so")
echo "AVX2 functions: $simd_off with MORVEL_SIMD=OFF, $default in the default build after it"
[[ $simd_off == 0 ]] || fail "CMAKE_ARGS=-DMORVEL_SIMD=OFF built $simd_off AVX2 functions"
if [[ $(uname -m) == x86_64 ]] && ((default == 0)); then
  fail "the default build after one with MORVEL_SIMD=OFF has no AVX2 tier: it reused that build's cache"
fi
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
licensed = any(n.endswith(".dist-info/LICENSE") or "/licenses/LICENSE" in n for n in names)
sys.exit(0 if want <= names and len(native) == 1 and licensed and not any("test" in n for n in names) else 1)
PY
rm -rf "$work/wheels" "$work/wheels-simd-off"

say "an sdist of the copy"
(cd "$work/src" && "$venv_python" setup.py -q sdist -d "$work/sdist" >/dev/null)
sdist=$(ls "$work"/sdist/morvel-*.tar.gz)
echo "${sdist##*/}"

say "pip install of the copy into one venv, of the sdist into another, then the copy removed"
"$python" -m venv --system-site-packages "$work/venv-sdist"
build_tools "$work/venv-sdist/bin/python"
(cd "$work" && "$venv_python" -m pip install -q --no-build-isolation --no-index "$work/src")
(cd "$work" && "$work/venv-sdist/bin/python" -m pip install -q --no-build-isolation --no-index "$sdist")
rm -rf "$work/src" "$work/sdist"

# The package installed for an interpreter: the one in its venv, never the
# source tree, with its name, license and supported versions in the metadata
# (setuptools 56 of CPython 3.8's venv once made it UNKNOWN-1.0.0, with the
# extension module alone).
check_installed() {
  local venv_python=$1
  (
  cd "$tests_dir"
  site=$("$venv_python" -c 'import sysconfig; print(sysconfig.get_paths()["platlib"])')
  "$venv_python" -B - "$site" "$requires_python" <<'PY' || fail "the installed package is not the one in the venv, or its metadata"
import os, sys
import morvel
from importlib.metadata import files, metadata
site = sys.argv[1]
print(morvel.__file__, morvel._morvel.__file__, sep="\n")
assert morvel.__file__ == os.path.join(site, "morvel", "__init__.py")
assert os.path.dirname(morvel._morvel.__file__) == os.path.join(site, "morvel")
assert morvel.title("a WALK in the park") == "A Walk in the Park"
assert morvel.upper(b"caf\xc3\xa9") == b"CAF\xc3\xa9"
meta = metadata("morvel")
print("Name:", meta["Name"], "| Version:", meta["Version"], "| License:", meta["License"],
      "| Requires-Python:", meta["Requires-Python"])
assert meta["Name"] == "morvel" and meta["Version"] == morvel.__version__ and meta["License"] == "MIT", meta
assert meta["Requires-Python"] == sys.argv[2], meta["Requires-Python"]
# The long description is the Python package's own README.
assert meta.get_payload().startswith("# morvel for Python\n"), meta.get_payload()[:80]
classifiers = meta.get_all("Classifier")
assert "License :: OSI Approved :: MIT License" in classifiers, classifiers
version = "Programming Language :: Python :: %d.%d" % sys.version_info[:2]
assert version in classifiers, (version, classifiers)
installed = {str(f).replace(os.sep, "/") for f in files("morvel")}
want = {"morvel/__init__.py", "morvel/__init__.pyi", "morvel/py.typed"}
assert want <= installed, sorted(installed)
PY
  # Nothing of the source tree is on the path: only this directory and the venv.
  "$venv_python" -B -c "import sys; bad = [p for p in sys.path if p.startswith('$source_dir')]; sys.exit(bool(bad))" ||
    fail "the source tree is on sys.path"
  )
}

for venv in venv venv-sdist; do
  say "the metadata and the tests of the package installed in $venv, from $tests_dir"
  check_installed "$work/$venv/bin/python"
  run_tests "$work/$venv/bin/python"
done

# 2. Every CPython on the machine, from the oldest claimed.
oldest=${requires_python#>=}
# The interpreter of 1 first: it builds here too, so that two interpreters of
# one version (pyenv's and Debian's) build in the same tree.
candidates=("$python" python3 /usr/bin/python3)
for minor in $(seq 6 20); do candidates+=("python3.$minor"); done
candidates+=("${PYENV_ROOT:-$HOME/.pyenv}"/versions/*/bin/python3)
say "every CPython on this machine from $oldest up"
copy_tree "$work/shared-src"
seen=" "
tested=("$("$python" -c 'import platform; print(platform.python_version())') (the package, above)")
skipped=()
for candidate in "${candidates[@]}"; do
  command -v "$candidate" >/dev/null 2>&1 || continue
  facts=$("$candidate" -c 'import os, platform, sys
print(os.path.realpath(sys.executable), platform.python_version(), platform.python_implementation())' 2>/dev/null) || continue
  read -r real version implementation <<<"$facts"
  [[ $seen == *" $real "* ]] && continue
  seen+="$real "
  [[ $implementation == CPython ]] || { skipped+=("$version ($implementation)"); continue; }
  if ! "$candidate" -c "import sys; sys.exit(sys.version_info < tuple(map(int, '$oldest'.split('.'))))"; then
    echo "SKIP: Python $version ($real): older than requires-python >=$oldest"
    skipped+=("$version (older than $oldest)")
    continue
  fi
  dir=$work/python-$version
  if "$candidate" -c 'import setuptools, venv, ensurepip' 2>/dev/null; then
    say "Python $version ($real): pip install into a fresh venv"
    "$candidate" -m venv --system-site-packages "$dir"
    build_tools "$dir/bin/python"
    (cd "$work" && "$dir/bin/python" -m pip install -q --no-build-isolation --no-index "$work/shared-src")
    # A build directory configured for this interpreter: its headers are the
    # ones a CMake cache in the tree found, not another interpreter's.
    include=$("$dir/bin/python" -c 'import sysconfig; print(sysconfig.get_paths()["include"])')
    grep -hsE '^_?Python3_INCLUDE_DIR:' "$work"/shared-src/build/temp*/cmake*/CMakeCache.txt | cut -d= -f2- |
      grep -qxF "$include" || fail "Python $version: no CMake cache in the tree has its headers ($include): another interpreter's was reused"
    check_installed "$dir/bin/python"
    run_tests "$dir/bin/python"
    tested+=("$version (pip)")
  else
    say "Python $version ($real): no setuptools, the module built with CMake in a fresh directory"
    cmake -S "$work/shared-src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DMORVEL_BUILD_TOOL=OFF -DPython3_EXECUTABLE="$real" >/dev/null
    cmake --build "$dir" --target morvel_python -j"$jobs" >/dev/null
    PYTHONPATH=$dir/python run_tests "$candidate"
    tested+=("$version (CMake)")
  fi
done

echo "check-python-package: tested on Python ${tested[*]/%/;}"
((${#skipped[@]} == 0)) || echo "check-python-package: skipped Python ${skipped[*]/%/;}"
echo "check-python-package: all passed"
