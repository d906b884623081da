"""Plain statements of the seven styles over bytes, for checking the Python
module and the command-line host against: the oracle of the tests that run
where only the module or the tool is at hand (an installed wheel carries
nothing of the C++ tests). Written over bytes.lower(), upper() and swapcase(),
which touch only the ASCII letters with no locale, they share nothing with
src/plain.h or tests/reference.h. Also the reader of the sample conversions
in vectors.tsv, which sits beside this file."""

import json
import os
import re

MINOR_WORDS = set(b"a an the and but or nor for yet so in on at to by of up as is if it".split())


def is_small(b):
    return 0x61 <= b <= 0x7A


def alternating(data):
    out = bytearray(data)
    for i, b in enumerate(out):
        if i % 2 == 0 and 0x41 <= b <= 0x5A:
            out[i] = b + 0x20
        elif i % 2 == 1 and is_small(b):
            out[i] = b - 0x20
    return bytes(out)


def sentence(data):
    out = bytearray(data.lower())
    pending = True
    for i, b in enumerate(out):
        if pending and is_small(b):
            out[i] = b - 0x20
            pending = False
        elif b in b".!?":
            pending = True
    return bytes(out)


def capitalized(data):
    out = bytearray(data.lower())
    start = True
    for i, b in enumerate(out):
        if b in b"\t\n\r ":
            start = True
            continue
        if start and is_small(b):
            out[i] = b - 0x20
        start = False
    return bytes(out)


def title(data):
    out = bytearray(data.lower())
    first = True
    i = 0
    while i < len(out):
        if out[i] in b"\t\n ":
            i += 1
            continue
        j = i
        while j < len(out) and out[j] not in b"\t\n ":
            j += 1
        if (first or bytes(out[i:j]) not in MINOR_WORDS) and is_small(out[i]):
            out[i] -= 0x20
        first = False
        i = j
    return bytes(out)


REFERENCE = {
    "lower": bytes.lower,
    "upper": bytes.upper,
    "inverse": bytes.swapcase,
    "alternating": alternating,
    "sentence": sentence,
    "capitalized": capitalized,
    "title": title,
}


VECTORS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "vectors.tsv")
LISTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lists.json")


def read_lists(path=LISTS):
    """lists.json: the styles (name, kind, export) and the minor words as the
    core's headers state them (tests/lists.cpp writes it), for the tests that
    call every style; the oracles above keep their own words on purpose."""
    with open(path) as f:
        return json.load(f)

_ESCAPE = re.compile(rb"\\(x[0-9A-Fa-f]{2}|.?)", re.S)
_NAMED = {b"t": b"\t", b"n": b"\n", b"r": b"\r", b"v": b"\v", b"f": b"\f", b"\\": b"\\"}


def _unescape(field):
    def one(match):
        code = match.group(1)
        if code[:1] == b"x" and len(code) == 3:
            return bytes([int(code[1:], 16)])
        if code in _NAMED:
            return _NAMED[code]
        raise ValueError("vectors.tsv: no escape \\%s in %r" % (code.decode(errors="replace"), field))

    return _ESCAPE.sub(one, field)


def read_vectors(path=VECTORS):
    """The rows of vectors.tsv as (style, input, result), the texts as bytes."""
    rows = []
    with open(path, "rb") as tsv:
        for number, line in enumerate(tsv.read().replace(b"\r\n", b"\n").split(b"\n"), 1):
            if not line or line.startswith(b"#"):
                continue
            fields = line.split(b"\t")
            if len(fields) != 3 or fields[0].decode() not in REFERENCE:
                raise ValueError("%s:%d: not a style, an input and a result" % (path, number))
            rows.append((fields[0].decode(), _unescape(fields[1]), _unescape(fields[2])))
    return rows
