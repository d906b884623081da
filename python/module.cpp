// The morvel extension module, morvel._morvel: the seven styles as METH_O
// functions over the conversion core, which is compiled into the module.
//
// bytes and any other object with a byte buffer are read in place. A str of
// one byte a character is its own text: an ASCII str is its UTF-8, and in a
// Latin-1 str each character from U+0080 on is one byte that no rule reads as
// a letter, separator or terminator, so both convert straight into a str of
// the same kind and length (alternating case of a Latin-1 str, which counts
// UTF-8 bytes, excepted). Any other str converts as the bytes its characters
// stand for, and every character but the ASCII letters that change comes
// back as it was, surrogates included: the result is a copy of the str with
// its ASCII characters rewritten, never a decoding of bytes.
//
// It uses CPython's full API: the limited API has no way to make a str from
// a buffer but decoding it again, which makes lower of an 18-byte ASCII str
// take half as long again and of 4 KiB three times as long (see
// docs/performance.md).
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstring>

#include "core.h"
#include "morvel.h"

namespace {

using morvel::byte;
using morvel::style;

// Texts at least this long convert without the interpreter lock when nothing
// else can change them (str and bytes), so that threads convert at once.
constexpr Py_ssize_t unlocked_from = Py_ssize_t{1} << 16;

// Texts beyond ASCII whose bytes take up to this many convert through a
// buffer on the stack.
constexpr size_t stack_buffer = 512;

void convert(style s, const char* in, char* out, Py_ssize_t n, bool unlock) {
    auto from = reinterpret_cast<const byte*>(in);
    auto to = reinterpret_cast<byte*>(out);
    auto size = static_cast<size_t>(n);
    if (unlock && n >= unlocked_from) {
        Py_BEGIN_ALLOW_THREADS
        morvel::convert_text(s, from, to, size);
        Py_END_ALLOW_THREADS
    } else {
        morvel::convert_text(s, from, to, size);
    }
}

const char* name_of(style s) { return morvel::style_names[static_cast<int>(s)]; }

PyObject* nul_at(style s, Py_ssize_t index) {
    PyErr_Format(PyExc_ValueError, "morvel.%s() argument holds a NUL at index %zd", name_of(s), index);
    return nullptr;
}

// How many bytes a character of a str stands for, as UTF-8 counts them: a
// surrogate from U+DC80 to U+DCFF is the one byte that 'surrogateescape'
// made it of (so that a str from os.fsdecode converts as its bytes), any
// other surrogate the three bytes of its code point.
size_t bytes_of(Py_UCS4 c) {
    return 1u + (c >= 0x80) + (c >= 0x800) + (c >= 0x10000) - 2u * (c - 0xDC80u <= 0x7Fu);
}

// A str of characters `unit` beyond ASCII converts through a text of bytes
// that stand for its characters: its ASCII characters as they are and every
// other as bytes of 0x80, which every rule passes over alike, so that the
// ASCII bytes convert as in the str's UTF-8. Alternating case counts bytes,
// so there each character stands for as many as UTF-8 gives it; every other
// style reads a run of bytes from 0x80 up the same however long it is (such a
// byte is never a letter, separator or terminator, and a word that holds one
// is never a minor word), so there each character is one byte, and the loops
// are simple enough for the compiler to vectorize. The result is the str
// with each ASCII character replaced by its converted byte.
// One byte for each character: itself if ASCII, else 0x80.
template <typename unit>
void narrow(const unit* __restrict units, byte* __restrict to, Py_ssize_t length) {
    for (Py_ssize_t k = 0; k < length; ++k) to[k] = static_cast<byte>(units[k] < 0x80 ? units[k] : 0x80);
}

// Each character as it was, or its converted byte if ASCII.
template <typename unit>
void widen(const unit* __restrict units, const byte* __restrict out, unit* __restrict to, Py_ssize_t length) {
    for (Py_ssize_t k = 0; k < length; ++k) {
        const unit converted = out[k];  // read whatever the character, so that the loop vectorizes
        to[k] = units[k] < 0x80 ? converted : units[k];
    }
}

// Alternating case walks the characters one by one, but a run of `run`
// ASCII characters at once.
constexpr Py_ssize_t run = 8;

template <typename unit>
bool ascii_run(const unit* units, Py_ssize_t k, Py_ssize_t length) {
    if (k + run > length) return false;
    unit any = 0;
    for (Py_ssize_t j = 0; j < run; ++j) any |= units[k + j];
    return any < 0x80;
}

template <typename unit>
PyObject* convert_units(style s, PyObject* text, const unit* units, Py_ssize_t length) {
    const bool counted = s == style::alternating;
    size_t n = static_cast<size_t>(length);
    if (counted) {
        n = 0;
        for (Py_ssize_t k = 0; k < length; ++k) n += bytes_of(units[k]);
    }
    // Three bytes to spare, which a character's four bytes written at once
    // may reach past the end.
    byte stack[2 * stack_buffer + 3];
    byte* in = stack;
    if (n > stack_buffer) {
        in = static_cast<byte*>(PyMem_Malloc(2 * n + 3));
        if (in == nullptr) return PyErr_NoMemory();
    }
    byte* out = in + n + 3;
    if (counted) {
        for (Py_ssize_t k = 0, p = 0; k < length;) {
            if (ascii_run(units, k, length)) {
                narrow(units + k, in + p, run);
                k += run;
                p += run;
                continue;
            }
            in[p] = static_cast<byte>(units[k] < 0x80 ? units[k] : 0x80);
            in[p + 1] = in[p + 2] = in[p + 3] = 0x80;
            p += static_cast<Py_ssize_t>(bytes_of(units[k]));
            ++k;
        }
    } else {
        narrow(units, in, length);
    }
    PyObject* result = nullptr;
    if (std::memchr(in, 0, n) != nullptr) {
        Py_ssize_t k = 0;
        while (units[k] != 0) ++k;
        nul_at(s, k);
    } else {
        convert(s, reinterpret_cast<const char*>(in), reinterpret_cast<char*>(out), static_cast<Py_ssize_t>(n), true);
        result = PyUnicode_New(length, PyUnicode_MAX_CHAR_VALUE(text));
    }
    if (result != nullptr) {
        unit* to = static_cast<unit*>(PyUnicode_DATA(result));
        if (counted) {
            for (Py_ssize_t k = 0, p = 0; k < length;) {
                if (ascii_run(units, k, length)) {
                    for (Py_ssize_t j = 0; j < run; ++j) to[k + j] = out[p + j];
                    k += run;
                    p += run;
                    continue;
                }
                to[k] = units[k] < 0x80 ? static_cast<unit>(out[p]) : units[k];
                p += static_cast<Py_ssize_t>(bytes_of(units[k]));
                ++k;
            }
        } else {
            widen(units, out, to, length);
        }
    }
    if (in != stack) PyMem_Free(in);
    return result;
}

PyObject* convert_str(style s, PyObject* text) {
#if PY_VERSION_HEX < 0x030C0000
    if (PyUnicode_READY(text) < 0) return nullptr;
#endif
    const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
    const void* data = PyUnicode_DATA(text);
    switch (PyUnicode_KIND(text)) {
    case PyUnicode_1BYTE_KIND: {
        const bool ascii = PyUnicode_IS_ASCII(text);
        if (!ascii && s == style::alternating) return convert_units(s, text, static_cast<const Py_UCS1*>(data), length);
        auto in = static_cast<const char*>(data);
        if (auto nul = static_cast<const char*>(std::memchr(in, 0, static_cast<size_t>(length))))
            return nul_at(s, nul - in);
        PyObject* result = PyUnicode_New(length, ascii ? 127 : 255);
        if (result == nullptr) return nullptr;
        convert(s, in, static_cast<char*>(PyUnicode_DATA(result)), length, true);
        return result;
    }
    case PyUnicode_2BYTE_KIND:
        return convert_units(s, text, static_cast<const Py_UCS2*>(data), length);
    default:
        return convert_units(s, text, static_cast<const Py_UCS4*>(data), length);
    }
}

PyObject* convert_bytes(style s, const char* in, Py_ssize_t n, bool unlock) {
    if (auto nul = static_cast<const char*>(std::memchr(in, 0, static_cast<size_t>(n))))
        return nul_at(s, nul - in);
    PyObject* result = PyBytes_FromStringAndSize(nullptr, n);
    if (result == nullptr) return nullptr;
    convert(s, in, PyBytes_AS_STRING(result), n, unlock);
    return result;
}

// An error that reading the argument's buffer raised (a released
// memoryview, an exporter that refuses), raised again with the function's
// name before its message. Errors of other types, MemoryError among them,
// pass as they are.
PyObject* named_error(style s) {
    PyObject* kind = PyErr_Occurred();
    if (kind != PyExc_ValueError && kind != PyExc_TypeError && kind != PyExc_BufferError) return nullptr;
    Py_INCREF(kind);
#if PY_VERSION_HEX >= 0x030C0000
    PyObject* error = PyErr_GetRaisedException();
#else
    PyObject* type = nullptr;
    PyObject* error = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &error, &traceback);
    PyErr_NormalizeException(&type, &error, &traceback);  // an instance, whatever was raised
    Py_XDECREF(type);
    Py_XDECREF(traceback);
#endif
    // Where str() of the error fails, its own error is the one raised.
    PyObject* message = error != nullptr ? PyObject_Str(error) : nullptr;
    Py_XDECREF(error);
    if (message != nullptr) {
        PyErr_Format(kind, "morvel.%s() argument: %U", name_of(s), message);
        Py_DECREF(message);
    }
    Py_DECREF(kind);
    return nullptr;
}

PyObject* convert_object(style s, PyObject* text) {
    if (PyUnicode_Check(text)) return convert_str(s, text);
    if (PyBytes_Check(text)) return convert_bytes(s, PyBytes_AS_STRING(text), PyBytes_GET_SIZE(text), true);
    if (!PyObject_CheckBuffer(text)) {
        PyErr_Format(PyExc_TypeError, "morvel.%s() argument must be str or a bytes-like object, not '%s'",
                     name_of(s), Py_TYPE(text)->tp_name);
        return nullptr;
    }
    // Any other object with a buffer (bytearray, memoryview, array.array,
    // mmap) is read as its bytes. Another thread may write to it, so it keeps
    // the lock; a buffer that is not contiguous is copied first.
    Py_buffer view;
    if (PyObject_GetBuffer(text, &view, PyBUF_SIMPLE) == 0) {
        PyObject* result = convert_bytes(s, static_cast<const char*>(view.buf), view.len, false);
        PyBuffer_Release(&view);
        return result;
    }
    if (!PyErr_ExceptionMatches(PyExc_BufferError)) return named_error(s);
    PyErr_Clear();
    PyObject* copy = PyBytes_FromObject(text);
    if (copy == nullptr) return named_error(s);
    PyObject* result = convert_bytes(s, PyBytes_AS_STRING(copy), PyBytes_GET_SIZE(copy), false);
    Py_DECREF(copy);
    return result;
}

// Exhausted memory, wherever the conversion met it (a result, a buffer for
// a str beyond ASCII, a copy of a buffer that is not contiguous), raised as
// a MemoryError that names the function: CPython's own has no message.
PyObject* converted(style s, PyObject* text) {
    PyObject* result = convert_object(s, text);
    if (result == nullptr && PyErr_ExceptionMatches(PyExc_MemoryError)) {
        PyErr_Clear();
        PyErr_Format(PyExc_MemoryError, "morvel.%s() could not allocate memory to convert the text", name_of(s));
    }
    return result;
}

#define MORVEL_PY_FUNCTION(name, kind) \
    PyObject* py_##name(PyObject*, PyObject* text) { return converted(style::name, text); }
MORVEL_STYLES(MORVEL_PY_FUNCTION)
#undef MORVEL_PY_FUNCTION

PyObject* py_version(PyObject*, PyObject*) { return PyUnicode_FromString(MORVEL_VERSION); }

// Each style's rule in a line or two, for help().
#define MORVEL_PY_SIGNATURE(name) #name "(text, /)\n--\n\n"
const char* const docs[morvel::style_count] = {
    MORVEL_PY_SIGNATURE(lower) "Lower case: 'Hello, World!' -> 'hello, world!'",
    MORVEL_PY_SIGNATURE(upper) "Upper case: 'Hello, World!' -> 'HELLO, WORLD!'",
    MORVEL_PY_SIGNATURE(inverse) "Inverse case, each letter swapped: 'Hello, World!' -> 'hELLO, wORLD!'",
    MORVEL_PY_SIGNATURE(alternating)
    "Alternating case by UTF-8 byte position, lower at even positions and\n"
    "upper at odd ones: 'Hello, World!' -> 'hElLo, WoRlD!'",
    MORVEL_PY_SIGNATURE(sentence)
    "Sentence case: lowered, then the first letter of the text and the first\n"
    "letter after each '.', '!' or '?' raised: 'WHAT?yes!no' -> 'What?Yes!No'",
    MORVEL_PY_SIGNATURE(capitalized)
    "Every word capitalized; words are separated by tab, LF, CR and space:\n"
    "'a WALK in the park' -> 'A Walk In The Park'",
    MORVEL_PY_SIGNATURE(title)
    "Title case: as capitalized, but after the first word the minor words\n"
    "stay lower case; words are separated by tab, LF and space:\n"
    "'a WALK in the park' -> 'A Walk in the Park'",
};
#undef MORVEL_PY_SIGNATURE

PyMethodDef methods[] = {
#define MORVEL_PY_METHOD(name, kind) {#name, py_##name, METH_O, docs[static_cast<int>(style::name)]},
    MORVEL_STYLES(MORVEL_PY_METHOD)
#undef MORVEL_PY_METHOD
    {"version", py_version, METH_NOARGS, "version()\n--\n\nThe library's version text, '" MORVEL_VERSION "'."},
    {nullptr, nullptr, 0, nullptr},
};

// The functions are the package's (morvel/__init__.py imports them all), so
// that CPython's own messages, a wrong number of arguments among them, name
// morvel.title() as every other error does, not morvel._morvel.title().
int publish(PyObject* module) {
    PyObject* package = PyUnicode_FromString("morvel");
    if (package == nullptr) return -1;
    int set = 0;
    for (const PyMethodDef* method = methods; set == 0 && method->ml_name != nullptr; ++method) {
        PyObject* function = PyObject_GetAttrString(module, method->ml_name);
        set = function == nullptr ? -1 : PyObject_SetAttrString(function, "__module__", package);
        Py_XDECREF(function);
    }
    Py_DECREF(package);
    return set;
}

int exec_module(PyObject* module) {
    if (publish(module) < 0) return -1;
    return PyModule_AddStringConstant(module, "__version__", MORVEL_VERSION);
}

PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {0, nullptr},
};

PyModuleDef definition = {
    PyModuleDef_HEAD_INIT, "morvel._morvel", "The seven styles over the conversion core.", 0, methods,
    slots, nullptr, nullptr, nullptr,
};

}  // namespace

#if defined(__GNUC__) && PY_VERSION_HEX < 0x03090000
// Before 3.9, PyMODINIT_FUNC does not mark the function exported, and the
// module is built with hidden visibility.
extern "C" __attribute__((visibility("default"))) PyObject* PyInit__morvel();
#endif
PyMODINIT_FUNC PyInit__morvel() { return PyModuleDef_Init(&definition); }
