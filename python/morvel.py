"""morvel: change the letter case of text in seven styles, through ctypes.

    >>> import morvel
    >>> morvel.title("a WALK in the park")
    'A Walk in the Park'
    >>> morvel.upper(b"caf\\xc3\\xa9")
    b'CAF\\xc3\\xa9'

Each style takes a str, bytes, bytearray or memoryview. A str comes back as a
str, anything else as bytes. Only the 52 ASCII letters ever change, so a str
goes through UTF-8 and comes back with every other character intact. The str
is encoded with the 'surrogateescape' error handler: a str made from bytes
with that handler (os.fsdecode does so on POSIX) converts exactly like the
bytes it came from; any other lone surrogate raises UnicodeEncodeError.

A text that holds a NUL raises ValueError, because the library would see only
the part before it; exhausted memory raises MemoryError; any other type
raises TypeError.

The library (tavrin-morvel.so, .dylib or .dll) is loaded when this module is
imported, from the first of these places that has it:

1. the file named by the environment variable MORVEL_LIBRARY, when it is set
   (then nowhere else);
2. the directory of this module;
3. a build tree beside the module's directory: ../build/*/;
4. an install prefix: ../lib, ../lib64 and, on Windows, ../bin relative to
   this module, then the lib directory of sys.prefix;
5. the system loader, by file name (LD_LIBRARY_PATH, the loader cache, PATH).

When none has it, the import fails with LibraryNotFoundError (an ImportError),
whose message names every place that was tried.

Every function may be called from any number of threads at once: the library
keeps no state and the module's only state is the loaded library.
"""

import ctypes
import glob
import os
import sys

__all__ = [
    "LibraryNotFoundError",
    "lower",
    "upper",
    "inverse",
    "alternating",
    "sentence",
    "capitalized",
    "title",
    "version",
    "library_path",
]


class LibraryNotFoundError(ImportError):
    """The shared library tavrin-morvel could not be found or loaded."""


if sys.platform in ("win32", "cygwin"):
    _FILE_NAME = "tavrin-morvel.dll"
elif sys.platform == "darwin":
    _FILE_NAME = "tavrin-morvel.dylib"
else:
    _FILE_NAME = "tavrin-morvel.so"

_HERE = os.path.dirname(os.path.abspath(__file__))


def _places():
    """Yield (description, path or file name) in the order they are tried."""
    yield "beside the module", os.path.join(_HERE, _FILE_NAME)
    parent = os.path.dirname(_HERE)
    pattern = os.path.join(parent, "build", "*", _FILE_NAME)
    found = sorted(glob.glob(pattern))
    if not found:
        yield "a build tree (nothing matched)", pattern
    for path in found:
        yield "a build tree", path
    prefix_dirs = ["lib", "lib64"] + (["bin"] if os.name == "nt" else [])
    for sub in prefix_dirs:
        yield "an install prefix", os.path.join(parent, sub, _FILE_NAME)
    yield "the Python prefix", os.path.join(sys.prefix, "lib", _FILE_NAME)
    yield "the system loader", _FILE_NAME


def _load():
    tried = []
    env = os.environ.get("MORVEL_LIBRARY")
    if env:
        places = [("MORVEL_LIBRARY", env)]
    else:
        places = _places()
    for what, where in places:
        # Paths are loaded only when the file is there, so that a missing
        # file is not handed on to the system loader's own search.
        if where != _FILE_NAME and not os.path.isfile(where):
            tried.append("  %s: %s (no such file)" % (what, where))
            continue
        try:
            return ctypes.CDLL(where), where
        except OSError as error:
            tried.append("  %s: %s (%s)" % (what, where, error))
    raise LibraryNotFoundError(
        "morvel: cannot load the library %s; tried:\n%s\n"
        "Set MORVEL_LIBRARY to the library's path." % (_FILE_NAME, "\n".join(tried)))


_lib, library_path = _load()

# Results are declared as plain addresses, never c_char_p: ctypes would copy a
# c_char_p result into a bytes object and drop the pointer, so the block could
# never be passed to morvel_free.
_lib.morvel_version.argtypes = []
_lib.morvel_version.restype = ctypes.c_void_p
_lib.morvel_free.argtypes = [ctypes.c_void_p]
_lib.morvel_free.restype = None

_STYLES = ("lower", "upper", "inverse", "alternating", "sentence", "capitalized", "title")
_exports = {}
for _name in _STYLES:
    _function = getattr(_lib, "morvel_" + _name)
    _function.argtypes = [ctypes.c_char_p]
    _function.restype = ctypes.c_void_p
    _exports[_name] = _function
del _name, _function


def _convert(export, text):
    if isinstance(text, str):
        data = text.encode("utf-8", "surrogateescape")
    elif isinstance(text, bytes):
        data = text
    elif isinstance(text, (bytearray, memoryview)):
        data = bytes(text)
    else:
        raise TypeError("morvel: expected str, bytes, bytearray or memoryview, not %s"
                        % type(text).__name__)
    if b"\0" in data:
        raise ValueError("morvel: the text holds a NUL byte at index %d"
                         % data.index(b"\0"))
    # The bytes object stays referenced by data for the whole call, so the
    # pointer ctypes passes (to its own buffer, not a copy) stays valid.
    result = export(data)
    if not result:
        raise MemoryError("morvel: the library could not allocate the result")
    try:
        # A result has exactly as many bytes as its input.
        converted = ctypes.string_at(result, len(data))
    finally:
        _lib.morvel_free(result)
    if isinstance(text, str):
        return converted.decode("utf-8", "surrogateescape")
    return converted


def lower(text):
    """Lower case: 'Hello, World!' -> 'hello, world!'"""
    return _convert(_exports["lower"], text)


def upper(text):
    """Upper case: 'Hello, World!' -> 'HELLO, WORLD!'"""
    return _convert(_exports["upper"], text)


def inverse(text):
    """Inverse case, each letter swapped: 'Hello, World!' -> 'hELLO, wORLD!'"""
    return _convert(_exports["inverse"], text)


def alternating(text):
    """Alternating case by UTF-8 byte position, lower at even positions and
    upper at odd ones: 'Hello, World!' -> 'hElLo, WoRlD!'"""
    return _convert(_exports["alternating"], text)


def sentence(text):
    """Sentence case: lowered, then the first letter of the text and the first
    letter after each '.', '!' or '?' raised: 'WHAT?yes!no' -> 'What?Yes!No'"""
    return _convert(_exports["sentence"], text)


def capitalized(text):
    """Every word capitalized; words are separated by tab, LF, CR and space:
    'a WALK in the park' -> 'A Walk In The Park'"""
    return _convert(_exports["capitalized"], text)


def title(text):
    """Title case: as capitalized, but after the first word the minor words
    stay lower case; words are separated by tab, LF and space:
    'a WALK in the park' -> 'A Walk in the Park'"""
    return _convert(_exports["title"], text)


def version():
    """The library's version text, '1.0.0'."""
    # Static text of the library: read, never released.
    return ctypes.string_at(_lib.morvel_version()).decode("ascii")
