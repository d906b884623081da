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
imported, from the first of these places that has it; below, ROOT is the
directory that holds this package (python/ in a source tree, site-packages
when installed):

1. the file named by the environment variable MORVEL_LIBRARY, when it is set
   (then nowhere else); a bare file name is taken from the current directory
   when it is there, else left to the system loader's search;
2. this package's own directory, where `pip install .` puts the library;
3. a build tree beside ROOT: ROOT/../build/*/, in name order;
4. an install prefix: ROOT/../lib, ROOT/../lib64 and, on Windows,
   ROOT/../bin, then the lib directory of sys.prefix;
5. the system loader, by file name (LD_LIBRARY_PATH, the loader cache, PATH).

A candidate that fails to load is passed over for the next one. So is one
built with a sanitizer whose runtime this interpreter has not loaded (loading
it would end the process), on systems whose libraries are ELF files. When no
place has a library that loads, the import fails with LibraryNotFoundError (an
ImportError), whose message names every place that was tried and why each
failed.

Every function may be called from any number of threads at once: the library
keeps no state and the module's only state is the loaded library.
"""

import ctypes
import glob
import os
import re
import struct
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

_PACKAGE = os.path.dirname(os.path.abspath(__file__))
_ROOT = os.path.dirname(_PACKAGE)


def _places():
    """Yield (description, path) in the order they are tried; a path without
    a directory is left to the system loader."""
    yield "inside the package", os.path.join(_PACKAGE, _FILE_NAME)
    parent = os.path.dirname(_ROOT)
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


def _environment_place(value):
    """The place MORVEL_LIBRARY names: a file that exists, as an absolute path
    (the system loader never looks in the current directory for a bare name);
    otherwise a bare name for the loader's search, or the path as given."""
    if os.path.isfile(value):
        return os.path.abspath(value)
    return value


# Sanitizer runtimes as they appear among a library's DT_NEEDED entries, with
# the symbol that is present once the runtime is in the process. These
# runtimes must be loaded before the program starts: loading one into a
# running interpreter ends the process with the sanitizer's own message.
_SANITIZER_NEEDED = re.compile(r"^lib(?:clang_rt\.)?(hwasan|asan|tsan|msan)\b")
_SANITIZERS = {
    "asan": ("AddressSanitizer", "__asan_init"),
    "hwasan": ("HWAddressSanitizer", "__hwasan_init"),
    "tsan": ("ThreadSanitizer", "__tsan_init"),
    "msan": ("MemorySanitizer", "__msan_init"),
}


def _elf_needed(path):
    """The DT_NEEDED names of an ELF shared library, read from its section
    headers; an empty list for a file that is not ELF or that cannot be read
    so (the loader then has the last word)."""
    try:
        with open(path, "rb") as f:
            data = f.read()
        if data[:4] != b"\x7fELF" or data[4] not in (1, 2) or data[5] not in (1, 2):
            return []
        end = "<" if data[5] == 1 else ">"
        if data[4] == 2:
            (shoff,) = struct.unpack_from(end + "Q", data, 0x28)
            shentsize, shnum = struct.unpack_from(end + "HH", data, 0x3A)
            section, entry = end + "IIQQQQIIQQ", end + "qQ"
        else:
            (shoff,) = struct.unpack_from(end + "I", data, 0x20)
            shentsize, shnum = struct.unpack_from(end + "HH", data, 0x2E)
            section, entry = end + "IIIIIIIIII", end + "iI"
        # Fields used: 1 type, 4 offset, 5 size, 6 link (the string table).
        sections = [struct.unpack_from(section, data, shoff + i * shentsize) for i in range(shnum)]
        names = []
        for sh in sections:
            if sh[1] != 6:  # SHT_DYNAMIC
                continue
            strings = sections[sh[6]][4]
            size = struct.calcsize(entry)
            for offset in range(sh[4], sh[4] + sh[5] - size + 1, size):
                tag, value = struct.unpack_from(entry, data, offset)
                if tag == 0:  # DT_NULL
                    break
                if tag == 1:  # DT_NEEDED
                    start = strings + value
                    names.append(data[start:data.index(b"\0", start)].decode("utf-8", "replace"))
        return names
    except (OSError, struct.error, IndexError, ValueError):
        return []


def _missing_sanitizer(path):
    """Why the library at path must not be loaded here, or None."""
    if os.name == "nt" or sys.platform == "darwin":
        return None
    for name in _elf_needed(path):
        match = _SANITIZER_NEEDED.match(name)
        if not match:
            continue
        sanitizer, symbol = _SANITIZERS[match.group(1)]
        if not hasattr(ctypes.CDLL(None), symbol):
            return ("built with %s; its runtime %s is not loaded in this interpreter, "
                    "and loading it now would end the process (preload it with LD_PRELOAD)"
                    % (sanitizer, name))
    return None


def _load():
    tried = []
    env = os.environ.get("MORVEL_LIBRARY")
    if env:
        places = [("MORVEL_LIBRARY", _environment_place(env))]
    else:
        places = _places()
    for what, where in places:
        by_name = os.path.basename(where) == where
        # Paths are loaded only when the file is there, so that a missing
        # file is not handed on to the system loader's own search.
        if not by_name:
            if not os.path.isfile(where):
                tried.append("  %s: %s (no such file)" % (what, where))
                continue
            reason = _missing_sanitizer(where)
            if reason:
                tried.append("  %s: %s (%s)" % (what, where, reason))
                continue
        try:
            return ctypes.CDLL(where), where
        except OSError as error:
            tried.append("  %s: %s (%s)" % (what, where, error))
    if env:
        advice = "MORVEL_LIBRARY is set, so no other place was tried."
    else:
        advice = "Set MORVEL_LIBRARY to the library's path."
    raise LibraryNotFoundError("morvel: cannot load the library %s; tried:\n%s\n%s"
                               % (_FILE_NAME, "\n".join(tried), advice))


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
