#!/usr/bin/env python3
"""The files that must hold a list of their own, held to tests/lists.json
(the styles and minor words that the core's headers state):

- debian/tavrin-morvel.symbols: exactly the exports, each style's and
  morvel_free and morvel_version;
- debian/control: each "in seven styles: lower, upper, ... and title case",
  its number and its names, in order;
- fuzz/morvel.dict, tests/texts.h's word pool and bench/morvel_bench.cpp's
  text: every minor word;
- the minor words as the README, docs/morvel.1 and include/morvel.h list
  them ("a an the ... it"): all of them, in order;
- the faces of the bindings, node/index.d.ts, node/index.mjs,
  node/browser.mjs, python/morvel/__init__.pyi and postgres/morvel.sql's
  functions: every style.

    lists_test.py [SOURCE_DIR]
"""
import json
import os
import re
import sys

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir)
NUMBERS = "zero one two three four five six seven eight nine ten eleven twelve".split()


def read(name):
    with open(os.path.join(ROOT, name), encoding="utf-8") as f:
        return f.read()


def main():
    lists = json.loads(read("tests/lists.json"))
    styles = [style["name"] for style in lists["styles"]]
    exports = {style["export"] for style in lists["styles"]} | {"morvel_free", "morvel_version"}
    failures = []

    symbols = set(re.findall(r"^ (\w+)@Base ", read("debian/tavrin-morvel.symbols"), re.M))
    if symbols != exports:
        failures.append("debian/tavrin-morvel.symbols: %s missing, %s not an export"
                        % (sorted(exports - symbols), sorted(symbols - exports)))

    control = " ".join(read("debian/control").split())
    prose = ", ".join(styles[:-1]) + " and " + styles[-1]
    claims = re.findall(r"(\w+) (?:case )?styles: ([a-z ,]+?) case\b", control)
    if not claims:
        failures.append("debian/control: no list of the styles")
    for number, names in claims:
        if number != NUMBERS[len(styles)] or names != prose:
            failures.append("debian/control: '%s styles: %s case', want '%s styles: %s case'"
                            % (number, names, NUMBERS[len(styles)], prose))

    # The whole dictionary; the arrays of words of the others.
    for name, start in (("fuzz/morvel.dict", ""), ("tests/texts.h", "pool[] = {"),
                        ("bench/morvel_bench.cpp", "minor_words[] = {")):
        text = read(name)
        text = text[text.index(start):].split("};", 1)[0] if start else text
        quoted = set(re.findall(r'"((?:[^"\\]|\\.)*)"', text))
        missing = [word for word in lists["minor_words"] if word not in quoted]
        if missing:
            failures.append("%s: no minor word %s" % (name, ", ".join(missing)))

    # "a an the and ..." up to the end of its line or of the run of words:
    # each writes the list on one line.
    words = " ".join(lists["minor_words"])
    for name in ("README.md", "docs/morvel.1", "include/morvel.h"):
        runs = re.findall(r"\ba an the(?: [a-z]+)*", read(name))
        if not runs:
            failures.append("%s: no list of the minor words" % name)
        for run in runs:
            if run != words:
                failures.append("%s: the minor words '%s', want '%s'" % (name, run, words))

    faces = {"node/index.d.ts": r"^export const (\w+): Style;$", "python/morvel/__init__.pyi": r"^def (\w+)\(text: str",
             "postgres/morvel.sql": r"^CREATE FUNCTION morvel_(\w+)\(text\)"}
    for name, pattern in faces.items():
        found = re.findall(pattern, read(name), re.M)
        if found != styles:
            failures.append("%s: the styles %s, want %s" % (name, found, styles))
    # The ES entries name each function of the object they take apart.
    for name in ("node/index.mjs", "node/browser.mjs"):
        names = re.search(r"^export const \{([^}]*)\} = morvel;$", read(name), re.M)
        found = [n.strip() for n in names.group(1).split(",")] if names else []
        found = [n for n in found if n not in ("version", "libraryPath")]
        if found != styles:
            failures.append("%s: the styles %s, want %s" % (name, found, styles))

    for failure in failures:
        print("lists_test: " + failure, file=sys.stderr)
    if not failures:
        print("lists_test: the symbols, control, the minor words of the docs, the fuzz dictionary, the texts and the"
              " faces agree with tests/lists.json")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
