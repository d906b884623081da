"""The examples of the README's "More text than one machine", run as written:
its sh block with the tool on PATH over a directory chapters/ of a few files,
then its Python block, a Dask LocalCluster whose worker processes import the
morvel package just built, over the same files. Each result is checked
against the plain statements of reference.py and the README's own words.

    readme_parallel_test.py --morvel TOOL --python-path DIR
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from reference import REFERENCE  # noqa: E402

README = os.path.join(HERE, "..", "README.md")
# Seconds a block may take; a Dask cluster starts in a few.
TIMEOUT = 120
CHAPTERS = {
    "one.txt": b"the LORD of the rings\nWHAT? yes! no.\n",
    "two.txt": b"a WALK in the park\n\nMixed CASE 123. and more\n",
    "three.txt": b"caf\xc3\xa9 \xc3\x89T\xc3\x89 IS here\n",
}


def section(heading):
    """The README's text from the line `heading` to the next heading of its
    level or above, headings inside code blocks aside."""
    lines = open(README, encoding="utf-8").read().split("\n")
    start = lines.index(heading)
    level = len(heading.split(" ")[0])
    fenced = False
    for end in range(start + 1, len(lines)):
        fenced ^= lines[end].startswith("```")
        if not fenced and re.match(r"#{1,%d} " % level, lines[end]):
            break
    else:
        end = len(lines)
    return "\n".join(lines[start:end]) + "\n"


def block(text, kind):
    found = re.findall(r"^```%s\n(.*?)^```$" % kind, text, re.M | re.S)
    if len(found) != 1:
        raise AssertionError("the README's section holds %d %s blocks, not one" % (len(found), kind))
    return found[0]


def lines_of(data, style):
    return b"".join(REFERENCE[style](line) + b"\n" for line in data.split(b"\n")[:-1])


class ParallelTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.dir = self.work.name
        os.mkdir(os.path.join(self.dir, "chapters"))
        for name, data in CHAPTERS.items():
            with open(os.path.join(self.dir, "chapters", name), "wb") as f:
                f.write(data)

    def tearDown(self):
        self.work.cleanup()

    def read(self, *path):
        with open(os.path.join(self.dir, *path), "rb") as f:
            return f.read()

    def run_block(self, argv, env):
        # In a process group of its own, so that a block that hangs is ended
        # with every process it started (a cluster's workers among them).
        with subprocess.Popen(argv, cwd=self.dir, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              start_new_session=True) as run:
            try:
                out, err = run.communicate(timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                os.killpg(run.pid, signal.SIGKILL)
                run.communicate()
                self.fail("%s did not end within %d s" % (argv[:2], TIMEOUT))
        self.assertEqual(run.returncode, 0, err.decode(errors="replace"))
        return out.decode()

    def test_many_files(self):
        env = dict(os.environ, PATH=os.path.dirname(ARGS.morvel) + os.pathsep + os.environ["PATH"])
        self.run_block(["bash", "-euo", "pipefail", "-c", block(section("### Many files"), "sh")], env)
        for name, data in CHAPTERS.items():
            with self.subTest(file=name):
                self.assertEqual(self.read("chapters", name[:-4] + ".title"), REFERENCE["title"](data))
                self.assertEqual(self.read("chapters", name), REFERENCE["title"](data))

    def test_python_with_a_dask_cluster(self):
        text = section("### Python")
        env = dict(os.environ, PYTHONPATH=ARGS.python_path)
        out = self.run_block([sys.executable, "-c", block(text, "python")], env)
        printed = re.search(r"It prints `([^`]*)`", text).group(1)
        self.assertEqual(out.splitlines(), [printed])
        for k, name in enumerate(sorted(CHAPTERS)):
            with self.subTest(file=name):
                self.assertEqual(self.read("sentences", "%d.txt" % k), lines_of(CHAPTERS[name], "sentence"))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--morvel", required=True, help="the built tool")
    parser.add_argument("--python-path", required=True, help="the directory that holds the built package")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
