// morvel.node: the seven styles for Node.js, a Node-API addon over the
// conversion core (core.h), which is compiled into it.
//
// A string is read as UTF-8 (a lone surrogate becomes U+FFFD, as in every
// UTF-8 encoding of Node), converted and made a string again; a text of ASCII
// only is made a one-byte string straight from its bytes. A Buffer or any
// other Uint8Array is converted straight into a new Buffer of the same
// length, which index.js allocates. A NUL inside is a RangeError that gives its index in the
// argument's own units (UTF-16 code units of a string, bytes of a buffer);
// any other argument is a TypeError, exhausted memory an Error with code
// ENOMEM. Each function finds its style in its own data pointer: the addon
// keeps no state, so it loads in any number of worker threads at once.

#include <node_api.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core.h"
#include "morvel.h"

namespace {

using morvel::byte;
using morvel::style;
using std::size_t;

// A string whose UTF-8 form and result both fit here is converted without
// an allocation: UTF-8 takes at most three bytes for each UTF-16 unit.
constexpr size_t stack_bytes = 32 * 1024;

// Memory from std::malloc for a text too large for the stack; freed when it
// goes out of scope.
struct heap_block {
    byte* data = nullptr;
    ~heap_block() { std::free(data); }
};

const char* name_of(style s) { return morvel::style_names[static_cast<int>(s)]; }

void throw_no_memory(napi_env env, style s) {
    char message[96];
    std::snprintf(message, sizeof message, "morvel.%s: could not allocate memory for the result", name_of(s));
    napi_throw_error(env, "ENOMEM", message);
}

// A failed call of Node-API that set no exception of its own is taken for
// exhausted memory; one that did (a string longer than V8 allows) lets its
// exception through.
napi_value fail(napi_env env, style s) {
    bool pending = false;
    napi_is_exception_pending(env, &pending);
    if (!pending) throw_no_memory(env, s);
    return nullptr;
}

void throw_nul(napi_env env, style s, size_t index) {
    char message[96];
    std::snprintf(message, sizeof message, "morvel.%s: the text holds a NUL at index %zu", name_of(s), index);
    napi_throw_range_error(env, "ERR_INVALID_ARG_VALUE", message);
}

// What an object is, for a TypeError: "an instance of" its constructor's
// name, of any length, in memory from std::malloc (nullptr when there is no
// name or no memory for it). Reading it may run the caller's code (a getter,
// a Proxy's trap); what that throws is dropped, and the object is then just
// "an object".
char* constructor_name(napi_env env, napi_value value) {
    napi_value constructor = nullptr;
    napi_value name = nullptr;
    napi_valuetype type = napi_undefined;
    size_t length = 0;
    char* text = nullptr;
    if (napi_get_named_property(env, value, "constructor", &constructor) == napi_ok &&
        napi_typeof(env, constructor, &type) == napi_ok && type == napi_function &&
        napi_get_named_property(env, constructor, "name", &name) == napi_ok &&
        napi_typeof(env, name, &type) == napi_ok && type == napi_string &&
        napi_get_value_string_utf8(env, name, nullptr, 0, &length) == napi_ok && length > 0) {
        text = static_cast<char*>(std::malloc(length + 1));
        if (text != nullptr && napi_get_value_string_utf8(env, name, text, length + 1, &length) != napi_ok) {
            std::free(text);
            text = nullptr;
        }
    }
    napi_value dropped;
    napi_get_and_clear_last_exception(env, &dropped);
    return text;
}

void throw_type(napi_env env, style s, napi_value value, napi_valuetype type, const char* what) {
    static constexpr const char* names[] = {"undefined", "null", "boolean", "number", "string",
                                            "symbol", "object", "function", "external", "bigint"};
    static constexpr const char format[] = "morvel.%s: the text must be a string, Buffer or Uint8Array; received %s%s";
    heap_block name;
    const char* prefix = "";
    if (what == nullptr && type == napi_null) {
        what = "null";
    } else if (what == nullptr && type == napi_object) {
        name.data = reinterpret_cast<byte*>(constructor_name(env, value));
        prefix = name.data != nullptr ? "an instance of " : "";
        what = name.data != nullptr ? reinterpret_cast<const char*>(name.data) : "an object";
    } else if (what == nullptr) {
        prefix = "type ";
        what = names[type];
    }
    char local[256];
    heap_block heap;
    char* message = local;
    const int length = std::snprintf(local, sizeof local, format, name_of(s), prefix, what);
    if (length >= static_cast<int>(sizeof local)) {
        heap.data = static_cast<byte*>(std::malloc(static_cast<size_t>(length) + 1));
        if (heap.data != nullptr) {
            message = reinterpret_cast<char*>(heap.data);
            std::snprintf(message, static_cast<size_t>(length) + 1, format, name_of(s), prefix, what);
        }
    }
    // Without memory for a long name the message ends where the local buffer does.
    napi_throw_type_error(env, "ERR_INVALID_ARG_TYPE", message);
}

// The UTF-16 index of the character that starts at UTF-8 byte `at`: one unit
// for each character before it, two for each of four bytes.
size_t utf16_index(const byte* text, size_t at) {
    size_t units = 0;
    for (size_t k = 0; k < at; ++k) {
        if ((text[k] & 0xC0) != 0x80) units += (text[k] >= 0xF0) ? 2 : 1;
    }
    return units;
}

// The result string of a text that is not all ASCII, from its UTF-16 units
// and the converted UTF-8 `out` (n bytes): only ASCII letters ever change, so
// each ASCII unit takes its converted byte and every other unit stays as it
// is (a lone surrogate becomes U+FFFD, as the UTF-8 read made it). This is
// several times faster than V8's reading of UTF-8 with characters beyond
// ASCII. `spare` (at least `units` bytes, no longer needed) takes the
// Latin-1 form when every unit fits in a byte.
napi_value string_from_units(napi_env env, style s, napi_value value, size_t units, const byte* out, size_t n,
                             byte* spare) {
    char16_t local[4096];
    heap_block heap;
    char16_t* u = local;
    if (units + 1 > sizeof local / sizeof local[0]) {
        heap.data = static_cast<byte*>(std::malloc(2 * (units + 1)));
        if (heap.data == nullptr) return fail(env, s);
        u = reinterpret_cast<char16_t*>(heap.data);
    }
    size_t got = 0;
    if (napi_get_value_string_utf16(env, value, u, units + 1, &got) != napi_ok) return fail(env, s);
    unsigned widest = 0;
    size_t p = 0;
    size_t k = 0;
    while (k < got && p < n) {
        // Four ASCII units at once.
        std::uint64_t four;
        if (k + 4 <= got && p + 4 <= n) {
            std::memcpy(&four, u + k, sizeof four);
            if ((four & 0xFF80FF80FF80FF80u) == 0) {
                for (int j = 0; j < 4; ++j) u[k + j] = out[p + j];
                k += 4;
                p += 4;
                continue;
            }
        }
        const unsigned c = u[k];
        if (c < 0x80) {
            u[k] = out[p];
            p += 1;
        } else if (c < 0x800) {
            p += 2;
        } else if (c >= 0xD800 && c < 0xDC00 && k + 1 < got && u[k + 1] >= 0xDC00 && u[k + 1] < 0xE000) {
            p += 4;
            ++k;
        } else {
            if (c >= 0xD800 && c < 0xE000) u[k] = 0xFFFD;
            p += 3;
        }
        if (u[k] > widest) widest = u[k];
        ++k;
    }
    napi_value result;
    napi_status status;
    if (k != got || p != n || got != units) {
        // Never expected: the units and the UTF-8 read disagree, so the
        // UTF-8 result is read as it is.
        status = napi_create_string_utf8(env, reinterpret_cast<const char*>(out), n, &result);
    } else if (widest <= 0xFF) {
        for (size_t j = 0; j < units; ++j) spare[j] = static_cast<byte>(u[j]);
        status = napi_create_string_latin1(env, reinterpret_cast<const char*>(spare), units, &result);
    } else {
        status = napi_create_string_utf16(env, u, units, &result);
    }
    if (status != napi_ok) return fail(env, s);
    return result;
}

napi_value convert_string(napi_env env, style s, napi_value value) {
    size_t units = 0;
    if (napi_get_value_string_utf16(env, value, nullptr, 0, &units) != napi_ok) return fail(env, s);
    const size_t capacity = 3 * units + 1;
    byte local[stack_bytes];
    heap_block heap_in;
    heap_block heap_out;
    byte* in = local;
    if (capacity + 3 * units > stack_bytes) {
        heap_in.data = static_cast<byte*>(std::malloc(capacity));
        if (heap_in.data == nullptr) return fail(env, s);
        in = heap_in.data;
    }
    size_t n = 0;
    if (napi_get_value_string_utf8(env, value, reinterpret_cast<char*>(in), capacity, &n) != napi_ok)
        return fail(env, s);
    if (const void* nul = std::memchr(in, 0, n)) {
        throw_nul(env, s, utf16_index(in, static_cast<size_t>(static_cast<const byte*>(nul) - in)));
        return nullptr;
    }
    byte* out = in + capacity;
    if (in != local) {
        heap_out.data = static_cast<byte*>(std::malloc(n + 1));
        if (heap_out.data == nullptr) return fail(env, s);
        out = heap_out.data;
    }
    morvel::convert_text(s, in, out, n);
    // More bytes than units: not all ASCII.
    if (n != units) return string_from_units(env, s, value, units, out, n, in);
    // ASCII only, which Latin-1 reads as it is.
    napi_value result;
    if (napi_create_string_latin1(env, reinterpret_cast<const char*>(out), n, &result) != napi_ok) return fail(env, s);
    return result;
}

// Converts a Uint8Array into `into`, a Buffer of its length that index.js
// allocated (Buffer.allocUnsafe, from Node's pool when it is small: faster
// than any buffer Node-API can make), and returns `into`. A Uint8Array over a
// growable SharedArrayBuffer that another thread grew since index.js read its
// length converts, as it is now, into a new Buffer of its new length.
napi_value convert_bytes(napi_env env, style s, napi_value value, napi_value into) {
    napi_typedarray_type type;
    size_t n = 0;
    void* data = nullptr;
    napi_value buffer;
    size_t offset = 0;
    if (napi_get_typedarray_info(env, value, &type, &n, &data, &buffer, &offset) != napi_ok) return fail(env, s);
    if (type != napi_uint8_array) {
        throw_type(env, s, value, napi_object, nullptr);
        return nullptr;
    }
    void* out = nullptr;
    size_t m = 0;
    bool typed = false;
    if (napi_is_typedarray(env, into, &typed) != napi_ok || !typed ||
        napi_get_typedarray_info(env, into, &type, &m, &out, nullptr, nullptr) != napi_ok || type != napi_uint8_array) {
        char message[96];
        std::snprintf(message, sizeof message, "morvel.%s: the result must be a Buffer of the text's length", name_of(s));
        napi_throw_type_error(env, "ERR_INVALID_ARG_TYPE", message);
        return nullptr;
    }
    if (n == 0) {
        // A Uint8Array over a detached ArrayBuffer has no bytes, and no text.
        bool detached = false;
        if (napi_is_detached_arraybuffer(env, buffer, &detached) != napi_ok) return fail(env, s);
        if (detached) {
            throw_type(env, s, value, napi_object, "a Uint8Array over a detached ArrayBuffer");
            return nullptr;
        }
    }
    const byte* in = static_cast<const byte*>(data);
    // Another thread may write a SharedArrayBuffer while it is converted: the
    // text is then converted from a private copy of it.
    bool unshared = true;
    if (napi_is_arraybuffer(env, buffer, &unshared) != napi_ok) return fail(env, s);
    heap_block copy;
    if (!unshared && n > 0) {
        copy.data = static_cast<byte*>(std::malloc(n));
        if (copy.data == nullptr) return fail(env, s);
        std::memcpy(copy.data, in, n);
        in = copy.data;
    }
    if (n > 0) {
        if (const void* nul = std::memchr(in, 0, n)) {
            throw_nul(env, s, static_cast<size_t>(static_cast<const byte*>(nul) - in));
            return nullptr;
        }
    }
    if (m != n && napi_create_buffer(env, n, &out, &into) != napi_ok) return fail(env, s);
    if (n > 0) morvel::convert_text(s, in, static_cast<byte*>(out), n);
    return into;
}

napi_value convert(napi_env env, napi_callback_info info) {
    size_t argc = 2;
    napi_value argv[2];
    void* data = nullptr;
    if (napi_get_cb_info(env, info, &argc, argv, nullptr, &data) != napi_ok) return nullptr;
    const auto s = static_cast<style>(reinterpret_cast<std::uintptr_t>(data));
    napi_valuetype type;
    if (napi_typeof(env, argv[0], &type) != napi_ok) return nullptr;
    if (type == napi_string) return convert_string(env, s, argv[0]);
    bool typed = false;
    if (type == napi_object && napi_is_typedarray(env, argv[0], &typed) == napi_ok && typed)
        return convert_bytes(env, s, argv[0], argv[1]);
    throw_type(env, s, argv[0], type, nullptr);
    return nullptr;
}

napi_value version(napi_env env, napi_callback_info) {
    napi_value result = nullptr;
    napi_create_string_latin1(env, MORVEL_VERSION, NAPI_AUTO_LENGTH, &result);
    return result;
}

}  // namespace

NAPI_MODULE_INIT() {
    // The styles in the core's order, from which index.js makes its functions.
    napi_value styles;
    if (napi_create_array_with_length(env, morvel::style_count, &styles) != napi_ok) return nullptr;
    for (int k = 0; k < morvel::style_count; ++k) {
        napi_value name;
        if (napi_create_string_latin1(env, morvel::style_names[k], NAPI_AUTO_LENGTH, &name) != napi_ok ||
            napi_set_element(env, styles, static_cast<uint32_t>(k), name) != napi_ok)
            return nullptr;
    }
    napi_property_descriptor properties[morvel::style_count + 2] = {};
    for (int k = 0; k < morvel::style_count; ++k) {
        properties[k].utf8name = morvel::style_names[k];
        properties[k].method = convert;
        properties[k].attributes = napi_enumerable;
        properties[k].data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(k));
    }
    properties[morvel::style_count].utf8name = "version";
    properties[morvel::style_count].method = version;
    properties[morvel::style_count].attributes = napi_enumerable;
    properties[morvel::style_count + 1].utf8name = "styles";
    properties[morvel::style_count + 1].value = styles;
    properties[morvel::style_count + 1].attributes = napi_enumerable;
    if (napi_define_properties(env, exports, morvel::style_count + 2, properties) != napi_ok) return nullptr;
    return exports;
}
