#!/usr/bin/env python3
"""The morvel command-line host, run as a subprocess.

    cli_test.py --morvel PATH [--tiny-block PATH] [--library PATH] [--runner "PROGRAM ARGS"]
                [unittest options]

--tiny-block names a build of the host with a block of a few bytes, which
must convert exactly as the host does. --library names the built library;
when it loads here, results are also compared with one call of the export
through ctypes. --runner is put before the program, for an emulator such as
qemu or wine.
"""

import argparse
import ctypes
import hashlib
import os
import random
import select
import shlex
import subprocess
import sys
import tempfile
import threading
import unittest

from reference import REFERENCE  # the plain styles, beside this file

MORVEL = None
TINY_BLOCK = None
LIBRARY = None
RUNNER = []

STYLES = ["lower", "upper", "inverse", "alternating", "sentence", "capitalized", "title"]


def run(*args, stdin=b"", program=None):
    return subprocess.run(RUNNER + [program or MORVEL, *args], input=stdin, capture_output=True, timeout=120)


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
        p = run("title", "a WALK in the park", "x\r\nand y", "", "-dash of", "caf\u00e9 and more")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(p.stdout, b"A Walk in the Park\nX\r\nand Y\n\n-dash of\nCaf\xc3\xa9 and More\n")
        self.assertEqual(p.stderr, b"")

    def test_every_style_by_name(self):
        text = "hELLO, wORLD! the END of it.\tx\ry e.g. caf\u00e9"
        for name in STYLES:
            with self.subTest(style=name):
                p = run(name, text)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(p.stdout, REFERENCE[name](text.encode()) + b"\n")

    def test_double_dash_ends_the_options(self):
        p = run("--", "upper", "-x", "--lines")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(p.stdout, b"-X\n--LINES\n")

    def test_options_may_follow_the_style_up_to_the_first_text(self):
        for args, stdin, want in (
            (["upper", "--lines"], b"ab\ncd", b"AB\nCD"),
            (["upper", "--", "-x"], b"", b"-X\n"),
            (["upper", "x", "--lines", "-y"], b"", b"X\n--LINES\n-Y\n"),
        ):
            with self.subTest(args=args):
                p = run(*args, stdin=stdin)
                self.assertEqual((p.returncode, p.stdout), (0, want), p.stderr)
        p = run("upper", "-x")
        self.assertEqual(p.returncode, 2)
        self.assertIn(b"-x", p.stderr)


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
        for args in (["lower", "x"], ["lower"]):
            with open("/dev/full", "wb") as full:
                p = subprocess.run([MORVEL, *args], input=b"x", stdout=full, stderr=subprocess.PIPE, timeout=60)
            self.assertEqual(p.returncode, 1, args)
            self.assertIn(b"morvel:", p.stderr)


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
        # With --lines, title converts many lines a call and raises each
        # line's first word after it; every line start meets a cut here.
        lib = load_library()
        for shift in range(14):
            self.check(b"\0" * shift + LINE_FIXTURE, lib)
            self.check(b"Xy" * shift + LINE_FIXTURE, lib)
        self.check(title_lines(random.Random(11), 5000), lib)


class TitleLines(unittest.TestCase):
    """--lines title with the host's own block, read from a file so that
    each read fills a block: many lines go to one call, and the result must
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
    def test_help_lists_the_seven_styles(self):
        p = run("--help")
        self.assertEqual(p.returncode, 0)
        self.assertEqual(p.stderr, b"")
        styles = p.stdout.split(b"styles:\n", 1)[-1]
        listed = [line.split()[0] for line in styles.splitlines() if line.strip()]
        self.assertEqual(listed, [s.encode() for s in STYLES])

    def test_version(self):
        p = run("--version")
        self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"morvel 1.0.0\n", b""))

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
            (["shout", "x"], b"shout"),
            (["shout"], b"shout"),
            (["--loud", "lower", "x"], b"--loud"),
            ([], b"STYLE"),
            (["--lines", "title", "extra"], b"--lines"),
            (["-"], b"-"),
        ):
            with self.subTest(args=args):
                p = run(*args, stdin=b"x")
                self.assertEqual(p.returncode, 2)
                self.assertEqual(p.stdout, b"")
                lines = p.stderr.splitlines()
                self.assertEqual(len(lines), 2, p.stderr)
                self.assertTrue(lines[0].startswith(b"morvel: "), p.stderr)
                self.assertIn(word, lines[0])
                self.assertEqual(lines[1], b"Try 'morvel --help'.")


def main():
    global MORVEL, TINY_BLOCK, LIBRARY, RUNNER
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--morvel", required=True)
    parser.add_argument("--tiny-block")
    parser.add_argument("--library")
    parser.add_argument("--runner", default="")
    known, rest = parser.parse_known_args()
    MORVEL, TINY_BLOCK, LIBRARY, RUNNER = known.morvel, known.tiny_block, known.library, shlex.split(known.runner)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
