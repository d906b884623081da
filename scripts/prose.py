#!/usr/bin/env python3
"""The 64 KiB of prose that the instruction counts convert
(scripts/callgrind-counts.sh, scripts/mca-counts.py): the same text on every
run, words of every kind a style treats apart, the minor words among them.
  scripts/prose.py OUT"""
import random
import sys


def write(path):
    r = random.Random(7)
    words = ("the a of and to in is it that for on as with by at from this be or an but not are his was so up "
             "if yet nor World LONG Walk PARK river mountain Hello quickly beautiful Dream \u00e9coute na\u00efve "
             "2024 x42").split()
    out, n = [], 0
    while n < 70000:
        w = r.choice(words)
        w = w.upper() if r.random() < 0.1 else w.capitalize() if r.random() < 0.2 else w
        s = w + r.choice([" "] * 12 + ["\n", ", ", ". ", "! ", "? ", "\t"])
        out.append(s)
        n += len(s.encode())
    with open(path, "wb") as f:
        f.write("".join(out).encode()[:65536])


if __name__ == "__main__":
    write(sys.argv[1])
