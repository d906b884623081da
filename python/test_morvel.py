"""Tests of the morvel Python module: python3 -m unittest test_morvel.

The library is the one MORVEL_LIBRARY names (CTest sets it to the library just
built) or, without it, the first the module's own search finds.
"""

import ast
import ctypes
import glob
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import unittest
from unittest import mock

import morvel

# The plain statements of the styles shared with the host's tests.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests"))
from reference import REFERENCE as REFERENCES  # noqa: E402

STYLES = ("lower", "upper", "inverse", "alternating", "sentence", "capitalized", "title")

# (style, input, result), as str; every row is also checked as UTF-8 bytes.
SAMPLES = [
    ("lower", "Hello, World!", "hello, world!"),
    ("lower", "Mixed CASE 123", "mixed case 123"),
    ("lower", "ABCD", "abcd"),
    ("lower", "@Z_az{", "@z_az{"),
    ("lower", "café ÉTÉ", "café ÉtÉ"),
    ("upper", "Hello, World!", "HELLO, WORLD!"),
    ("upper", "Mixed CASE 123", "MIXED CASE 123"),
    ("upper", "ABCD", "ABCD"),
    ("upper", "@Z_az{", "@Z_AZ{"),
    ("upper", "café ÉTÉ", "CAFé ÉTÉ"),
    ("inverse", "Hello, World!", "hELLO, wORLD!"),
    ("inverse", "Mixed CASE 123", "mIXED case 123"),
    ("inverse", "ABCD", "abcd"),
    ("inverse", "@Z_az{", "@z_AZ{"),
    ("alternating", "Hello, World!", "hElLo, WoRlD!"),
    ("alternating", "Mixed CASE 123", "mIxEd cAsE 123"),
    ("alternating", "ABCD", "aBcD"),
    ("alternating", "@Z_az{", "@Z_Az{"),
    ("alternating", "ab cd", "aB Cd"),
    # Both bytes of each "é" and "É" count as positions.
    ("alternating", "café ÉTÉ", "cAfé ÉtÉ"),
    ("sentence", "hello world. this is it", "Hello world. This is it"),
    ("sentence", "HELLO WORLD", "Hello world"),
    ("sentence", "WHAT?yes!no", "What?Yes!No"),
    ("sentence", "3 apples. 2 pears", "3 Apples. 2 Pears"),
    ("sentence", "hello. 3rd place", "Hello. 3Rd place"),
    ("sentence", "version 2.0 is out", "Version 2.0 Is out"),
    ("sentence", "e.g. this", "E.G. This"),
    ("sentence", "hello...world", "Hello...World"),
    ("sentence", "(quoted.) next", "(Quoted.) Next"),
    ("sentence", "one, two; three: four", "One, two; three: four"),
    ("sentence", "  leading", "  Leading"),
    ("sentence", "wait! été is here", "Wait! éTé is here"),
    ("sentence", "end? {x}", "End? {X}"),
    ("sentence", "...", "..."),
    ("capitalized", "a WALK in the park", "A Walk In The Park"),
    ("capitalized", "hELLO\tWORLD\r\nfoo", "Hello\tWorld\r\nFoo"),
    ("capitalized", "x\ry", "X\rY"),
    ("capitalized", "a\vb c", "A\vb C"),
    ("capitalized", "'hello' there", "'hello' There"),
    ("capitalized", "(note) this", "(note) This"),
    ("capitalized", "well-known fact", "Well-known Fact"),
    ("capitalized", "don't stop", "Don't Stop"),
    ("capitalized", "123abc def", "123abc Def"),
    ("capitalized", "  two  spaces ", "  Two  Spaces "),
    ("capitalized", " \t\r\n", " \t\r\n"),
    ("title", "a WALK in the park", "A Walk in the Park"),
    ("title", "the view from the top", "The View From the Top"),
    ("title", "THE END OF THE ROAD", "The End of the Road"),
    ("title", "what it is", "What it is"),
    ("title", "hello. the end", "Hello. the End"),
    ("title", "to go, or not to go", "To Go, or Not to Go"),
    ("title", "bread and, butter", "Bread And, Butter"),
    ("title", "bread and\r\nbutter", "Bread And\r\nButter"),
    ("title", "x\r\nand y", "X\r\nand Y"),
    ("title", "the\trise\nof the tide", "The\tRise\nof the Tide"),
    ("title", "the\vend", "The\vend"),
    ("title", "  of cats and dogs", "  Of Cats and Dogs"),
    ("title", "into the valley", "Into the Valley"),
    ("title", "x ifs its ups ands", "X Ifs Its Ups Ands"),
    ("title", "hello-world", "Hello-world"),
    ("title", "xRay", "Xray"),
    ("title", "(the) end", "(the) End"),
    ("title", "été and more", "été and More"),
    ("title", "of", "Of"),
    (
        "title",
        "x a an the and but or nor for yet so in on at to by of up as is if it",
        "X a an the and but or nor for yet so in on at to by of up as is if it",
    ),
]


def convert(style, text):
    return getattr(morvel, style)(text)


class SampleTest(unittest.TestCase):
    def test_samples_as_str(self):
        for style, text, want in SAMPLES:
            with self.subTest(style=style, text=text):
                got = convert(style, text)
                self.assertIs(type(got), str)
                self.assertEqual(got, want)

    def test_samples_as_bytes(self):
        for style, text, want in SAMPLES:
            with self.subTest(style=style, text=text):
                got = convert(style, text.encode("utf-8"))
                self.assertIs(type(got), bytes)
                self.assertEqual(got, want.encode("utf-8"))

    def test_plain_references_agree_with_the_samples(self):
        # The references below are an oracle only if they agree with the table.
        for style, text, want in SAMPLES:
            with self.subTest(style=style, text=text):
                self.assertEqual(REFERENCES[style](text.encode("utf-8")), want.encode("utf-8"))

    def test_generated_texts_against_plain_references(self):
        rng = random.Random(1)
        # Letters, every separator and terminator, the bytes next to the
        # letter ranges, minor words, and bytes from 0x80 up.
        alphabet = [bytes([b]) for b in b"aZzA@[`{.!?\t\n\r\v\f -,'09"] + [
            b"\x80", b"\xc3\xa9", b"\xff", b"of", b"AN", b"the", b"It"]
        for n in range(300):
            data = b"".join(rng.choice(alphabet) for _ in range(rng.randrange(0, 40)))
            for style in STYLES:
                with self.subTest(style=style, data=data):
                    self.assertEqual(convert(style, data), REFERENCES[style](data))

    def test_every_byte_but_nul(self):
        data = bytes(range(1, 256))
        for style in STYLES:
            with self.subTest(style=style):
                self.assertEqual(convert(style, data), REFERENCES[style](data))

    def test_version(self):
        self.assertEqual(morvel.version(), "1.0.0")
        self.assertIs(type(morvel.version()), str)


class TypesTest(unittest.TestCase):
    def test_empty_text(self):
        for style in STYLES:
            with self.subTest(style=style):
                self.assertEqual(convert(style, ""), "")
                self.assertEqual(convert(style, b""), b"")

    def test_binary_inputs_give_bytes(self):
        inputs = [
            b"a WALK",
            bytearray(b"a WALK"),
            memoryview(b"a WALK"),
            memoryview(b"xa WALKx")[1:-1],
        ]
        for data in inputs:
            with self.subTest(data=data):
                got = morvel.capitalized(data)
                self.assertIs(type(got), bytes)
                self.assertEqual(got, b"A Walk")

    def test_non_contiguous_memoryview(self):
        self.assertEqual(morvel.upper(memoryview(b"a.b.c.")[::2]), b"ABC")

    def test_subclasses(self):
        class Text(str):
            pass

        class Data(bytes):
            pass

        self.assertEqual(morvel.upper(Text("ab")), "AB")
        self.assertIs(type(morvel.upper(Text("ab"))), str)
        self.assertEqual(morvel.upper(Data(b"ab")), b"AB")

    def test_input_is_not_changed(self):
        data = bytearray(b"Hello, World!")
        text = "Hello, World!"
        for style in STYLES:
            convert(style, data)
            convert(style, text)
        self.assertEqual(data, bytearray(b"Hello, World!"))
        self.assertEqual(text, "Hello, World!")

    def test_wrong_types(self):
        for bad in (None, 1, 1.5, ["a"], ("a",), object(), ctypes.c_char_p(b"a")):
            for style in STYLES:
                with self.subTest(style=style, bad=bad):
                    with self.assertRaises(TypeError):
                        convert(style, bad)

    def test_nul_raises_value_error(self):
        for text in ("\0", "a\0", "\0a", "ab\0cd", b"\0", b"ab\0cd", bytearray(b"a\0")):
            for style in STYLES:
                with self.subTest(style=style, text=text):
                    with self.assertRaises(ValueError):
                        convert(style, text)

    def test_unicode_round_trip(self):
        text = "Grüße, ΣΊΣΥΦΟΣ und 日本語 😀 ÉTÉ straße"
        self.assertEqual(morvel.upper(text), "GRüßE, ΣΊΣΥΦΟΣ UND 日本語 😀 ÉTÉ STRAßE")
        self.assertEqual(morvel.lower(text), "grüße, ΣΊΣΥΦΟΣ und 日本語 😀 ÉtÉ straße")
        for style in STYLES:
            with self.subTest(style=style):
                got = convert(style, text)
                # Only ASCII letters change, so the non-ASCII characters stay.
                self.assertEqual([c for c in got if ord(c) > 127],
                                 [c for c in text if ord(c) > 127])
                self.assertEqual(got.encode("utf-8"), convert(style, text.encode("utf-8")))

    def test_surrogate_escapes_convert_like_their_bytes(self):
        data = b"ab\xff\xfecd \x80xy"
        text = data.decode("utf-8", "surrogateescape")
        for style in STYLES:
            with self.subTest(style=style):
                got = convert(style, text)
                self.assertEqual(got.encode("utf-8", "surrogateescape"), convert(style, data))

    def test_other_lone_surrogates_raise(self):
        with self.assertRaises(UnicodeEncodeError):
            morvel.upper("a\ud800b")

    def test_null_result_raises_memory_error(self):
        # The library gives a null result only when memory runs out; an export
        # that returns null stands in for it.
        for null in (None, 0):
            with self.assertRaises(MemoryError):
                morvel._convert(lambda data, null=null: null, "text")


class BoundaryTest(unittest.TestCase):
    def test_every_export_is_declared(self):
        for style in STYLES:
            with self.subTest(style=style):
                export = getattr(morvel._lib, "morvel_" + style)
                self.assertEqual(export.argtypes, [ctypes.c_char_p])
                # An address, not c_char_p, so that the block can be freed.
                self.assertIs(export.restype, ctypes.c_void_p)
        self.assertEqual(morvel._lib.morvel_free.argtypes, [ctypes.c_void_p])
        self.assertIsNone(morvel._lib.morvel_free.restype)
        self.assertEqual(morvel._lib.morvel_version.argtypes, [])
        self.assertIs(morvel._lib.morvel_version.restype, ctypes.c_void_p)

    def test_every_result_is_freed(self):
        real = morvel._lib

        class Recording:
            def __init__(self):
                self.freed = []

            def morvel_free(self, block):
                self.freed.append(block)
                real.morvel_free(block)

        recording = Recording()
        with mock.patch.object(morvel, "_lib", recording):
            for style in STYLES:
                convert(style, "Hello")
                convert(style, b"")
        self.assertEqual(len(recording.freed), 2 * len(STYLES))
        self.assertTrue(all(isinstance(b, int) and b for b in recording.freed))

    def test_result_is_freed_when_copying_fails(self):
        freed = []
        real = morvel._lib

        class Recording:
            def morvel_free(self, block):
                freed.append(block)
                real.morvel_free(block)

        with mock.patch.object(morvel, "_lib", Recording()), \
                mock.patch.object(morvel.ctypes, "string_at", side_effect=RuntimeError):
            with self.assertRaises(RuntimeError):
                morvel.title("a walk")
        self.assertEqual(len(freed), 1)

    def test_threads(self):
        texts = [("%d a WALK in the park. WHAT?yes " % i) * (i % 7 + 1) for i in range(50)]
        want = {(s, t): REFERENCES[s](t.encode()).decode() for s in STYLES for t in texts}
        failures = []

        def work(number):
            rng = random.Random(number)
            for _ in range(300):
                style, text = rng.choice(STYLES), rng.choice(texts)
                if convert(style, text) != want[(style, text)]:
                    failures.append((style, text))

        threads = [threading.Thread(target=work, args=(n,)) for n in range(8)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(failures, [])


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


@unittest.skipUnless(os.path.exists("/proc/self/statm"), "needs /proc/self/statm")
class MemoryTest(unittest.TestCase):
    # Hundreds of calls on a megabyte text: a result that is not freed would
    # add a megabyte of resident memory per call.
    CALLS = 400
    LIMIT = 64 << 20

    def check_flat(self, text):
        for style in STYLES:  # warm up the allocators
            convert(style, text)
        before = resident_bytes()
        for n in range(self.CALLS):
            result = convert(STYLES[n % len(STYLES)], text)
            self.assertEqual(len(result), len(text))
            del result
        grown = resident_bytes() - before
        self.assertLess(grown, self.LIMIT, "resident size grew by %d bytes" % grown)

    def test_bytes(self):
        self.check_flat(b"a WALK in the park. " * (1 << 16))

    def test_str(self):
        self.check_flat("a WALK in thé park. " * (1 << 16))


def fake_elf_library(path, needed):
    """Write a 64-bit ELF file whose dynamic section names needed (a list of
    DT_NEEDED entries) and nothing else; no loader would accept it."""
    strings = b"\0" + b"".join(name.encode() + b"\0" for name in needed)
    offsets = [1 + sum(len(n) + 1 for n in needed[:i]) for i in range(len(needed))]
    strtab_at = 64
    dynamic_at = (strtab_at + len(strings) + 7) // 8 * 8
    dynamic = b"".join(struct.pack("<qQ", 1, o) for o in offsets) + struct.pack("<qQ", 0, 0)
    sections_at = dynamic_at + len(dynamic)
    header = struct.pack("<16sHHIQQQIHHHHHH", b"\x7fELF\x02\x01\x01", 3, 62, 1, 0, 0,
                         sections_at, 0, 64, 0, 0, 64, 3, 0)
    sections = (bytes(64)
                + struct.pack("<IIQQQQIIQQ", 0, 3, 0, 0, strtab_at, len(strings), 0, 0, 1, 0)
                + struct.pack("<IIQQQQIIQQ", 0, 6, 0, 0, dynamic_at, len(dynamic), 1, 0, 8, 16))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(header + strings.ljust(dynamic_at - strtab_at, b"\0") + dynamic + sections)


def sanitized(path):
    return any(morvel._SANITIZER_NEEDED.match(n) for n in morvel._elf_needed(path))


class LoaderTest(unittest.TestCase):
    """The module's search for the library, each case in a fresh interpreter."""

    def setUp(self):
        if not os.path.isfile(morvel.library_path):
            self.skipTest("the library was found by the system loader; no file to copy")
        self.library = morvel.library_path
        self.file_name = morvel._FILE_NAME
        self.package = os.path.dirname(os.path.abspath(morvel.__file__))
        self.tmp = tempfile.mkdtemp(prefix="morvel-py-")
        self.addCleanup(shutil.rmtree, self.tmp)

    def place(self, *parts):
        """Copy the library to tmp/parts..., returning its path."""
        path = os.path.join(self.tmp, *parts, self.file_name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        shutil.copy2(self.library, path)
        return path

    def run_module(self, root, env_library=None, extra_env=None, cwd=None, drop=()):
        """Import a copy of the package's sources (no library) from root/morvel."""
        os.makedirs(os.path.join(root, "morvel"), exist_ok=True)
        for name in ("__init__.py", "__init__.pyi", "py.typed"):
            shutil.copy2(os.path.join(self.package, name), os.path.join(root, "morvel"))
        env = {k: v for k, v in os.environ.items()
               if k not in ("MORVEL_LIBRARY", "LD_LIBRARY_PATH", "DYLD_LIBRARY_PATH") + drop}
        if env_library is not None:
            env["MORVEL_LIBRARY"] = env_library
        env.update(extra_env or {})
        code = ("import sys; sys.path.insert(0, %r); import morvel; print(morvel.library_path); "
                "print(morvel.title('a walk in the park'))" % root)
        return subprocess.run([sys.executable, "-B", "-E", "-c", code], cwd=cwd or root, env=env,
                              capture_output=True, text=True, timeout=120)

    def assert_loaded(self, run, path):
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout.splitlines(), [path, "A Walk in the Park"])

    def assert_not_found(self, run, *lines):
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("LibraryNotFoundError", run.stderr)
        for line in lines:
            self.assertIn(line, run.stderr)

    def test_environment_variable(self):
        path = self.place("elsewhere")
        self.assert_loaded(self.run_module(os.path.join(self.tmp, "python"), path), path)

    def test_environment_variable_comes_first(self):
        self.place("python", "morvel")
        path = self.place("elsewhere")
        self.assert_loaded(self.run_module(os.path.join(self.tmp, "python"), path), path)

    def test_environment_variable_relative_to_the_current_directory(self):
        path = self.place("elsewhere")
        root = os.path.join(self.tmp, "python")
        for value in (self.file_name, os.path.join(".", self.file_name)):
            with self.subTest(value=value):
                run = self.run_module(root, value, cwd=os.path.dirname(path))
                self.assert_loaded(run, path)

    @unittest.skipUnless(sys.platform.startswith("linux"), "LD_LIBRARY_PATH is the Linux loader's")
    def test_environment_variable_bare_name_left_to_the_loader(self):
        directory = os.path.dirname(self.place("system"))
        run = self.run_module(os.path.join(self.tmp, "python"), self.file_name,
                              extra_env={"LD_LIBRARY_PATH": directory})
        self.assert_loaded(run, self.file_name)

    def test_inside_the_package(self):
        path = self.place("python", "morvel")
        self.place("build", "default")
        self.assert_loaded(self.run_module(os.path.join(self.tmp, "python")), path)

    def test_build_tree(self):
        path = self.place("build", "default")
        self.place("lib")
        self.assert_loaded(self.run_module(os.path.join(self.tmp, "python")), path)

    def test_install_prefix(self):
        for sub in ("lib", "lib64"):
            with self.subTest(sub=sub):
                path = self.place(sub)
                self.assert_loaded(self.run_module(os.path.join(self.tmp, "python")), path)
                os.remove(path)

    @unittest.skipUnless(sys.platform.startswith("linux"), "LD_LIBRARY_PATH is the Linux loader's")
    def test_system_loader(self):
        directory = os.path.dirname(self.place("system"))
        run = self.run_module(os.path.join(self.tmp, "python"),
                              extra_env={"LD_LIBRARY_PATH": directory})
        self.assert_loaded(run, self.file_name)

    def test_unloadable_candidate_is_passed_over(self):
        bogus = os.path.join(self.tmp, "build", "broken", self.file_name)
        os.makedirs(os.path.dirname(bogus))
        with open(bogus, "wb") as f:
            f.write(b"not a library")
        path = self.place("lib")
        self.assert_loaded(self.run_module(os.path.join(self.tmp, "python")), path)

    @unittest.skipUnless(sys.platform.startswith("linux"), "ELF libraries")
    def test_sanitizer_build_is_passed_over(self):
        # A library that needs a sanitizer runtime the interpreter has not
        # loaded is never handed to the loader: it would end the process.
        for runtime, sanitizer in [("libclang_rt.asan-x86_64.so", "AddressSanitizer"),
                                   ("libasan.so.8", "AddressSanitizer"),
                                   ("libtsan.so.2", "ThreadSanitizer")]:
            with self.subTest(runtime=runtime):
                fake = os.path.join(self.tmp, "build", "asan", self.file_name)
                fake_elf_library(fake, ["libc.so.6", runtime])
                self.assertEqual(morvel._elf_needed(fake), ["libc.so.6", runtime])
                root = os.path.join(self.tmp, "python")
                if not sanitized(self.library):  # else it needs LD_PRELOAD itself
                    path = self.place("build", "default")
                    self.assert_loaded(self.run_module(root, drop=("LD_PRELOAD",)), path)
                    os.remove(path)
                self.assert_not_found(self.run_module(root, drop=("LD_PRELOAD",)),
                                      "a build tree: %s (built with %s; its runtime %s is not loaded"
                                      % (fake, sanitizer, runtime))

    @unittest.skipUnless(sys.platform.startswith("linux"), "ELF libraries")
    def test_real_sanitizer_build_is_passed_over(self):
        source = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir)
        builds = [p for p in sorted(glob.glob(os.path.join(source, "build", "*", self.file_name)))
                  if sanitized(p) and "asan" in "".join(morvel._elf_needed(p))]
        if not builds:
            self.skipTest("no AddressSanitizer build of the library in this source tree")
        copy = os.path.join(self.tmp, "build", "asan", self.file_name)
        os.makedirs(os.path.dirname(copy))
        shutil.copy2(builds[0], copy)
        root = os.path.join(self.tmp, "python")
        run = self.run_module(root, drop=("LD_PRELOAD",))
        self.assertNotIn("ASan runtime does not come first", run.stderr)
        self.assert_not_found(run, "a build tree: %s (built with AddressSanitizer" % copy)
        if not sanitized(self.library):
            path = self.place("lib")
            self.assert_loaded(self.run_module(root, drop=("LD_PRELOAD",)), path)

    def test_missing_environment_file(self):
        missing = os.path.join(self.tmp, "nowhere", self.file_name)
        self.place("python", "morvel")  # not used: MORVEL_LIBRARY is the only place then
        run = self.run_module(os.path.join(self.tmp, "python"), missing)
        self.assert_not_found(run, "MORVEL_LIBRARY: " + missing + " (no such file)",
                              "MORVEL_LIBRARY is set, so no other place was tried.")
        self.assertNotIn("Set MORVEL_LIBRARY", run.stderr)

    def test_unloadable_environment_file(self):
        bogus = os.path.join(self.tmp, "bogus", self.file_name)
        os.makedirs(os.path.dirname(bogus))
        with open(bogus, "wb") as f:
            f.write(b"not a library")
        run = self.run_module(os.path.join(self.tmp, "python"), bogus)
        self.assert_not_found(run, "MORVEL_LIBRARY: " + bogus + " (")

    def test_not_found_names_every_place(self):
        root = os.path.join(self.tmp, "python")
        run = self.run_module(root)
        if run.returncode == 0 and run.stdout.startswith(self.file_name + "\n"):
            self.skipTest("the system loader finds the library on this machine")
        self.assert_not_found(run, *[
            os.path.join(root, "morvel", self.file_name),
            os.path.join(self.tmp, "build", "*", self.file_name),
            os.path.join(self.tmp, "lib", self.file_name),
            os.path.join(self.tmp, "lib64", self.file_name),
            os.path.join(sys.prefix, "lib", self.file_name),
            "the system loader: " + self.file_name,
            "Set MORVEL_LIBRARY to the library's path.",
        ])


class PackageTest(unittest.TestCase):
    def test_type_information(self):
        package = os.path.dirname(os.path.abspath(morvel.__file__))
        self.assertTrue(os.path.isfile(os.path.join(package, "py.typed")))
        with open(os.path.join(package, "__init__.pyi")) as stub:
            tree = ast.parse(stub.read())
        declared = {node.name for node in ast.walk(tree)
                    if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
        declared |= {node.target.id for node in ast.walk(tree) if isinstance(node, ast.AnnAssign)}
        self.assertEqual(set(morvel.__all__) - declared, set())


if __name__ == "__main__":
    unittest.main()
