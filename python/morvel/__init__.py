"""morvel: change the letter case of text in seven styles.

    >>> import morvel
    >>> morvel.title("a WALK in the park")
    'A Walk in the Park'
    >>> morvel.upper(b"caf\\xc3\\xa9")
    b'CAF\\xc3\\xa9'

Each style takes a str, or bytes or any other object with a byte buffer
(bytearray, memoryview, array.array, mmap). A str comes back as a str,
anything else as bytes. Only the 52 ASCII letters ever change, and a str
comes back with every other character as it was, lone surrogates included.
A str converts as the bytes its characters stand for in UTF-8, with each
surrogate from U+DC80 to U+DCFF standing for the byte that 'surrogateescape'
made it of: a str made from bytes with that handler (os.fsdecode does so on
POSIX) converts like the bytes it came from.

A text that holds a NUL raises ValueError, whose message gives the NUL's
index (in characters for a str, in bytes otherwise), because the library's
texts end at a NUL; exhausted memory raises MemoryError; any other type
raises TypeError. Each message names the function.

The styles are functions of the extension module morvel._morvel, which holds
the library's conversion core itself: nothing is loaded or searched for. Every
function may be called from any number of threads at once; long str and bytes
texts convert without holding the interpreter lock.
"""

from ._morvel import (
    __version__,
    alternating,
    capitalized,
    inverse,
    lower,
    sentence,
    title,
    upper,
    version,
)

__all__ = [
    "lower",
    "upper",
    "inverse",
    "alternating",
    "sentence",
    "capitalized",
    "title",
    "version",
    "__version__",
]
