#!/usr/bin/env python3
"""The morvel command-line host, run as a subprocess.

    cli_test.py --morvel PATH [--library PATH] [--runner "PROGRAM ARGS"] [unittest options]

--library names the built library; when it loads here, results are also
compared with one call of the export through ctypes. --runner is put before
the program, for an emulator such as qemu or wine.
"""

import argparse
import ctypes
import os
import shlex
import subprocess
import sys
import unittest

from reference import REFERENCE  # the plain styles, beside this file

MORVEL = None
LIBRARY = None
RUNNER = []

STYLES = ["lower", "upper", "inverse", "alternating", "sentence", "capitalized", "title"]


def run(*args, stdin=b""):
    return subprocess.run(RUNNER + [MORVEL, *args], input=stdin, capture_output=True, timeout=120)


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
        if sys.platform != "linux" or RUNNER or os.environ.get("LD_PRELOAD"):
            self.skipTest("needs Linux, without an emulator or a preloaded runtime")
        import resource

        def limit_memory():
            resource.setrlimit(resource.RLIMIT_AS, (64 << 20, 64 << 20))

        p = subprocess.run([MORVEL, "lower"], input=b"x" * (96 << 20), capture_output=True,
                           preexec_fn=limit_memory, timeout=120)
        self.assertEqual(p.returncode, 1, p.stderr[-300:])
        self.assertEqual(p.stdout, b"")
        self.assertIn(b"morvel: out of memory", p.stderr)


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
        self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"1.0.0\n", b""))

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
                first = p.stderr.splitlines()[0] if p.stderr else b""
                self.assertTrue(first.startswith(b"morvel: "), p.stderr)
                self.assertIn(word, first)


def main():
    global MORVEL, LIBRARY, RUNNER
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--morvel", required=True)
    parser.add_argument("--library")
    parser.add_argument("--runner", default="")
    known, rest = parser.parse_known_args()
    MORVEL, LIBRARY, RUNNER = known.morvel, known.library, shlex.split(known.runner)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
