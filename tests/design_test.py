#!/usr/bin/env python3
"""docs/design.md against the tree: every path it names in backquotes (a
name with a slash: a file or a directory ending in '/'; not build/...,
which a build makes, nor a pattern such as src/NAME.cpp) exists, and every
file of src/, tools/, python/, node/, sqlite/ and postgres/ is named in the section
"The files", by its whole path or by a folder below those (postgres/sql/).

    design_test.py [SOURCE_DIR]
"""
import os
import re
import subprocess
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), os.pardir))
MAPPED = ("src/", "tools/", "python/", "node/", "sqlite/", "postgres/")
# What the builds and npm leave in those directories, where no git lists the files.
LEFT_BY_BUILDS = ("node/node_modules/", "node/prebuilds/", "node/wasm.cjs", "node/LICENSE")


def tree_files():
    try:
        out = subprocess.run(["git", "-C", ROOT, "ls-files", "--", *MAPPED], capture_output=True, check=True,
                             text=True).stdout
        return sorted(out.split())
    except (OSError, subprocess.CalledProcessError):
        files = []
        for top in MAPPED:
            for directory, dirs, names in os.walk(os.path.join(ROOT, top)):
                dirs[:] = [d for d in dirs if d != "__pycache__"]
                files += [os.path.relpath(os.path.join(directory, n), ROOT).replace(os.sep, "/") for n in names]
        return sorted(f for f in files if not f.startswith(LEFT_BY_BUILDS))


def main():
    with open(os.path.join(ROOT, "docs", "design.md"), encoding="utf-8") as f:
        page = f.read()
    failures = []
    for path in sorted(set(re.findall(r"`([A-Za-z0-9_.\-]+/[A-Za-z0-9_.\-/<>]*)`", page))):
        if path.startswith("build/") or "<" in path or "NAME" in path:
            continue  # made by a build, or a pattern (src/NAME.cpp, python/<preset>)
        if not os.path.exists(os.path.join(ROOT, path)):
            failures.append("names %s, which does not exist" % path)
    table = page.split("## The files", 1)[1].split("\n## ", 1)[0]
    named = set(re.findall(r"`([^`]+)`", table))
    folders = tuple(n for n in named if n.endswith("/") and n not in MAPPED)
    for path in tree_files():
        if os.path.basename(path).startswith(".") or path.endswith("package-lock.json"):
            continue  # a file for git or npm, not for the reader
        if path not in named and not path.startswith(folders):
            failures.append("the table does not name %s" % path)
    for failure in failures:
        print("design_test: docs/design.md " + failure, file=sys.stderr)
    if not failures:
        print("design_test: docs/design.md names %d files of %s, and every path it names exists"
              % (len(tree_files()), ", ".join(MAPPED)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
