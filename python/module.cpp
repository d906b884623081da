// The morvel extension module, morvel._morvel: the seven styles as METH_O
// functions over the conversion core, which is compiled into the module.
//
// A str's UTF-8 is read where CPython already holds it (an ASCII str is its
// own UTF-8; another str may carry a cached copy); bytes are read in place.
// The result is written once, straight into the object returned: an ASCII or
// Latin-1 str gives a str of the same kind and length, bytes give bytes. Only
// a str of wider characters (and alternating case of a Latin-1 str) converts
// its UTF-8 into a scratch buffer that is decoded once.
//
// It uses CPython's full API: the limited API has no way to make a str from
// a buffer but decoding it again, which makes lower of an 18-byte ASCII str
// take half as long again and of 4 KiB three times as long (see
// docs/performance.md), nor to ask whether a str holds a UTF-8 copy without
// making one that then stays with the str.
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

// Texts beyond ASCII up to this long convert through a buffer on the stack.
constexpr Py_ssize_t stack_buffer = 512;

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

PyObject* nul_at(Py_ssize_t index) {
    PyErr_Format(PyExc_ValueError, "morvel: the text holds a NUL at index %zd", index);
    return nullptr;
}

// A str's UTF-8 when CPython holds one (the str itself, if ASCII), or null.
const char* held_utf8(PyObject* text, Py_ssize_t* size) {
    if (PyUnicode_IS_COMPACT_ASCII(text)) {
        *size = PyUnicode_GET_LENGTH(text);
        return static_cast<const char*>(PyUnicode_DATA(text));
    }
    auto compact = reinterpret_cast<PyCompactUnicodeObject*>(text);
    *size = compact->utf8_length;
    return compact->utf8;
}

PyObject* convert_str(style s, PyObject* text) {
#if PY_VERSION_HEX < 0x030C0000
    if (PyUnicode_READY(text) < 0) return nullptr;
#endif
    Py_ssize_t length = PyUnicode_GET_LENGTH(text);
    // Every rule reads only ASCII bytes and passes over any other, so a str
    // of one byte a character converts in place of its UTF-8 in all styles
    // but alternating, which counts UTF-8 bytes: an ASCII str is its UTF-8,
    // and a Latin-1 str's characters from U+0080 on stay what they are.
    bool ascii = PyUnicode_IS_COMPACT_ASCII(text);
    if (ascii || (PyUnicode_IS_COMPACT(text) && PyUnicode_KIND(text) == PyUnicode_1BYTE_KIND &&
                  s != style::alternating)) {
        auto in = static_cast<const char*>(PyUnicode_DATA(text));
        if (auto nul = static_cast<const char*>(std::memchr(in, 0, static_cast<size_t>(length))))
            return nul_at(nul - in);
        PyObject* result = PyUnicode_New(length, ascii ? 127 : 255);
        if (result == nullptr) return nullptr;
        convert(s, in, static_cast<char*>(PyUnicode_DATA(result)), length, true);
        return result;
    }
    // Beyond ASCII: the UTF-8 CPython caches, else a temporary encoding that
    // lets a str decoded with 'surrogateescape' convert like its bytes.
    PyObject* encoded = nullptr;
    Py_ssize_t n = 0;
    const char* in = PyUnicode_IS_COMPACT(text) ? held_utf8(text, &n) : nullptr;
    if (in == nullptr) {
        encoded = PyUnicode_AsEncodedString(text, "utf-8", "surrogateescape");
        if (encoded == nullptr) return nullptr;
        in = PyBytes_AS_STRING(encoded);
        n = PyBytes_GET_SIZE(encoded);
    }
    PyObject* result = nullptr;
    if (std::memchr(in, 0, static_cast<size_t>(n))) {
        nul_at(PyUnicode_FindChar(text, 0, 0, length, 1));
    } else {
        char stack[stack_buffer];
        char* out = n <= stack_buffer ? stack : static_cast<char*>(PyMem_Malloc(static_cast<size_t>(n)));
        if (out == nullptr) {
            PyErr_NoMemory();
        } else {
            convert(s, in, out, n, true);
            result = PyUnicode_DecodeUTF8(out, n, "surrogateescape");
            if (out != stack) PyMem_Free(out);
        }
    }
    Py_XDECREF(encoded);
    return result;
}

PyObject* convert_bytes(style s, const char* in, Py_ssize_t n, bool unlock) {
    if (auto nul = static_cast<const char*>(std::memchr(in, 0, static_cast<size_t>(n))))
        return nul_at(nul - in);
    PyObject* result = PyBytes_FromStringAndSize(nullptr, n);
    if (result == nullptr) return nullptr;
    convert(s, in, PyBytes_AS_STRING(result), n, unlock);
    return result;
}

PyObject* convert_object(style s, PyObject* text) {
    if (PyUnicode_Check(text)) return convert_str(s, text);
    if (PyBytes_Check(text)) return convert_bytes(s, PyBytes_AS_STRING(text), PyBytes_GET_SIZE(text), true);
    if (!PyByteArray_Check(text) && !PyMemoryView_Check(text)) {
        PyErr_Format(PyExc_TypeError, "morvel: expected str, bytes, bytearray or memoryview, not %s",
                     Py_TYPE(text)->tp_name);
        return nullptr;
    }
    // Another thread may write to a bytearray or memoryview, so these keep
    // the lock; a view that is not contiguous is copied first.
    Py_buffer view;
    if (PyObject_GetBuffer(text, &view, PyBUF_SIMPLE) == 0) {
        PyObject* result = convert_bytes(s, static_cast<const char*>(view.buf), view.len, false);
        PyBuffer_Release(&view);
        return result;
    }
    if (!PyErr_ExceptionMatches(PyExc_BufferError)) return nullptr;
    PyErr_Clear();
    PyObject* copy = PyBytes_FromObject(text);
    if (copy == nullptr) return nullptr;
    PyObject* result = convert_bytes(s, PyBytes_AS_STRING(copy), PyBytes_GET_SIZE(copy), false);
    Py_DECREF(copy);
    return result;
}

#define MORVEL_PY_FUNCTION(name, kind) \
    PyObject* py_##name(PyObject*, PyObject* text) { return convert_object(style::name, text); }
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

int exec_module(PyObject* module) {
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

PyMODINIT_FUNC PyInit__morvel() { return PyModuleDef_Init(&definition); }
