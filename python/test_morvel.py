"""Tests of the morvel Python module: python3 -m unittest test_morvel.

The module is the first morvel on the path: CTest runs these from the build's
python/ directory, which holds the package with the extension just built.
"""

import array
import ast
import ctypes
import mmap
import os
import random
import re
import subprocess
import sys
import textwrap
import threading
import unittest

import morvel

# The plain statements of the styles and the sample conversions, shared with
# the host's tests.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests"))
from reference import REFERENCE as REFERENCES, read_vectors  # noqa: E402

STYLES = ("lower", "upper", "inverse", "alternating", "sentence", "capitalized", "title")

# The rows of tests/vectors.tsv, as bytes.
VECTORS = read_vectors()


def convert(style, text):
    return getattr(morvel, style)(text)


def sanitized():
    """True when AddressSanitizer's runtime was preloaded for the module."""
    return "asan" in os.environ.get("LD_PRELOAD", "")


class SampleTest(unittest.TestCase):
    def test_vectors_as_bytes(self):
        for style, data, want in VECTORS:
            with self.subTest(style=style, data=data):
                got = convert(style, data)
                self.assertIs(type(got), bytes)
                self.assertEqual(got, want)

    def test_vectors_as_str(self):
        # Every row whose texts are UTF-8.
        rows = 0
        for style, data, want in VECTORS:
            try:
                text, want_text = data.decode("utf-8"), want.decode("utf-8")
            except UnicodeDecodeError:
                continue
            rows += 1
            with self.subTest(style=style, text=text):
                got = convert(style, text)
                self.assertIs(type(got), str)
                self.assertEqual(got, want_text)
        self.assertGreater(rows, len(VECTORS) // 2)

    def test_plain_references_agree_with_the_vectors(self):
        # The references below are an oracle only if they agree with the table.
        for style, data, want in VECTORS:
            with self.subTest(style=style, data=data):
                self.assertEqual(REFERENCES[style](data), want)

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

    def test_every_kind_of_text_at_every_length_that_changes_its_path(self):
        # Short and long texts (a str of wide characters converts through a
        # buffer on the stack up to 512 bytes; from 64 KiB on without the
        # lock), as a str of ASCII, of Latin-1 and of wider characters, as
        # bytes and as a bytearray.
        rng = random.Random(2)
        words = ["of", "the", "WALK", "été", "An", "it?", "x.", "\t", "\n", " ", " ", "\r", "\x80ÿ"]
        for size in (1, 511, 513, 70000):
            text = "".join(rng.choice(words) for _ in range(size // 3))[:size]
            ascii_text = "".join(c for c in text if c < "\x80")
            wide_text = text.replace("ÿ", "\u0100")
            for style in STYLES:
                with self.subTest(style=style, size=size):
                    for sample in (text, ascii_text, wide_text):
                        want = REFERENCES[style](sample.encode())
                        self.assertEqual(convert(style, sample), want.decode())
                        self.assertEqual(convert(style, sample.encode()), want)
                        self.assertEqual(convert(style, bytearray(sample.encode())), want)

    def test_version(self):
        self.assertEqual(morvel.version(), "1.0.0")
        self.assertEqual(morvel.__version__, "1.0.0")


class TypesTest(unittest.TestCase):
    def test_empty_text(self):
        for style in STYLES:
            with self.subTest(style=style):
                self.assertEqual(convert(style, ""), "")
                self.assertEqual(convert(style, b""), b"")
                self.assertEqual(convert(style, bytearray()), b"")

    def test_binary_inputs_give_bytes(self):
        inputs = [
            b"a WALK",
            bytearray(b"a WALK"),
            memoryview(b"a WALK"),
            memoryview(b"xa WALKx")[1:-1],
            memoryview(bytearray(b"a WALK")),
        ]
        for data in inputs:
            with self.subTest(data=data):
                got = morvel.capitalized(data)
                self.assertIs(type(got), bytes)
                self.assertEqual(got, b"A Walk")

    def test_any_object_with_a_byte_buffer(self):
        # As a memoryview of it is taken, so is the object itself.
        with mmap.mmap(-1, 6) as mapped:
            mapped.write(b"a WALK")
            inputs = [array.array("b", b"a WALK"), array.array("B", b"a WALK"), mapped,
                      (ctypes.c_char * 6).from_buffer_copy(b"a WALK")]
            for data in inputs:
                with self.subTest(data=type(data).__name__):
                    self.assertEqual(morvel.capitalized(data), b"A Walk")
                    self.assertEqual(morvel.capitalized(memoryview(data)), b"A Walk")
            self.assertEqual(morvel.upper(array.array("H", [0x6261])), b"AB" if sys.byteorder == "little" else b"BA")
            with self.assertRaisesRegex(ValueError, "NUL at index 1$"):
                morvel.upper(array.array("b", b"a\0"))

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
        self.assertIs(type(morvel.upper(Data(b"ab"))), bytes)

    def test_input_is_not_changed(self):
        data = bytearray(b"Hello, World!")
        text = "Hello, World!"
        for style in STYLES:
            convert(style, data)
            convert(style, text)
        self.assertEqual(data, bytearray(b"Hello, World!"))
        self.assertEqual(text, "Hello, World!")

    def test_wrong_types(self):
        # The message names the function and the type, as CPython's own do.
        for bad, name in ((None, "NoneType"), (1, "int"), (1.5, "float"), (["a"], "list"), (("a",), "tuple"),
                          (object(), "object"), (type("Text", (), {})(), "Text")):
            for style in STYLES:
                with self.subTest(style=style, bad=bad):
                    with self.assertRaisesRegex(TypeError, r"^morvel\.%s\(\) argument must be str or a "
                                                r"bytes-like object, not '%s'$" % (style, name)):
                        convert(style, bad)
        # A call takes exactly one text, and CPython's message names the
        # function as the package has it (before 3.9 it names no module).
        for name, args in [(style, args) for style in STYLES for args in ((), ("a", "b"))] + [("version", ("a",))]:
            with self.subTest(name=name, args=args):
                with self.assertRaisesRegex(TypeError, r"^(morvel\.)?%s\(\) takes " % name):
                    getattr(morvel, name)(*args)

    def test_released_memoryview(self):
        # CPython's own message, after the function's name.
        view = memoryview(b"ab")
        view.release()
        for style in STYLES:
            with self.subTest(style=style):
                with self.assertRaisesRegex(ValueError, r"^morvel\.%s\(\) argument: operation forbidden on "
                                            r"released memoryview object$" % style):
                    convert(style, view)

    @unittest.skipUnless(sys.version_info >= (3, 12), "needs __buffer__")
    def test_exporter_that_refuses(self):
        # The exporter's own error, of its own type, after the function's name;
        # an error of another kind passes as it is.
        def exporter(error):
            def refuse(self, flags):
                raise error
            return type("Exporter", (), {"__buffer__": refuse})()

        for error, pattern in ((ValueError("not now"), r"^morvel\.title\(\) argument: not now$"),
                               (TypeError, r"^morvel\.title\(\) argument: $"),
                               (BufferError("locked"), r"^morvel\.title\(\) argument: locked$"),
                               (KeyError("k"), r"^'k'$")):
            with self.subTest(error=error):
                with self.assertRaisesRegex(type(error) if isinstance(error, BaseException) else error, pattern):
                    morvel.title(exporter(error))

    def test_nul_raises_value_error_with_its_index(self):
        # The index counts characters in a str and bytes otherwise.
        cases = [("\0", 0), ("a\0", 1), ("\0a", 0), ("ab\0cd", 2), ("éé\0", 2), ("日本\0語", 2),
                 ("😀\0", 1), (b"\0", 0), (b"ab\0cd", 2), ("éé\0".encode(), 4),
                 (bytearray(b"a\0"), 1), (memoryview(b"xa\0")[1:], 1)]
        for text, index in cases:
            for style in STYLES:
                with self.subTest(style=style, text=text):
                    with self.assertRaisesRegex(ValueError, "NUL at index %d$" % index):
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

    @unittest.skipUnless(hasattr(ctypes, "pythonapi"), "needs CPython's own API")
    def test_str_with_its_utf8_cached(self):
        # CPython keeps a str's UTF-8 once asked for it; the module reads it.
        make_cache = ctypes.pythonapi.PyUnicode_AsUTF8
        make_cache.argtypes, make_cache.restype = [ctypes.py_object], ctypes.c_void_p
        for text in ("café ÉTÉ, the END", "日本 of THE 😀 x" * 50, "a\0é"):
            cached = "".join(list(text))  # a new str of its own
            make_cache(cached)
            for style in STYLES:
                with self.subTest(style=style, text=text):
                    try:
                        want = convert(style, text)
                    except ValueError as error:
                        with self.assertRaisesRegex(ValueError, re.escape(str(error))):
                            convert(style, cached)
                    else:
                        self.assertEqual(convert(style, cached), want)

    def test_surrogate_escapes_convert_like_their_bytes(self):
        data = b"ab\xff\xfecd \x80xy"
        text = data.decode("utf-8", "surrogateescape")
        for style in STYLES:
            with self.subTest(style=style):
                got = convert(style, text)
                self.assertEqual(got.encode("utf-8", "surrogateescape"), convert(style, data))

    def test_surrogates_come_back_as_they_were(self):
        # Escapes that spell valid UTF-8 stay escapes: the result is never a
        # decoding of the converted bytes.
        self.assertEqual(morvel.lower("caf\udcc3\udca9"), "caf\udcc3\udca9")
        self.assertEqual(morvel.upper("A\ud800b\udfff"), "A\ud800B\udfff")
        self.assertEqual(morvel.title("\ud83d\ude00 of THE end"), "\ud83d\ude00 of the End")

    def test_random_texts_of_lone_and_paired_surrogates(self):
        # A str converts as the bytes its characters stand for: a surrogate
        # from U+DC80 to U+DCFF as the byte that 'surrogateescape' made it of,
        # any other as its code point's three bytes. The oracle converts those
        # bytes with the plain references and puts the ASCII results back; the
        # other characters must all come back as they were.
        rng = random.Random(3)
        pieces = list("aZ .!?\t\n\r-'") + ["of", "THE", "é", "ÿ", "日", "😀", "\udc80", "\udcc3",
                                                "\udca9", "\udcff", "\ud83d\ude00", "\udbff\udc00"]
        pieces += [chr(rng.choice([rng.randrange(0xD800, 0xDC00), rng.randrange(0xDC00, 0xE000)]))
                   for _ in range(24)]

        def standing_for(c):
            return c.encode("utf-8", "surrogateescape" if "\udc80" <= c <= "\udcff" else "surrogatepass")

        for n in range(400):
            text = "".join(rng.choice(pieces) for _ in range(rng.randrange(1, 30 if n < 350 else 400)))
            widths = [len(standing_for(c)) for c in text]
            data = b"".join(standing_for(c) for c in text)
            for style in STYLES:
                with self.subTest(style=style, text=text):
                    got = convert(style, text)
                    self.assertIs(type(got), str)
                    self.assertEqual(len(got), len(text))
                    converted = REFERENCES[style](data)
                    want, at = [], 0
                    for c, width in zip(text, widths):
                        want.append(chr(converted[at]) if c < "\x80" else c)
                        at += width
                    self.assertEqual(got, "".join(want))

    @unittest.skipUnless(sys.platform.startswith("linux"), "needs RLIMIT_AS")
    def test_exhausted_memory_raises_memory_error(self):
        if sanitized():
            self.skipTest("AddressSanitizer reserves more address space than the limit")
        # With the address space capped above what the texts take, no result fits.
        code = textwrap.dedent("""
            import resource, morvel
            texts = [b"a" * (32 << 20), "a" * (32 << 20), "\u00e9" * (16 << 20),
                     bytearray(b"a") * (32 << 20), memoryview(b"a" * (64 << 20))[::2]]
            with open("/proc/self/statm") as statm:
                used = int(statm.read().split()[0]) * resource.getpagesize()
            resource.setrlimit(resource.RLIMIT_AS, (used + (8 << 20), resource.RLIM_INFINITY))
            for text in texts:
                try:
                    morvel.upper(text)
                    print("converted")
                except MemoryError as error:
                    print(repr(error))
        """)
        run = subprocess.run([sys.executable, "-B", "-c", code], capture_output=True, text=True,
                             timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr)
        # Each names the function, which CPython's own MemoryError does not.
        self.assertEqual(run.stdout.splitlines(),
                         ["MemoryError('morvel.upper() could not allocate memory to convert the text')"] * 5)


class BoundaryTest(unittest.TestCase):
    def test_module_is_the_extension_with_the_core_inside(self):
        # Nothing is loaded but the extension itself.
        self.assertTrue(morvel._morvel.__file__.startswith(os.path.dirname(morvel.__file__)))
        for style in STYLES:
            self.assertIs(getattr(morvel, style), getattr(morvel._morvel, style))
            self.assertEqual(getattr(morvel, style).__text_signature__, "(text, /)")

    def test_threads(self):
        # Sixteen threads at once, with texts long enough to convert without
        # the interpreter lock.
        texts = [("%d a WALK in the park. WHAT?yes " % i) * (i % 7 + 1) for i in range(40)]
        texts += ["été OF THE %d. " % i * 6000 for i in range(4)]
        texts += [t.encode() for t in texts]
        want = {(s, t): REFERENCES[s](t if isinstance(t, bytes) else t.encode()) for s in STYLES
                for t in texts}
        failures = []

        def work(number):
            rng = random.Random(number)
            for _ in range(200):
                style, text = rng.choice(STYLES), rng.choice(texts)
                got = convert(style, text)
                if (got if isinstance(got, bytes) else got.encode()) != want[(style, text)]:
                    failures.append((style, text))

        threads = [threading.Thread(target=work, args=(n,)) for n in range(16)]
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
        for text in ("a WALK in the park. ", "a WALK in thé park. ", "a WALK in thĀ park. "):
            with self.subTest(text=text):
                self.check_flat(text * (1 << 16))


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
