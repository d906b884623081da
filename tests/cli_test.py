#!/usr/bin/env python3
"""The morvel command-line host, run as a subprocess.

    cli_test.py --morvel PATH [--tiny-block PATH] [--library PATH] [--runner "PROGRAM ARGS"]
                [--write-fault PATH] [unittest options]

--tiny-block names a build of the host with a block of a few bytes, which
must convert exactly as the host does. --library names the built library;
when it loads here, results are also compared with one call of the export
through ctypes. --runner is put before the program, for an emulator such as
qemu or wine. --write-fault names tests/write_fault.c built as a shared
object, which --in-place's tests preload to fail or stop the tool's writes.
"""

import argparse
import ctypes
import hashlib
import os
import random
import re
import select
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

from reference import REFERENCE, read_lists  # the plain styles and the lists, beside this file

MORVEL = None
TINY_BLOCK = None
WRITE_FAULT = None
LIBRARY = None
RUNNER = []

STYLES = [style["name"] for style in read_lists()["styles"]]


def run(*args, stdin=b"", program=None, timeout=120):
    return subprocess.run(RUNNER + [program or MORVEL, *args], input=stdin, capture_output=True, timeout=timeout)


def load_library():
    if not LIBRARY:
        return None
    try:
        lib = ctypes.CDLL(LIBRARY)
    except OSError:
        return None  # a cross-built library does not load here
    for name in STYLES:
        fn = getattr(lib, "morvel_" + name)
        fn.restype = ctypes.c_void_p
        fn.argtypes = [ctypes.c_char_p]
    lib.morvel_free.argtypes = [ctypes.c_void_p]
    lib.morvel_free.restype = None
    return lib


def one_call(lib, name, text):
    result = getattr(lib, "morvel_" + name)(text)
    if not result:
        raise MemoryError("morvel_" + name)
    try:
        return ctypes.string_at(result)
    finally:
        lib.morvel_free(result)


def whole_texts(lib, name, data, lines=False):
    """What the host must write for data: each text (ended by a NUL, and with
    lines by a newline) as one call of the export, or the plain reference
    when the library does not load here, converts it."""
    convert = (lambda text: one_call(lib, name, text)) if lib else REFERENCE[name]
    parts = data.split(b"\n") if lines else [data]
    return b"\n".join(b"\0".join(convert(text) for text in part.split(b"\0")) for part in parts)


class Arguments(unittest.TestCase):
    def test_each_text_is_converted_on_a_line_of_its_own(self):
        p = run("title", "--text", "a WALK in the park", "-t", "x\r\nand y", "-t", "", "--text=-dash of",
                "-tcaf\u00e9 and more")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(p.stdout, b"A Walk in the Park\nX\r\nand Y\n\n-dash of\nCaf\xc3\xa9 and More\n")
        self.assertEqual(p.stderr, b"")

    def test_every_style_by_name(self):
        text = "hELLO, wORLD! the END of it.\tx\ry e.g. caf\u00e9"
        for name in STYLES:
            with self.subTest(style=name):
                p = run(name, "-t", text)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(p.stdout, REFERENCE[name](text.encode()) + b"\n")

    def test_options_go_anywhere_until_a_double_dash(self):
        with tempfile.TemporaryDirectory() as d:
            for name, data in (("-x", b"dash"), ("--lines", b"ab\ncd")):
                with open(os.path.join(d, name), "wb") as f:
                    f.write(data)
            for args, stdin, want in (
                (["upper", "--lines"], b"ab\ncd", b"AB\nCD"),
                (["-l", "alternating"], b"ab\nab", b"aB\naB"),
                (["--li", "alternating", "-"], b"ab\nab", b"aB\naB"),
                (["upper", "--", "-x", "--lines"], b"", b"DASHAB\nCD"),
                (["-lt", "of it\nof it", "title"], b"", b"Of it\nOf it\n"),
                (["title", "-t", "-x", "--text", "--lines"], b"", b"-x\n--lines\n"),
            ):
                with self.subTest(args=args):
                    p = subprocess.run(RUNNER + [MORVEL, *args], input=stdin, capture_output=True, timeout=60, cwd=d)
                    self.assertEqual((p.returncode, p.stdout), (0, want), p.stderr)


class Files(unittest.TestCase):
    """FILE operands, as with cat: each FILE a text of its own."""

    def test_each_file_is_a_text_and_dash_is_standard_input(self):
        texts = [b"of it. the END", b"", b"ab", b"and\x00of\nthe", b"x y"]
        with tempfile.TemporaryDirectory() as d:
            names = []
            for k, text in enumerate(texts):
                names.append(os.path.join(d, "f%d" % k))
                with open(names[-1], "wb") as f:
                    f.write(text)
            operands = names[:2] + ["-"] + names[2:] + [names[0]]
            inputs = texts[:2] + [b"sTDIN of"] + texts[2:] + [texts[0]]
            for name in STYLES:
                for lines in (False, True):
                    with self.subTest(style=name, lines=lines):
                        p = run(*(["--lines"] if lines else []), name, *operands, stdin=b"sTDIN of")
                        self.assertEqual(p.returncode, 0, p.stderr)
                        self.assertEqual(p.stdout, b"".join(whole_texts(None, name, t, lines) for t in inputs))

    def test_an_unreadable_file_is_named_and_the_rest_converted(self):
        with tempfile.TemporaryDirectory() as d:
            good = os.path.join(d, "good")
            with open(good, "wb") as f:
                f.write(b"of it")
            missing = os.path.join(d, "missing")
            p = run("title", good, missing, d, good)
            self.assertEqual(p.returncode, 1)
            self.assertEqual(p.stdout, b"Of itOf it")
            lines = p.stderr.splitlines()
            self.assertEqual(len(lines), 2, p.stderr)
            self.assertTrue(lines[0].startswith(b"morvel: " + os.fsencode(missing) + b": "), p.stderr)
            self.assertTrue(lines[1].startswith(b"morvel: " + os.fsencode(d) + b": "), p.stderr)


    def test_a_name_in_a_message_is_quoted_as_cat_quotes_it(self):
        # Each message one line, whatever the name holds: a control byte, a
        # C1 control or a byte of no UTF-8 character is escaped in $'...'.
        for name, shown in (
            (b"plain-name.txt", b"plain-name.txt"),
            (b"nonexist\nx", b"'nonexist'$'\\n''x'"),
            (b"a&b", b"'a&b'"),
            (b"a:b", b"'a:b'"),
            (b"it's", b'"it\'s"'),
            (b"a'b\"c", b"'a'\\''b\"c'"),
            (b"\t", b"''$'\\t'"),
            (b"\x1b[31mred", b"''$'\\033''[31mred'"),
            (b"a\x7f", b"'a'$'\\177'"),
            (b"\x01\x80", b"''$'\\001\\200'"),
            (b"\xc2\x9b", b"''$'\\302\\233'"),
            (b"caf\xc3\xa9", b"caf\xc3\xa9"),
            (b"a\xc3", b"'a'$'\\303'"),
            (b"~x", b"'~x'"),
            (b"x~", b"x~"),
        ):
            for args in (["upper"], ["-i", "upper"]):
                # Under an emulator (wine) a name reaches the tool as UTF-16
                # (no stray byte survives), a few bytes are not allowed in a
                # name, and there is no --in-place.
                if RUNNER and (args[0] == "-i" or b"\xef\xbf\xbd" in name.decode(errors="replace").encode()):
                    continue
                with self.subTest(name=name, args=args), tempfile.TemporaryDirectory() as d:
                    p = subprocess.run(RUNNER + [MORVEL, *args, name], capture_output=True, timeout=60, cwd=d)
                    self.assertEqual(p.returncode, 1)
                    if RUNNER:
                        lines = [line for line in p.stderr.splitlines() if line.startswith(b"morvel: ")]
                        self.assertEqual(len(lines), 1, p.stderr)
                        self.assertRegex(lines[0], b"^morvel: " + re.escape(shown) + b": [^\r\n]+$")
                    else:
                        self.assertEqual(p.stderr, b"morvel: " + shown + b": No such file or directory\n")

    def test_a_missing_file_with_a_space_gets_a_hint_of_text(self):
        hint = b"morvel: to convert a text rather than a FILE, give it with -t or --text"
        with tempfile.TemporaryDirectory() as d:
            for name, hinted in (("hello world", True), ("hello", False)):
                with self.subTest(name=name):
                    p = subprocess.run(RUNNER + [MORVEL, "upper", name], capture_output=True, timeout=60, cwd=d)
                    self.assertEqual(p.returncode, 1)
                    lines = [line for line in p.stderr.splitlines() if line.startswith(b"morvel: ")]  # wine's aside
                    self.assertTrue(lines[0].startswith(b"morvel: %s: No such file" % shlex.quote(name).encode()))
                    self.assertEqual(lines[1:], [hint] if hinted else [], p.stderr)

    def test_messages_come_after_the_output_before_them(self):
        # One pipe for both streams, as with 2>&1 | cat: the order is that of the run.
        with tempfile.TemporaryDirectory() as d:
            a, b, missing = (os.path.join(d, n) for n in ("a", "b", "missing"))
            for name, data in ((a, b"of a\n"), (b, b"of b\n")):
                with open(name, "wb") as f:
                    f.write(data)
            p = subprocess.run(RUNNER + [MORVEL, "upper", a, missing, b], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, timeout=60)
            self.assertEqual(p.returncode, 1)
            self.assertRegex(p.stdout, b"^OF A\nmorvel: " + os.fsencode(missing) + b": [^\n]+\nOF B\n$")

    def test_an_input_that_is_the_output_is_refused_as_cat_does(self):
        # Reading the file that standard output writes would read the tool's
        # own output without end; one that is empty once the output before it
        # is out has nothing to read and is no fault.
        if sys.platform != "linux" or RUNNER:
            self.skipTest("needs Linux")
        with tempfile.TemporaryDirectory() as d:
            other = os.path.join(d, "other")
            with open(other, "wb") as f:
                f.write(b"of it\n")
            same = os.path.join(d, "same")
            for redirect, args, want, refused in (
                (">>", [same], b"of same\n", ["same"]),
                (">>", [other, same, other], b"of same\nOF IT\nOF IT\n", ["same"]),
                (">", [same], b"", []),
                (">", [other, same, other], b"OF IT\nOF IT\n", ["same"]),
                # Standard input read where standard output writes, over the old bytes.
                ("1<>", ["-", other], b"OF IT\ne\n", ["standard input"]),
            ):
                with self.subTest(redirect=redirect, args=args):
                    with open(same, "wb") as f:
                        f.write(b"of same\n")
                    mode = {">>": "ab", ">": "wb", "1<>": "r+b"}[redirect]
                    with open(same, mode) as output, open(same, "rb") as stdin:
                        p = subprocess.run([MORVEL, "upper", *args], stdin=stdin, stdout=output,
                                           stderr=subprocess.PIPE, timeout=60)
                    self.assertEqual(p.returncode, 1 if refused else 0, p.stderr)
                    self.assertEqual(self.read(same), want)
                    self.assertEqual(p.stderr, b"".join(b"morvel: " + (os.fsencode(same) if n == "same" else n.encode())
                                                        + b": input file is output file\n" for n in refused))

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()


class StandardInput(unittest.TestCase):
    def test_kept_byte_for_byte_as_one_text(self):
        # Every byte value but NUL, CR and LF among words, no final newline.
        chunk = bytes(range(1, 256)) + b"\r\nthe END. of\rit\n\nCAF\xc3\x89 x? and"
        text = chunk * 40 + b" no final newline"
        lib = load_library()
        for name in STYLES:
            with self.subTest(style=name):
                p = run(name, stdin=text)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(p.stdout, REFERENCE[name](text))
                if lib:
                    self.assertEqual(p.stdout, one_call(lib, name, text))

    def test_tens_of_megabytes(self):
        # A block repeated: every copy after the first converts alike, as the
        # block is of even length and ends with a terminator and a separator.
        unit = b"the QUICK brown fox. jumps over\tthe lazy DOG? a\r\ncaf\xc3\xa9 and of 3rd e.g. x. "
        self.assertEqual(len(unit) % 2, 0)
        copies = (24 << 20) // len(unit)
        tail = b"and THE end, with no newline"
        text = unit * copies + tail
        lib = load_library()
        for name in STYLES:
            with self.subTest(style=name):
                ref = REFERENCE[name]
                two = ref(unit + unit)
                want = two[: len(unit)] + two[len(unit) :] * (copies - 1) + ref(unit + unit + tail)[2 * len(unit) :]
                p = run(name, stdin=text)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(len(p.stdout), len(text))
                self.assertTrue(p.stdout == want, "output differs from the expected conversion")
                if lib:
                    self.assertTrue(p.stdout == one_call(lib, name, text), "output differs from one call")

    def test_empty_input_gives_empty_output(self):
        for name in STYLES:
            p = run(name)
            self.assertEqual((p.returncode, p.stdout), (0, b""), name)
            p = run("--lines", name)
            self.assertEqual((p.returncode, p.stdout), (0, b""), name)

    def test_lines_are_texts_of_their_own(self):
        text = b"ab. cd\nab\r\nthe END\n\nof it"
        for name in STYLES:
            with self.subTest(style=name):
                p = run("--lines", name, stdin=text)
                self.assertEqual(p.returncode, 0, p.stderr)
                want = b"\n".join(REFERENCE[name](line) for line in text.split(b"\n"))
                self.assertEqual(p.stdout, want)
        self.assertEqual(run("--lines", "alternating", stdin=b"ab\nab\n").stdout, b"aB\naB\n")
        self.assertEqual(run("alternating", stdin=b"ab\nab\n").stdout, b"aB\nAb\n")
        self.assertEqual(run("--lines", "title", stdin=b"of it\nof it").stdout, b"Of it\nOf it")

    def test_a_nul_is_copied_and_starts_a_new_text(self):
        cases = {
            ("sentence", b"hello\x00world. yes"): b"Hello\x00World. Yes",
            ("alternating", b"ab\x00ab"): b"aB\x00aB",
            ("title", b"of it\x00of it"): b"Of it\x00Of it",
            ("upper", b"abc\x00"): b"ABC\x00",
            ("capitalized", b"\x00\x00x y\x00"): b"\x00\x00X Y\x00",
            ("lower", b"\x00"): b"\x00",
        }
        for (name, text), want in cases.items():
            with self.subTest(style=name, text=text):
                p = run(name, stdin=text)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(p.stdout, want)
        p = run("--lines", "title", stdin=b"a\x00b of\nof c\x00d")
        self.assertEqual(p.stdout, b"A\x00B of\nOf C\x00D")

    def test_texts_of_every_short_length_at_every_place_in_a_block(self):
        # Texts and lines around the lengths where the core changes forms,
        # each starting at another offset of the output block.
        lib = load_library()
        rng = random.Random(4)
        texts = [b"".join(rng.choice(TOKENS[:-1]) for _ in range(n))[:n] for n in range(140) for _ in range(4)]
        rng.shuffle(texts)
        for sep, lines in ((b"\0", False), (b"\n", True)):
            data = sep.join(texts)
            for name in STYLES:
                with self.subTest(style=name, lines=lines):
                    p = run(*(["--lines"] if lines else []), name, stdin=data)
                    self.assertEqual(p.returncode, 0, p.stderr)
                    self.assertEqual(p.stdout, whole_texts(lib, name, data, lines))

    def test_a_read_error_exits_with_1(self):
        if sys.platform != "linux" or RUNNER:
            self.skipTest("needs Linux")
        fd = os.open("/", os.O_RDONLY)  # reading a directory fails
        try:
            p = subprocess.run([MORVEL, "lower"], stdin=fd, capture_output=True, timeout=60)
        finally:
            os.close(fd)
        self.assertEqual(p.returncode, 1)
        self.assertIn(b"morvel:", p.stderr)

    def test_a_write_error_exits_with_1(self):
        if not os.path.exists("/dev/full") or RUNNER:
            self.skipTest("needs /dev/full")
        for args in (["lower", "-t", "x"], ["lower"]):
            with open("/dev/full", "wb") as full:
                p = subprocess.run([MORVEL, *args], input=b"x", stdout=full, stderr=subprocess.PIPE, timeout=60)
            self.assertEqual(p.returncode, 1, args)
            self.assertIn(b"morvel:", p.stderr)


    def test_a_closed_pipe_ends_the_tool_as_it_ends_cat(self):
        # By SIGPIPE, unless whoever started it ignores SIGPIPE: then the
        # write fails, with a message and exit status 1.
        if sys.platform != "linux" or RUNNER:
            self.skipTest("needs Linux")
        import signal
        for ignored, status, message in ((False, -signal.SIGPIPE, b""),
                                         (True, 1, b"morvel: cannot write standard output: Broken pipe\n")):
            with self.subTest(ignored=ignored):
                ignore = (lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)) if ignored else None
                p = subprocess.Popen([MORVEL, "upper"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, preexec_fn=ignore)
                p.stdout.close()
                p.stdin.write(b"of it\n" * 1000)
                p.stdin.close()
                err = p.stderr.read()
                p.stderr.close()
                self.assertEqual((p.wait(timeout=60), err), (status, message))

    def test_a_closed_standard_output_exits_with_1_as_cat_does(self):
        if sys.platform != "linux" or RUNNER:
            self.skipTest("needs Linux")
        for args in (["upper"], ["upper", "-t", ""]):
            with self.subTest(args=args):
                p = subprocess.run([MORVEL, *args], stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60,
                                   preexec_fn=lambda: os.close(1))
                self.assertEqual((p.returncode, p.stderr),
                                 (1, b"morvel: cannot write standard output: Bad file descriptor\n"))

    def test_exhausted_memory_exits_with_1(self):
        # The host holds a block or two of the input whatever its size, so the
        # data segment is limited to what --version needs: too little for a
        # block.
        if sys.platform != "linux" or RUNNER or os.environ.get("LD_PRELOAD"):
            self.skipTest("needs Linux, without an emulator or a preloaded runtime")
        import resource

        def limited(size, *args, stdin=b""):
            def limit():
                resource.setrlimit(resource.RLIMIT_DATA, (size, size))
            return subprocess.run([MORVEL, *args], input=stdin, capture_output=True, preexec_fn=limit, timeout=60)

        size = next((size for size in range(64 << 10, 8 << 20, 32 << 10) if limited(size, "--version").returncode == 0),
                    None)
        self.assertIsNotNone(size, "--version does not run in 8 MiB of data")
        p = limited(size, "lower", stdin=b"x" * (8 << 20))
        self.assertEqual(p.returncode, 1, p.stderr[-300:])
        self.assertEqual(p.stdout, b"")
        self.assertEqual(p.stderr, b"morvel: out of memory\n")

# Every kind of word of title case (minor, near miss, longer, first byte not a
# letter, CR inside), every separator of capitalized and title case (and VT,
# FF, which are neither), every terminator, NUL, capitals and UTF-8.
FIXTURE = (b"the AND of\tan\r\nit. ifs? (the) a\x0bof xa!walking\x00of 3rd \xc3\xa9t\xc3\xa9 and\rINTO  "
           b"a\n\nit\x0cby e.g.OR\r of\x00\x00NOR then  ?wHAT anyway")
TOKENS = [b"a", b"an", b"the", b"and", b"of", b"It", b"ifs", b"xa", b"INTO", b"walking", b"(the)", b"3rd",
          b"\xc3\xa9", b" ", b"  ", b"\t", b"\n", b"\r", b"\r\n", b"\x0b", b"\x0c", b".", b"!", b"?", b",",
          b"\x00"]

# Lines led by every kind of first word: minor words in any case, after tabs
# and spaces, CR (part of a word), VT, punctuation, a digit and UTF-8; empty
# lines and lines of tabs and spaces only, NULs inside and at line starts.
LINE_FIXTURE = (b"of it\n\tthe end\n  a walk\n \t of\n\n\t \n \rof the\n\r\n(the) of\n'of' it\n3rd of\n"
                b"\xc3\xa9t\xc3\xa9 of\nOF THE\nThe\n\x0bof\n\x0cand\nof\x00and of\n\x00of\n \x00 of\nx of\n"
                b"of\r\nan\n a\nINTO the\nA\n\n\nit")
LINE_TOKENS = [b"of", b"a", b"the", b"an", b"It", b"OF", b"and,", b"walk", b"\n", b"\n", b"\n", b"\n", b" ",
               b"\t", b"\r", b"\r\n", b"(", b"'", b"\xc3\xa9", b"3", b"\x0b", b".", b"\x00"]


def title_lines(rng, count):
    return b"".join(rng.choice(LINE_TOKENS) for _ in range(count))


@unittest.skipUnless(TINY_BLOCK or "--tiny-block" in sys.argv, "needs --tiny-block")
class TinyBlock(unittest.TestCase):
    """The host built with a 7-byte block cuts every text into pieces; its
    output must still be that of one call on each whole text."""

    def check(self, data, lib):
        for name in STYLES:
            for lines in (False, True):
                args = (["--lines"] if lines else []) + [name]
                with self.subTest(style=name, lines=lines, data=data[:40]):
                    p = run(*args, stdin=data, program=TINY_BLOCK)
                    self.assertEqual(p.returncode, 0, p.stderr)
                    self.assertEqual(p.stdout, whole_texts(lib, name, data, lines))

    def test_every_cut_position_of_the_fixture(self):
        # Led by 0 to 13 NULs the fixture is a text of its own, led by letters
        # part of a longer one; either way each of its bytes meets a cut.
        lib = load_library()
        for shift in range(14):
            self.check(b"\0" * shift + FIXTURE, lib)
            self.check(b"Xy" * shift + FIXTURE + FIXTURE.upper(), lib)

    def test_random_texts_of_every_kind_of_token(self):
        lib = load_library()
        rng = random.Random(9)
        for size in (50, 400, 5000):
            self.check(b"".join(rng.choice(TOKENS) for _ in range(size)), lib)

    def test_lines_led_by_every_kind_of_first_word(self):
        # With --lines every line starts a text again, within a span of many
        # lines; every line start meets a cut here.
        lib = load_library()
        for shift in range(14):
            self.check(b"\0" * shift + LINE_FIXTURE, lib)
            self.check(b"Xy" * shift + LINE_FIXTURE, lib)
        self.check(title_lines(random.Random(11), 5000), lib)


class TitleLines(unittest.TestCase):
    """--lines title with the tool's own block, read from a file so that
    each read fills a block: many lines go to one span, and the result must
    be that of one call on each line."""

    BLOCK = 256 << 10  # the host's block

    def check(self, data, lib):
        with tempfile.TemporaryFile() as f:
            f.write(data)
            f.seek(0)
            p = subprocess.run(RUNNER + [MORVEL, "--lines", "title"], stdin=f, capture_output=True, timeout=120)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertTrue(p.stdout == whole_texts(lib, "title", data, lines=True),
                        "output differs from one call a line")

    def test_random_lines_over_many_blocks(self):
        self.check(title_lines(random.Random(12), 1 << 20), load_library())

    def test_a_line_led_by_a_minor_word_across_each_cut(self):
        # The first read ends at BLOCK: the fixture's lines stand across it at
        # every offset.
        lib = load_library()
        filler = b"walk the park\n"
        for shift in range(len(LINE_FIXTURE) // 4):
            head = filler * (self.BLOCK // len(filler)) + b"x" * (self.BLOCK % len(filler))
            with self.subTest(shift=shift):
                self.check(head[: self.BLOCK - 4 * shift] + b"\n" + LINE_FIXTURE, lib)

    def test_lines_longer_than_a_block(self):
        long_line = b"of " + b"the walk of it " * (3 * self.BLOCK // 15)
        self.check(long_line + b"\nof it\n" + b"\t" * self.BLOCK + b"of\n" + long_line.upper() + b"\x00" + long_line,
                   load_library())


class InPlace(unittest.TestCase):
    """--in-place: each FILE replaced by its conversion, or left byte for byte."""

    TEXT = b"of it. the END\n" * 3000  # 45 000 bytes, more than a write of the tests' faults

    def setUp(self):
        if sys.platform != "linux" or RUNNER:
            self.skipTest("needs Linux without an emulator")
        self.dir = tempfile.mkdtemp()
        os.chmod(self.dir, 0o755)
        self.addCleanup(subprocess.run, ["rm", "-rf", self.dir])

    def make(self, name, data=None, mode=0o644):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(self.TEXT if data is None else data)
        os.chmod(path, mode)
        return path

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def leftovers(self, directory=None):
        return sorted(n for n in os.listdir(directory or self.dir) if n.startswith(".morvel-"))

    def copy_for_nobody(self):
        # The tool copied where nobody can run it (the build tree may lie under
        # a directory only root enters).
        import shutil
        bin_dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, bin_dir)
        os.chmod(bin_dir, 0o755)
        return shutil.copy(MORVEL, bin_dir)

    def nobody_may_write_here(self):
        # Root only, the test directory opened to nobody; the tool nobody runs.
        if os.geteuid() != 0:
            self.skipTest("needs root to give files to other users")
        tool = self.copy_for_nobody()
        os.chmod(self.dir, 0o777)
        self.addCleanup(os.chmod, self.dir, 0o755)
        return tool

    def faulty(self, fault, *args, **kw):
        if not WRITE_FAULT:
            self.skipTest("needs --write-fault")
        env = dict(os.environ, MORVEL_FAULT=fault)
        env["LD_PRELOAD"] = ":".join(filter(None, [env.get("LD_PRELOAD"), WRITE_FAULT]))
        return subprocess.Popen([MORVEL, *args], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)

    def test_each_file_replaced_with_its_bits_and_links(self):
        a = self.make("a", mode=0o640)
        b = self.make("b", b"x of Y\x00of", mode=0o755)
        hard = os.path.join(self.dir, "hard")
        os.link(a, hard)
        link = os.path.join(self.dir, "link")
        os.mkdir(os.path.join(self.dir, "sub"))
        target = self.make("sub/target", b"the END")
        os.symlink("sub/target", link)
        p = run("--in-place", "--lines", "title", a, b, link)
        self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"", b""))
        self.assertEqual(self.read(a), whole_texts(None, "title", self.TEXT, lines=True))
        self.assertEqual(self.read(b), b"X of Y\x00Of")
        self.assertEqual([os.stat(f).st_mode & 0o7777 for f in (a, b)], [0o640, 0o755])
        # A hard link is a name of the old file, which keeps the old bytes; a
        # symbolic link is followed and kept, and the file it names edited.
        self.assertEqual(self.read(hard), self.TEXT)
        self.assertEqual(os.stat(a).st_nlink, 1)
        self.assertTrue(os.path.islink(link))
        self.assertEqual(self.read(target), b"The End")
        self.assertEqual(self.leftovers() + self.leftovers(os.path.dirname(target)), [])

    def test_a_link_planted_in_a_shared_sticky_directory_is_not_followed(self):
        # As the kernel's protected_symlinks has it, whatever it is set to: in
        # a sticky directory that anyone may write, only a link of the user's
        # or of the directory's owner is followed; another user's may have
        # been planted there to make root rewrite a file of its choosing.
        if os.geteuid() != 0:
            self.skipTest("needs root to give links to other users")
        nobody = 65534
        for dir_mode, dir_owner, links, followed in (
            (0o1777, 0, [nobody], False),
            (0o1777, 0, [0, nobody], False),  # the second link of a chain
            (0o1777, 0, [0], True),
            (0o1777, nobody, [nobody], True),
            (0o0777, 0, [nobody], True),
            (0o1775, 0, [nobody], True),
        ):
            with self.subTest(dir_mode=oct(dir_mode), dir_owner=dir_owner, links=links):
                victim = self.make("victim", b"root data\n", mode=0o600)
                shared = tempfile.mkdtemp(dir=self.dir)
                os.chown(shared, dir_owner, 0)
                os.chmod(shared, dir_mode)
                target = victim
                for k, owner in reversed(list(enumerate(links))):
                    link = os.path.join(shared, "x%d" % k)
                    os.symlink(target, link)
                    os.lchown(link, owner, owner)
                    target = link
                p = run("-i", "upper", target)
                if followed:
                    self.assertEqual((p.returncode, p.stderr, self.read(victim)), (0, b"", b"ROOT DATA\n"))
                else:
                    self.assertEqual((p.returncode, p.stderr, self.read(victim)), (
                        1, b"morvel: " + os.fsencode(target) + b": not following a symbolic link that neither the "
                        b"user nor the owner of its sticky, world-writable directory owns; left as it was\n",
                        b"root data\n"))
                self.assertEqual(self.leftovers(shared), [])

    def test_a_file_that_cannot_be_edited_is_named_and_the_rest_edited(self):
        a = self.make("a")
        missing = os.path.join(self.dir, "missing")
        p = run("-i", "upper", missing, self.dir, a)
        self.assertEqual(p.returncode, 1)
        self.assertEqual(self.read(a), self.TEXT.upper())
        lines = p.stderr.splitlines()
        self.assertEqual(len(lines), 2, p.stderr)
        self.assertTrue(lines[0].startswith(b"morvel: " + os.fsencode(missing) + b": "), p.stderr)
        self.assertEqual(lines[1], b"morvel: " + os.fsencode(self.dir) + b": not a regular file")

    def test_what_is_not_a_regular_file_is_refused_at_once(self):
        # A FIFO with no writer would make an open for reading wait; a link
        # to /dev/stdin leads to standard input, a file here.
        fifo = os.path.join(self.dir, "fifo")
        os.mkfifo(fifo)
        link = os.path.join(self.dir, "link")
        os.symlink("/dev/stdin", link)
        import socket
        sock = os.path.join(self.dir, "socket")  # which cannot be opened at all
        listener = socket.socket(socket.AF_UNIX)
        self.addCleanup(listener.close)
        listener.bind(sock)
        stream = b"names standard input or another of the tool's streams, which cannot be edited in place"
        for name, reason in ((fifo, b"not a regular file"), ("/dev/null", b"not a regular file"),
                             (self.dir, b"not a regular file"), (sock, b"not a regular file"), (link, stream), ("/dev/./stdin", stream),
                             ("/proc/./self/fd/0", stream), ("/dev/../proc/self/fd/0", stream)):
            with self.subTest(name=name), open(self.make("stdin"), "rb") as stdin:
                p = subprocess.run([MORVEL, "-i", "upper", name], stdin=stdin, capture_output=True,
                                   timeout=20)  # a guard against a wait, not a timing
                self.assertEqual((p.returncode, p.stderr),
                                 (1, b"morvel: " + os.fsencode(name) + b": " + reason + b"\n"))
                self.assertEqual(self.read(os.path.join(self.dir, "stdin")), self.TEXT)
        self.assertEqual(self.leftovers(), [])

    def check_left_alone(self, p, path, message):
        out, err = p.communicate(timeout=60)
        self.assertEqual(p.returncode, 1, err)
        self.assertIn(message, err)
        self.assertEqual(self.read(path), self.TEXT)
        self.assertEqual(self.leftovers(), [])

    def test_a_full_disk_leaves_the_original(self):
        for room in (0, 1000, len(self.TEXT) - 1):
            with self.subTest(room=room):
                a = self.make("a")
                self.check_left_alone(self.faulty("nospace=%d" % room, "-i", "upper", a), a,
                                      b"No space left on device")

    def test_a_full_tmpfs_leaves_the_original(self):
        mount = os.path.join(self.dir, "small")
        os.mkdir(mount)
        if os.geteuid() != 0 or subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", mount],
                                               capture_output=True).returncode != 0:
            self.skipTest("cannot mount a tmpfs")
        self.addCleanup(subprocess.run, ["umount", mount])
        a = os.path.join(mount, "a")
        with open(a, "wb") as f:
            f.write(self.TEXT)
        p = subprocess.Popen([MORVEL, "-i", "upper", a], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = p.communicate(timeout=60)
        self.assertEqual(p.returncode, 1, err)
        self.assertIn(b"No space left on device", err)
        self.assertEqual(self.read(a), self.TEXT)
        self.assertEqual(self.leftovers(mount), [])

    def test_a_directory_that_cannot_be_written_or_read_leaves_the_original(self):
        # One that cannot be read cannot be opened for its flush to disk, so
        # it is refused before anything is written.
        a = self.make("a")
        self.addCleanup(os.chmod, self.dir, 0o755)
        # root may write anywhere: the tool runs as nobody then, from a copy that
        # nobody can reach.
        tool, drop = MORVEL, None
        if os.geteuid() == 0:
            tool = self.copy_for_nobody()
            drop = lambda: (os.setgid(65534), os.setuid(65534))
        for mode, reason in ((0o555, b"cannot create a file in its directory: Permission denied"),
                             (0o333, b"cannot open its directory: Permission denied")):
            with self.subTest(mode=oct(mode)):
                os.chmod(self.dir, mode)
                p = subprocess.run([tool, "-i", "upper", a], capture_output=True, timeout=60, preexec_fn=drop)
                os.chmod(self.dir, 0o755)
                self.assertEqual((p.returncode, p.stderr), (1, b"morvel: " + os.fsencode(a) + b": " + reason + b"\n"))
                self.assertEqual(self.read(a), self.TEXT)
                self.assertEqual(self.leftovers(), [])

    # A group that nobody is given besides its own, which nobody may give a file.
    GROUP = 4242

    def as_nobody_in_group(self):
        os.setgroups([self.GROUP])
        os.setgid(65534)
        os.setuid(65534)

    def test_the_owner_and_group_are_kept_as_far_as_the_user_may_give_them(self):
        # Edited by nobody, a file whose owner or group nobody cannot give the
        # new file: its set-user-ID bit (set-group-ID bit) would name nobody
        # (nobody's group), and the group's bits would be granted to nobody's
        # group; that group gets no more than others have instead. A group of
        # nobody's is kept, with its bits, where the owner cannot be.
        tool = self.nobody_may_write_here()
        nobody, group = 65534, self.GROUP
        for (uid, gid, mode), want in (
            ((nobody, 0, 0o640), (nobody, nobody, 0o600)),
            ((nobody, 0, 0o2754), (nobody, nobody, 0o744)),
            ((0, nobody, 0o4775), (nobody, nobody, 0o775)),
            ((0, 0, 0o6775), (nobody, nobody, 0o755)),
            ((nobody, nobody, 0o6751), (nobody, nobody, 0o6751)),
            ((0, group, 0o664), (nobody, group, 0o664)),
            ((0, group, 0o6771), (nobody, group, 0o2771)),
        ):
            with self.subTest(owner=(uid, gid), mode=oct(mode)):
                a = self.make("a", mode=0o666)
                os.chown(a, uid, gid)
                os.chmod(a, mode)
                p = subprocess.run([tool, "-i", "upper", a], capture_output=True, timeout=60,
                                   preexec_fn=self.as_nobody_in_group)
                self.assertEqual((p.returncode, p.stderr), (0, b""))
                st = os.stat(a)
                self.assertEqual((st.st_uid, st.st_gid, oct(st.st_mode & 0o7777)), want[:2] + (oct(want[2]),))
                self.assertEqual(self.read(a), self.TEXT.upper())
                os.remove(a)

    def wait_for(self, ready, p, what):
        # A guard against a tool that never gets there, not a timing.
        import time
        deadline = time.monotonic() + 30
        while not ready() and time.monotonic() < deadline and p.poll() is None:
            time.sleep(0.005)
        self.assertTrue(ready(), what)

    def test_every_signal_that_ends_the_tool_removes_the_temporary(self):
        # Each signal whose default action ends the process (or dumps a core),
        # sent while the temporary is being written: the tool still ends by
        # it, and the original stays as it was. SIGKILL alone cannot be caught;
        # its temporary is private and its name documented.
        import resource
        import signal
        ending = [s for s in signal.valid_signals() if s not in (
            signal.SIGCHLD, signal.SIGCONT, signal.SIGSTOP, signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU,
            signal.SIGURG, signal.SIGWINCH)]
        def no_core():
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
            # A signal ignored by whatever started the suite (SIGINT and SIGQUIT
            # for a job started with & by a shell without job control) stays
            # ignored in the tool, by design, so the tool's own start is made
            # to see each at its default.
            for s in ending:
                if s != signal.SIGKILL:
                    signal.signal(s, signal.SIG_DFL)
        for sig in ending:
            with self.subTest(signal=sig):
                for left in self.leftovers():  # of a signal before, had it failed
                    os.remove(os.path.join(self.dir, left))
                a = self.make("a", mode=0o4755)
                p = self.faulty("stall", "-i", "upper", a, preexec_fn=no_core)
                self.wait_for(self.leftovers, p, "no temporary file appeared")
                p.send_signal(sig)
                p.communicate(timeout=60)
                self.assertEqual(p.returncode, -sig)
                self.assertEqual(self.read(a), self.TEXT)
                self.assertEqual(os.stat(a).st_mode & 0o7777, 0o4755)
                left = self.leftovers()
                if sig == signal.SIGKILL:
                    self.assertEqual(len(left), 1)
                    self.assertRegex(left[0], r"^\.morvel-[A-Za-z0-9]{6}$")
                    temporary = os.path.join(self.dir, left[0])
                    self.assertEqual(os.stat(temporary).st_mode & 0o7777, 0o600, "the temporary is not private")
                    os.remove(temporary)
                else:
                    self.assertEqual(left, [])

    def test_a_kill_while_the_content_is_flushed_leaves_a_private_temporary(self):
        # The flush to disk is the slow part: until it is done the temporary
        # has no owner, attribute or mode of the original's, so what SIGKILL
        # leaves is the caller's and 0600, never a set-user-ID copy.
        import signal
        a = self.make("a", mode=0o4755)
        if os.geteuid() == 0:
            os.chown(a, 65534, 65534)
            os.chmod(a, 0o4755)
        try:
            os.setxattr(a, "user.note", b"a note")
        except OSError:
            pass  # a file system without user attributes: the owner and mode still show it
        synced = os.path.join(self.dir, "synced")
        p = self.faulty("syncstall=" + synced, "-i", "upper", a)
        self.wait_for(lambda: os.path.exists(synced), p, "the temporary was never flushed")
        p.kill()
        p.communicate(timeout=60)
        left = self.leftovers()
        self.assertEqual(len(left), 1)
        temporary = os.path.join(self.dir, left[0])
        st = os.stat(temporary)
        self.assertEqual((oct(st.st_mode & 0o7777), st.st_uid, st.st_gid), (oct(0o600), os.geteuid(), os.getegid()))
        self.assertEqual(os.listxattr(temporary), [])
        self.assertEqual((self.read(a), self.read(temporary)), (self.TEXT, self.TEXT.upper()))

    def test_a_signal_ends_the_run_with_the_files_before_edited(self):
        import signal
        a, b, c = (self.make(n) for n in "abc")
        p = self.faulty("stall=%d" % len(self.TEXT), "-i", "upper", a, b, c)
        self.wait_for(lambda: self.read(a) == self.TEXT.upper() and self.leftovers(), p, "b was not reached")
        p.send_signal(signal.SIGTERM)
        p.communicate(timeout=60)
        self.assertEqual(p.returncode, -signal.SIGTERM)
        self.assertEqual([self.read(f) for f in (a, b, c)], [self.TEXT.upper(), self.TEXT, self.TEXT])
        self.assertEqual(self.leftovers(), [])

    def test_a_file_changed_while_it_is_edited_is_left_as_changed(self):
        # Another program (or another morvel -i) writes or replaces the file
        # while the tool converts it: the tool's copy would lose that change.
        go = os.path.join(self.dir, "go")

        def append(path):
            with open(path, "ab") as f:
                f.write(b"more\n")

        def replace(path):
            other = self.make("other", b"replaced\n")
            os.rename(other, path)

        for change in (append, replace):
            with self.subTest(change=change.__name__):
                a = self.make("a")
                p = self.faulty("wait=" + go, "-i", "upper", a)
                self.wait_for(self.leftovers, p, "no temporary file appeared")
                change(a)
                want = self.read(a)
                with open(go, "wb"):
                    pass
                out, err = p.communicate(timeout=60)
                os.remove(go)
                self.assertEqual((p.returncode, err), (1, b"morvel: " + os.fsencode(a) +
                                                      b": changed or replaced while it was being edited; "
                                                      b"left as it is now\n"))
                self.assertEqual(self.read(a), want)
                self.assertEqual(self.leftovers(), [])

    def test_a_failed_flush_of_the_directory_is_an_error(self):
        a = self.make("a")
        p = self.faulty("dirsync", "-i", "upper", a)
        out, err = p.communicate(timeout=60)
        self.assertEqual((p.returncode, err), (1, b"morvel: " + os.fsencode(a) + b": edited, but its directory "
                                                  b"could not be flushed to disk: Input/output error\n"))
        self.assertEqual(self.read(a), self.TEXT.upper())

    def test_a_path_longer_than_path_max(self):
        # Directories nested deeper than one path can name (4096 bytes on
        # Linux): the tool is given the whole path, relative to self.dir.
        part = "d" * 200
        depth = 4200 // len(part) + 1
        fd = os.open(self.dir, os.O_RDONLY)
        try:
            for _ in range(depth):
                os.mkdir(part, dir_fd=fd)
                fd, old = os.open(part, os.O_RDONLY, dir_fd=fd), fd
                os.close(old)
            os.symlink("target", "link", dir_fd=fd)
            for name in ("a", "target"):
                f = os.open(name, os.O_WRONLY | os.O_CREAT, 0o640, dir_fd=fd)
                os.write(f, self.TEXT)
                os.close(f)
            path = "/".join([part] * depth)
            self.assertGreater(len(path), 4096)
            for name in ("a", "link"):
                p = subprocess.run([os.path.abspath(MORVEL), "-i", "upper", path + "/" + name], capture_output=True,
                                   timeout=60, cwd=self.dir)
                self.assertEqual((p.returncode, p.stderr), (0, b""))
            for name in ("a", "target"):
                f = os.open(name, os.O_RDONLY, dir_fd=fd)
                self.assertEqual(os.read(f, 2 * len(self.TEXT)), self.TEXT.upper(), name)
                os.close(f)
            self.assertTrue(os.path.islink("/proc/self/fd/%d/link" % fd))
            self.assertEqual(sorted(os.listdir(fd)), ["a", "link", "target"])
        finally:
            os.close(fd)


class Attributes(unittest.TestCase):
    """--in-place keeps the ACL and the extended attributes, or refuses."""

    def setUp(self):
        InPlace.setUp(self)
        for tool in ("setfacl", "getfacl", "setfattr"):
            if subprocess.run(["sh", "-c", "command -v " + tool], capture_output=True).returncode != 0:
                self.skipTest("needs %s (Debian's acl and attr)" % tool)
        probe = InPlace.make(self, "probe", b"")
        for command in (["setfacl", "-m", "u:nobody:rw", probe], ["setfattr", "-n", "user.probe", "-v", "x", probe]):
            p = subprocess.run(command, capture_output=True)
            if p.returncode != 0:
                self.skipTest("the file system of %s lacks ACLs or user attributes: %s"
                              % (self.dir, p.stderr.decode(errors="replace").strip()))
        os.remove(probe)

    TEXT = InPlace.TEXT
    make, read, leftovers, faulty = InPlace.make, InPlace.read, InPlace.leftovers, InPlace.faulty
    copy_for_nobody, nobody_may_write_here = InPlace.copy_for_nobody, InPlace.nobody_may_write_here
    GROUP, as_nobody_in_group = InPlace.GROUP, InPlace.as_nobody_in_group

    def attributes(self, path):
        return {name: os.getxattr(path, name) for name in sorted(os.listxattr(path))}

    def test_the_acl_and_attributes_come_to_the_new_file(self):
        sub = os.path.join(self.dir, "sub")
        os.mkdir(sub)
        a, b, c = self.make("a", mode=0o640), self.make("b"), self.make("sub/c", mode=0o600)
        subprocess.run(["setfacl", "-m", "u:nobody:rw", a], check=True)
        subprocess.run(["setfattr", "-n", "user.note", "-v", "a note", a], check=True)
        subprocess.run(["setfattr", "-n", "user.empty", b], check=True)
        subprocess.run(["setfattr", "-n", "user.long", "-v", "0x" + "ab" * 4000, b], check=True)
        # The directory's default ACL would give a new file in it an ACL that c lacks.
        subprocess.run(["setfacl", "-d", "-m", "u:nobody:r", sub], check=True)
        files = (a, b, c)
        want = [(self.attributes(f), os.stat(f).st_mode, subprocess.run(["getfacl", "-cp", f], capture_output=True,
                                                                       check=True).stdout) for f in files]
        p = subprocess.run([MORVEL, "-i", "upper", *files], capture_output=True, timeout=60)
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        for f, kept in zip(files, want):
            with self.subTest(file=f):
                self.assertEqual(self.read(f), self.TEXT.upper())
                self.assertEqual((self.attributes(f), os.stat(f).st_mode, subprocess.run(
                    ["getfacl", "-cp", f], capture_output=True, check=True).stdout), kept)
        self.assertIn("user.note", self.attributes(a))
        self.assertIn("system.posix_acl_access", self.attributes(a))
        self.assertNotIn("system.posix_acl_access", self.attributes(c))

    def test_attributes_that_cannot_be_copied_refuse_the_edit(self):
        a, b = self.make("a"), self.make("b")
        subprocess.run(["setfattr", "-n", "user.note", "-v", "a note", a], check=True)
        p = self.faulty("noattr", "-i", "upper", a, b)
        out, err = p.communicate(timeout=60)
        self.assertEqual((p.returncode, err), (1, b"morvel: " + os.fsencode(a) + b": cannot copy its extended "
                                                  b"attribute 'user.note': Operation not supported; left as it was\n"))
        self.assertEqual((self.read(a), self.read(b)), (self.TEXT, self.TEXT.upper()))
        self.assertEqual(self.attributes(a), {"user.note": b"a note"})
        self.assertEqual(self.leftovers(), [])


    def test_an_acl_whose_group_cannot_be_kept_refuses_the_edit(self):
        # The ACL's group entry and mask are meant for the original's group:
        # on a new file of nobody's group they would grant that group the
        # other group's rights, or, narrowed, take a named user's away.
        tool = self.nobody_may_write_here()
        a, b = self.make("a", mode=0o640), self.make("b", mode=0o640)
        subprocess.run(["setfacl", "-m", "u:daemon:rw", a], check=True)
        os.chown(a, 65534, 0)
        os.chown(b, 65534, 65534)
        acl = subprocess.run(["getfacl", "-cp", a], capture_output=True, check=True).stdout
        p = subprocess.run([tool, "-i", "upper", a, b], capture_output=True, timeout=60,
                           preexec_fn=lambda: (os.setgroups([]), os.setgid(65534), os.setuid(65534)))
        self.assertEqual((p.returncode, p.stderr), (1, b"morvel: " + os.fsencode(a) + b": cannot give the new file "
                                                       b"the group that its ACL names; left as it was\n"))
        self.assertEqual((self.read(a), self.read(b)), (self.TEXT, self.TEXT.upper()))
        self.assertEqual(subprocess.run(["getfacl", "-cp", a], capture_output=True, check=True).stdout, acl)
        self.assertEqual((os.stat(a).st_uid, os.stat(a).st_gid), (65534, 0))
        self.assertEqual(self.leftovers(), [])

    def test_an_acl_whose_group_the_user_may_give_is_kept(self):
        # root's file in a group of nobody's: the owner becomes nobody, but
        # the group, and so the ACL meant for it, are kept.
        tool = self.nobody_may_write_here()
        a = self.make("a", mode=0o664)
        os.chown(a, 0, self.GROUP)
        subprocess.run(["setfacl", "-m", "u:daemon:rw", a], check=True)
        acl = subprocess.run(["getfacl", "-cpn", a], capture_output=True, check=True).stdout
        p = subprocess.run([tool, "-i", "upper", a], capture_output=True, timeout=60,
                           preexec_fn=self.as_nobody_in_group)
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        self.assertEqual(self.read(a), self.TEXT.upper())
        self.assertEqual(subprocess.run(["getfacl", "-cpn", a], capture_output=True, check=True).stdout, acl)
        st = os.stat(a)
        self.assertEqual((st.st_uid, st.st_gid, oct(st.st_mode & 0o7777)), (65534, self.GROUP, oct(0o664)))

    def check_no_acl_in_a_directory_with_a_default_one(self, directory, tool_args):
        # The new file gets the default ACL, which the original lacks; the
        # removal may find an attribute gone already (on XFS, its own
        # trusted.SGI_ACL_FILE goes with system.posix_acl_access).
        sub = os.path.join(directory, "sub")
        os.mkdir(sub)
        subprocess.run(["setfacl", "-d", "-m", "u:nobody:rwx", sub], check=True)
        a, b = os.path.join(sub, "a"), os.path.join(sub, "b")
        for f in (a, b):
            with open(f, "wb") as out:
                out.write(self.TEXT)
        subprocess.run(["setfacl", "-b", a], check=True)
        subprocess.run(["setfacl", "-m", "u:daemon:r", b], check=True)
        want = [(self.attributes(f), subprocess.run(["getfacl", "-cp", f], capture_output=True,
                                                    check=True).stdout) for f in (a, b)]
        p = tool_args(a, b)
        out, err = p.communicate(timeout=60)
        self.assertEqual((p.returncode, err), (0, b""))
        for f, kept in zip((a, b), want):
            self.assertEqual(self.read(f), self.TEXT.upper())
            self.assertEqual((self.attributes(f), subprocess.run(["getfacl", "-cp", f], capture_output=True,
                                                                 check=True).stdout), kept)
        self.assertEqual(self.leftovers(sub), [])

    def test_an_attribute_already_gone_when_removed_is_removed(self):
        self.check_no_acl_in_a_directory_with_a_default_one(
            self.dir, lambda *files: self.faulty("attrgone", "-i", "upper", *files))

    def test_acls_on_xfs(self):
        if os.geteuid() != 0 or subprocess.run(["sh", "-c", "command -v mkfs.xfs"],
                                               capture_output=True).returncode != 0:
            self.skipTest("needs root and mkfs.xfs (Debian's xfsprogs)")
        image, mount = os.path.join(self.dir, "xfs.img"), os.path.join(self.dir, "xfs")
        os.mkdir(mount)
        with open(image, "wb") as f:
            f.truncate(300 << 20)  # XFS's least; sparse
        if subprocess.run(["mkfs.xfs", "-q", image], capture_output=True).returncode != 0 or subprocess.run(
                ["mount", "-o", "loop", image, mount], capture_output=True).returncode != 0:
            self.skipTest("cannot make and loop-mount an XFS image")
        self.addCleanup(subprocess.run, ["sh", "-c", 'umount "$1" || umount -l "$1"', "sh", mount])
        self.check_no_acl_in_a_directory_with_a_default_one(
            mount, lambda *files: subprocess.Popen([MORVEL, "-i", "upper", *files], stdout=subprocess.PIPE,
                                                   stderr=subprocess.PIPE))

class Streaming(unittest.TestCase):
    """Standard input streams through a block at a time."""

    SIZE = 64 << 20  # well above what a host holding its input could keep in 32 MiB

    def stream(self, args, unit, copies):
        """Run the host on unit * copies piped in, keeping the output's hash;
        return the status, the hash and the peak resident memory in KiB, read
        just before the input ends."""
        p = subprocess.Popen([MORVEL, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        peak = []

        def write():
            chunk = unit * max(1, (1 << 20) // len(unit))
            left = copies * len(unit)
            try:
                while left > 0:
                    n = min(left, len(chunk))
                    p.stdin.write(chunk[:n])
                    left -= n
                p.stdin.flush()
                with open("/proc/%d/status" % p.pid) as status:
                    peak.extend(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
            finally:
                p.stdin.close()

        writer = threading.Thread(target=write)
        writer.start()
        digest = hashlib.sha256()
        while True:
            block = p.stdout.read(1 << 20)
            if not block:
                break
            digest.update(block)
        writer.join()
        p.wait(timeout=120)
        p.stdout.close()
        self.assertEqual(p.stderr.read(), b"")
        p.stderr.close()
        return p.returncode, digest.hexdigest(), peak[0] if peak else None

    def test_one_long_word_in_bounded_memory(self):
        # One word, without a separator, a terminator or a newline: one text
        # and one line, cut at every block by every style.
        if sys.platform != "linux" or RUNNER or os.environ.get("LD_PRELOAD"):
            self.skipTest("needs Linux, without an emulator or a preloaded runtime")
        unit = b"wORD-\xc3\xa9,3x"
        self.assertEqual(len(unit) % 2, 0)
        copies = self.SIZE // len(unit)
        for name in STYLES:
            two = REFERENCE[name](unit + unit)
            want = hashlib.sha256(two[: len(unit)])
            rest = two[len(unit) :] * max(1, (1 << 20) // len(unit))
            left = copies - 1
            while left > 0:
                n = min(left, len(rest) // len(unit))
                want.update(rest[: n * len(unit)])
                left -= n
            for args in ([name], ["--lines", name]):
                with self.subTest(args=args):
                    status, digest, peak = self.stream(args, unit, copies)
                    self.assertEqual(status, 0)
                    self.assertEqual(digest, want.hexdigest(), "output differs from the conversion")
                    self.assertIsNotNone(peak)
                    self.assertLessEqual(peak, 32 << 10, "peak resident memory in KiB")

    def test_each_line_comes_out_before_the_next_is_read(self):
        for name, first, second in (("upper", b"first\n", b"second\n"),
                                    ("title", b"of it\n", b"an end"),
                                    ("alternating", b"abc\x00ab\n", b"ab\n")):
            with self.subTest(style=name):
                p = subprocess.Popen(RUNNER + [MORVEL, "--lines", name], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                try:
                    p.stdin.write(first)
                    p.stdin.flush()
                    want = whole_texts(None, name, first, lines=True)
                    got = b""
                    while len(got) < len(want):
                        # A guard against a host that waits for more input, not a timing.
                        ready, _, _ = select.select([p.stdout], [], [], 20)
                        self.assertTrue(ready, "the first line did not come out while the second was held back")
                        block = os.read(p.stdout.fileno(), 4096)
                        self.assertTrue(block, "the host ended early")
                        got += block
                    self.assertEqual(got, want)
                    p.stdin.write(second)
                    p.stdin.close()
                    self.assertEqual(p.stdout.read(), whole_texts(None, name, second, lines=True))
                    self.assertEqual(p.wait(timeout=60), 0)
                finally:
                    p.kill()
                    p.wait()
                    p.stdout.close()
                    p.stderr.close()


class Options(unittest.TestCase):
    def test_help_lists_the_options_and_the_seven_styles(self):
        for option in ("--help", "-h", "--he"):
            p = run(option)
            self.assertEqual((p.returncode, p.stderr), (0, b""), option)
            self.assertTrue(p.stdout.startswith(b"Usage: morvel [OPTION]... STYLE [FILE]...\n"))
            for name in (b"--in-place", b"--lines", b"--text", b"--help", b"--version"):
                self.assertIn(name, p.stdout)
        styles = p.stdout.split(b"Styles:\n", 1)[-1].split(b"\n\n", 1)[0]
        listed = [line.split()[0] for line in styles.splitlines() if line.strip()]
        self.assertEqual(listed, [s.encode() for s in STYLES])

    def test_version(self):
        for option in ("--version", "-V"):
            p = run(option)
            self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"morvel 1.0.0\n", b""), option)

    def test_help_and_version_report_a_write_error(self):
        if not os.path.exists("/dev/full") or RUNNER:
            self.skipTest("needs /dev/full")
        for option in ("--help", "--version"):
            with self.subTest(option=option), open("/dev/full", "wb") as full:
                p = subprocess.run([MORVEL, option], stdout=full, stderr=subprocess.PIPE, timeout=60)
                self.assertEqual(p.returncode, 1)
                self.assertTrue(p.stderr.startswith(b"morvel: cannot write standard output: "), p.stderr)

    def test_usage_errors_exit_with_2_and_a_message(self):
        for args, word in (
            (["--loud", "lower"], b"--loud"),
            (["--a\nb", "lower"], b"'--a'$'\\n''b'"),
            (["-x", "lower"], b"'x'"),
            (["--l=3", "lower"], b"--lines"),
            (["lower", "-t"], b"'t'"),
            (["lower", "--text"], b"--text"),
            ([], b"STYLE"),
            (["-t", "x"], b"STYLE"),
            (["title", "-t", "x", "file"], b"file"),
            (["-i", "title"], b"--in-place"),
            (["-i", "title", "-"], b"--in-place"),
            (["-i", "title", "-t", "x"], b"--in-place"),
            # Names of the tool's own descriptors, standard input among them.
            (["-i", "title", "/dev/stdin"], b"/dev/stdin"),
            (["-i", "title", "//dev/fd/0"], b"//dev/fd/0"),
            (["-i", "title", "/proc/self/fd/1"], b"/proc/self/fd/1"),
        ):
            with self.subTest(args=args):
                p = run(*args, stdin=b"x")
                self.assertEqual(p.returncode, 2)
                self.assertEqual(p.stdout, b"")
                lines = p.stderr.splitlines()
                self.assertEqual(len(lines), 2, p.stderr)
                self.assertTrue(lines[0].startswith(b"morvel: "), p.stderr)
                self.assertIn(word, lines[0])
                self.assertEqual(lines[1], b"Try 'morvel --help' for more information.")


    def test_an_unknown_style_lists_the_seven_and_the_nearest(self):
        seven = ("morvel: the styles are %s and %s" % (", ".join(STYLES[:-1]), STYLES[-1])).encode()
        for name, meant in (("cap", "capitalized"), ("Title", "title"), ("UPPER", "upper"), ("titel", "title"),
                            ("uper", "upper"), ("lowercase", "lower"), ("sentense", "sentence"),
                            ("shout", None), ("x", None), ("-", None), ("", None)):
            with self.subTest(name=name):
                p = run(name, "-t", "x")
                first = b"morvel: unknown style '%s'" % name.encode()
                if meant:
                    first += b"; did you mean '%s'?" % meant.encode()
                self.assertEqual((p.returncode, p.stdout), (2, b""))
                self.assertEqual(p.stderr.splitlines(), [first, seven, b"Try 'morvel --help' for more information."])


COMPLETIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "completions")


def help_styles():
    out = run("--help").stdout.decode()
    return [line.split()[0] for line in out.split("Styles:\n", 1)[1].split("\n\n", 1)[0].splitlines()]


class Completions(unittest.TestCase):
    """The shell completions of tools/completions: the styles they offer are
    the tool's, and each completes options, then a style, then files."""

    # (the words before the one completed, that word, what is offered; None: files)
    CASES = (
        ([], "", "STYLES"),
        ([], "t", ["title"]),
        ([], "--l", ["--lines"]),
        (["-t"], "", []),
        (["--text"], "", []),
        (["-lt"], "", []),
        (["-t", "a b"], "", "STYLES"),
        (["-tx"], "", "STYLES"),
        (["-lt", "x"], "c", ["capitalized"]),
        (["--", "--lines"], "", None),
        (["title"], "", None),
        (["-l", "title", "f1"], "f", None),
    )

    def setUp(self):
        self.styles = help_styles()
        self.assertEqual(self.styles, STYLES)

    def files(self):
        held = tempfile.TemporaryDirectory()
        self.addCleanup(held.cleanup)
        d = held.name
        for name in ("f1", "f2"):
            open(os.path.join(d, name), "w").close()
        return d

    def test_bash(self):
        if not shutil.which("bash"):
            self.skipTest("no bash")
        d = self.files()
        script = ['source "$1"', "complete -p morvel",
                  'c() { COMP_WORDS=(morvel "$@"); COMP_CWORD=$#; COMPREPLY=(); _morvel;'
                  ' printf "%s " "${COMPREPLY[@]}"; echo; }']
        for before, word, _ in self.CASES:
            script.append("c " + " ".join(shlex.quote(w) for w in before + [word]))
        p = subprocess.run(["bash", "--norc", "-c", "\n".join(script), "bash", os.path.join(COMPLETIONS, "morvel.bash")],
                           capture_output=True, timeout=60, cwd=d, text=True)
        self.assertEqual(p.returncode, 0, p.stderr)
        lines = p.stdout.splitlines()
        self.assertEqual(lines[0], "complete -F _morvel morvel")
        self.assertEqual(len(lines), 1 + len(self.CASES), p.stdout)
        for (before, word, want), got in zip(self.CASES, lines[1:]):
            with self.subTest(words=before + [word]):
                self.expect(got.split(), word, want)

    def test_fish(self):
        if not shutil.which("fish"):
            self.skipTest("no fish")
        d = self.files()
        script = ['source "$argv[1]"']
        for before, word, _ in self.CASES:
            line = " ".join(["morvel"] + [shlex.quote(w) for w in before] + [word])
            script.append("complete -C %s; echo ---" % shlex.quote(line))
        p = subprocess.run(["fish", "--no-config", "-c", "\n".join(script), os.path.join(COMPLETIONS, "morvel.fish")],
                           capture_output=True, timeout=60, cwd=d, text=True)
        self.assertEqual(p.returncode, 0, p.stderr)
        answers = p.stdout.split("---\n")
        self.assertEqual(len(answers), 1 + len(self.CASES), p.stdout)
        for (before, word, want), got in zip(self.CASES, answers):
            with self.subTest(words=before + [word]):
                offered = [line.split("\t")[0] for line in got.splitlines()]
                self.expect(offered, word, want)

    def expect(self, offered, word, want):
        if want is None:
            self.assertEqual(sorted(offered), [n for n in ("f1", "f2") if n.startswith(word)])
        elif want == "STYLES":
            self.assertEqual(sorted(offered), sorted(self.styles))
        else:
            self.assertEqual(offered, want)

    def test_zsh(self):
        # zsh completes only inside an interactive line editor; its file is
        # checked for syntax and for the styles it lists.
        path = os.path.join(COMPLETIONS, "_morvel")
        with open(path) as f:
            text = f.read()
        listed = re.findall(r"^  '(\w+):", text.split("styles=(", 1)[1].split("\n)", 1)[0], re.M)
        self.assertEqual(listed, self.styles)
        self.assertTrue(text.startswith("#compdef morvel\n"))
        if shutil.which("zsh"):
            p = subprocess.run(["zsh", "-n", path], capture_output=True, timeout=60)
            self.assertEqual(p.returncode, 0, p.stderr)

    def test_the_styles_are_the_tools_in_every_shell(self):
        with open(os.path.join(COMPLETIONS, "morvel.bash")) as f:
            bash = re.search(r'styles="([^"]*)"', f.read()).group(1).split()
        with open(os.path.join(COMPLETIONS, "morvel.fish")) as f:
            fish = re.findall(r"__morvel_needs_style -f -a (\w+) ", f.read())
        self.assertEqual((bash, fish), (self.styles, self.styles))


def main():
    global MORVEL, TINY_BLOCK, LIBRARY, RUNNER, WRITE_FAULT
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--morvel", required=True)
    parser.add_argument("--tiny-block")
    parser.add_argument("--library")
    parser.add_argument("--runner", default="")
    parser.add_argument("--write-fault")
    known, rest = parser.parse_known_args()
    WRITE_FAULT = known.write_fault
    MORVEL, TINY_BLOCK, LIBRARY, RUNNER = known.morvel, known.tiny_block, known.library, shlex.split(known.runner)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
