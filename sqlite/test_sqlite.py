"""The SQLite extension as users load it: into Python's sqlite3 module with
load_extension() and into the sqlite3 shell with .load, each by the file's
name without its suffix, so that SQLite finds the entry point by its own rule.

    MORVEL_SQLITE_EXTENSION  the built morvel.so
    MORVEL_SQLITE_SHELL      the sqlite3 shell
    MORVEL_LIBRARY           the library, whose results the extension's must equal
    MORVEL_VERSION           the version morvel_version() must give
"""

import ctypes
import os
import random
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from reference import REFERENCE, read_vectors  # noqa: E402

STYLES = ("lower", "upper", "inverse", "alternating", "sentence", "capitalized", "title")
EXTENSION = os.environ["MORVEL_SQLITE_EXTENSION"]
# load_extension('.../morvel') tries the name, then the name with the
# platform's suffix, and takes sqlite3_morvel_init from the file's name.
LOAD_NAME = os.path.splitext(EXTENSION)[0]
SHELL = os.environ.get("MORVEL_SQLITE_SHELL", "sqlite3")
VECTORS = read_vectors()
README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "README.md")


def connect(*, encoding=None):
    db = sqlite3.connect(":memory:")
    if encoding:
        db.execute("PRAGMA encoding = '%s'" % encoding)
    db.enable_load_extension(True)
    db.load_extension(LOAD_NAME)
    db.enable_load_extension(False)
    return db


class ValuesTest(unittest.TestCase):
    def setUp(self):
        self.db = connect()

    def tearDown(self):
        self.db.close()

    def one(self, sql, *args):
        return self.db.execute(sql, args).fetchone()

    def test_vectors_as_text_and_as_blob(self):
        # CAST(? AS TEXT) of a BLOB is a text of exactly its bytes, whether
        # they are UTF-8 or not; CAST(... AS BLOB) hands them back as bytes.
        for style, data, want in VECTORS:
            with self.subTest(style=style, data=data):
                got, kind = self.one("SELECT CAST(r AS BLOB), typeof(r) FROM (SELECT morvel_%s(CAST(? AS TEXT)) AS r)"
                                     % style, data)
                self.assertEqual((got, kind), (want, "text"))
                self.assertEqual(self.one("SELECT morvel_%s(?)" % style, data), (want,))

    def test_generated_texts_give_the_librarys_bytes(self):
        # The library itself, loaded by its file name, against the extension
        # on texts of every length up to a few blocks, as text and as BLOB.
        library = ctypes.CDLL(os.environ["MORVEL_LIBRARY"])
        library.morvel_free.argtypes = [ctypes.c_void_p]
        rng = random.Random(28)
        alphabet = [bytes([b]) for b in b"aZzA@[`{.!?\t\n\r -,'09"] + [
            b"\x80", b"\xc3\xa9", b"\xff", b"of", b"AN", b"the", b"It", b"  "]
        for style in STYLES:
            export = getattr(library, "morvel_" + style)
            export.argtypes, export.restype = [ctypes.c_char_p], ctypes.c_void_p
            for n in range(0, 300, 7):
                data = b"".join(rng.choice(alphabet) for _ in range(n))
                result = export(data)
                want = ctypes.string_at(result)
                library.morvel_free(result)
                with self.subTest(style=style, data=data):
                    self.assertEqual(self.one("SELECT CAST(morvel_%s(CAST(? AS TEXT)) AS BLOB), morvel_%s(?)"
                                              % (style, style), data, data), (want, want))

    def test_null_gives_null_and_empty_gives_empty_of_its_type(self):
        for style in STYLES:
            with self.subTest(style=style):
                self.assertEqual(self.one("SELECT morvel_%s(NULL)" % style), (None,))
                for empty in ("''", "CAST(x'' AS TEXT)"):
                    self.assertEqual(self.one("SELECT morvel_%s(%s), typeof(morvel_%s(%s))"
                                              % (style, empty, style, empty)), ("", "text"))
                self.assertEqual(self.one("SELECT morvel_%s(x''), typeof(morvel_%s(x''))" % (style, style)),
                                 (b"", "blob"))

    def test_numbers_convert_as_their_text_as_upper_does(self):
        for value in ("12", "-0.5", "1e100", "9223372036854775807", "-9223372036854775808", "1.0", "0.1e-5"):
            with self.subTest(value=value):
                self.assertEqual(self.one("SELECT morvel_upper(%s), upper(%s), typeof(morvel_upper(%s))"
                                          % (value, value, value)),
                                 self.one("SELECT upper(%s), upper(%s), 'text'" % (value, value)))
                text = self.one("SELECT CAST(%s AS TEXT)" % value)[0].encode()
                for style in STYLES:
                    self.assertEqual(self.one("SELECT morvel_%s(%s)" % (style, value)),
                                     (REFERENCE[style](text).decode(),))

    def test_nul_inside_is_an_error_naming_the_function_and_index(self):
        cases = [("CAST(x'00' AS TEXT)", 0), ("CAST(x'610062' AS TEXT)", 1), ("x'00'", 0),
                 ("x'41424300'", 3), ("CAST(x'c3a9c3a900' AS TEXT)", 4), ("x'0000'", 0)]
        for value, index in cases:
            for style in STYLES:
                with self.subTest(style=style, value=value):
                    with self.assertRaises(sqlite3.OperationalError) as caught:
                        self.one("SELECT morvel_%s(%s)" % (style, value))
                    self.assertEqual(str(caught.exception),
                                     "morvel_%s() argument holds a NUL at index %d" % (style, index))

    def test_text_beyond_ascii_keeps_every_other_byte(self):
        text = "Grüße, ΣΊΣΥΦΟΣ und 日本語 😀 ÉTÉ straße"
        for encoding in ("UTF-8", "UTF-16le", "UTF-16be"):
            db = connect(encoding=encoding)
            for style in STYLES:
                with self.subTest(encoding=encoding, style=style):
                    got = db.execute("SELECT morvel_%s(?)" % style, (text,)).fetchone()[0]
                    self.assertEqual(got, REFERENCE[style](text.encode()).decode())
            db.close()

    def test_large_values(self):
        # 100 MB, as text and as a BLOB, against bytes.upper() and swapcase().
        data = b"Some Words, and MORE " * (100_000_000 // 21)
        self.assertEqual(self.one("SELECT morvel_upper(?) = ?", data, data.upper()), (1,))
        text = data.decode()
        got = self.one("SELECT morvel_inverse(?)", text)[0]
        self.assertTrue(got == data.swapcase().decode(), "morvel_inverse of 100 MB of text")
        del got, text
        # SQLite's length limit bounds the argument, and a result as long as
        # its argument is within it: one at the limit is given.
        self.db.setlimit(sqlite3.SQLITE_LIMIT_LENGTH, 1000)
        for value in ("a" * 1000, b"A" * 1000):
            self.assertEqual(self.one("SELECT length(morvel_title(?))", value), (1000,))

    def test_version(self):
        self.assertEqual(self.one("SELECT morvel_version()"), (os.environ["MORVEL_VERSION"],))


class SchemaTest(unittest.TestCase):
    def test_in_an_index_a_generated_column_and_an_untrusted_view(self):
        # Only deterministic functions may stand in an index or a generated
        # column, and with trusted_schema off only innocuous ones in a view.
        db = connect()
        db.executescript("""
            PRAGMA trusted_schema = OFF;
            CREATE TABLE t(s TEXT, t TEXT AS (morvel_title(s)));
            CREATE INDEX t_lower ON t(morvel_lower(s));
            CREATE VIEW v AS SELECT morvel_sentence(s) AS s FROM t;
            INSERT INTO t(s) VALUES ('the LORD of the rings'), ('A WALK in the park'), (NULL);
        """)
        plan = " ".join(row[-1] for row in db.execute(
            "EXPLAIN QUERY PLAN SELECT s FROM t WHERE morvel_lower(s) = 'a walk in the park'"))
        self.assertIn("USING INDEX t_lower", plan)
        self.assertEqual(db.execute("SELECT t FROM t WHERE morvel_lower(s) = 'a walk in the park'").fetchall(),
                         [("A Walk in the Park",)])
        self.assertEqual(db.execute("SELECT t FROM t ORDER BY rowid").fetchall(),
                         [("The Lord of the Rings",), ("A Walk in the Park",), (None,)])
        self.assertEqual(db.execute("SELECT s FROM v ORDER BY rowid").fetchall(),
                         [("The lord of the rings",), ("A walk in the park",), (None,)])
        db.close()


class ThreadsTest(unittest.TestCase):
    def test_connections_of_many_threads_load_and_call_at_once(self):
        # Python's sqlite3 releases the interpreter lock while a statement runs.
        texts = ["%d the LORD of the rings, a WALK in the park %s" % (k, "x" * (k % 97)) for k in range(20000)]
        want = [REFERENCE["title"](t.encode()).decode() for t in texts]
        results = {}

        def work(k):
            db = connect()
            db.execute("CREATE TABLE t(k INTEGER PRIMARY KEY, s TEXT)")
            db.executemany("INSERT INTO t VALUES (?, ?)", enumerate(texts))
            results[k] = [row[0] for row in db.execute("SELECT morvel_title(s) FROM t ORDER BY k")]
            db.close()

        threads = [threading.Thread(target=work, args=(k,)) for k in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(sorted(results), [0, 1, 2, 3])
        for k in results:
            self.assertTrue(results[k] == want, "thread %d" % k)


class ShellTest(unittest.TestCase):
    def shell(self, script, load=".load %s\n" % LOAD_NAME):
        return subprocess.run([SHELL, "-batch", ":memory:"], input=load + script,
                              capture_output=True, text=True, timeout=60)

    def test_vectors_through_the_shell(self):
        lines = ["SELECT hex(morvel_%s(CAST(x'%s' AS TEXT)));" % (style, data.hex()) for style, data, _ in VECTORS]
        run = self.shell("\n".join(lines) + "\n")
        self.assertEqual((run.returncode, run.stderr), (0, ""))
        self.assertEqual(run.stdout.splitlines(), [want.hex().upper() for _, _, want in VECTORS])

    def test_styles_null_and_nul_in_the_shell(self):
        # Loaded by SQL's load_extension() this time, which prints its NULL.
        run = self.shell(".nullvalue NULL\n"
                         "SELECT morvel_title('the LORD of the rings'), morvel_upper(NULL), morvel_version();\n"
                         "SELECT morvel_title(CAST(x'61620063' AS TEXT));\n",
                         load="SELECT load_extension('%s');\n" % LOAD_NAME.replace("'", "''"))
        self.assertEqual(run.stdout, "\nThe Lord of the Rings|NULL|%s\n" % os.environ["MORVEL_VERSION"])
        self.assertIn("morvel_title() argument holds a NUL at index 2\n", run.stderr)
        self.assertNotEqual(run.returncode, 0)


class ReadmeTest(unittest.TestCase):
    """The README's SQLite section as written: its commands, from a directory
    where build/default/sqlite/morvel.so is the extension under test and
    python3 is this interpreter, and each query of its table."""

    @classmethod
    def setUpClass(cls):
        text = open(README, encoding="utf-8").read()
        cls.text = text.split("\n## SQLite\n", 1)[1].split("\n## ", 1)[0]

    def test_commands(self):
        (commands,) = re.findall(r"^```sh\n(.*?)^```$", self.text, re.M | re.S)
        first, second = re.search(r"The first prints `([^`]*)`, the second `([^`]*)`", self.text).groups()
        with tempfile.TemporaryDirectory() as work:
            os.makedirs(os.path.join(work, "build", "default", "sqlite"))
            os.symlink(EXTENSION, os.path.join(work, "build", "default", "sqlite", "morvel.so"))
            os.mkdir(os.path.join(work, "bin"))
            os.symlink(sys.executable, os.path.join(work, "bin", "python3"))
            os.symlink(SHELL, os.path.join(work, "bin", "sqlite3"))
            env = dict(os.environ, PATH=os.path.join(work, "bin") + os.pathsep + os.environ["PATH"])
            run = subprocess.run(["bash", "-euo", "pipefail", "-c", commands], cwd=work, env=env,
                                 capture_output=True, text=True, timeout=60)
        self.assertEqual((run.returncode, run.stderr), (0, ""))
        self.assertEqual(run.stdout, "%s\n%s\n" % (first, second))

    def test_queries(self):
        db = connect()
        rows = re.findall(r"^\| `SELECT (.*)` \| (.*) \|$", self.text, re.M)
        self.assertGreaterEqual(len(rows), len(STYLES) + 4)
        for query, result in rows:
            with self.subTest(query=query):
                error = re.fullmatch(r"error: `(.*)`", result)
                if error:
                    with self.assertRaises(sqlite3.OperationalError) as caught:
                        db.execute("SELECT " + query)
                    self.assertEqual(str(caught.exception), error.group(1))
                else:
                    self.assertEqual("`%s`" % db.execute("SELECT quote(%s)" % query).fetchone()[0], result)
        db.close()


class ExportsTest(unittest.TestCase):
    @unittest.skipUnless(shutil.which("nm"), "no nm")
    def test_the_entry_point_is_the_only_export(self):
        out = subprocess.run(["nm", "-D", "--defined-only", EXTENSION], capture_output=True, text=True,
                             check=True).stdout
        self.assertEqual([line.split()[-1] for line in out.splitlines()], ["sqlite3_morvel_init"])


if __name__ == "__main__":
    unittest.main()
