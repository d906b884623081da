// morvel.wasm: the conversion core (core.h) as a WebAssembly module with no
// imports, for the package's WebAssembly side (wasm.mjs) in Node, in browsers
// and in the page of web/. The JavaScript side owns every buffer it passes:
// it takes them with morvel_alloc and gives them back with morvel_release,
// and the module keeps no state between calls.
//
// Exports, beside the module's memory:
//   morvel_alloc(n)           n bytes from the module's allocator, or 0
//   morvel_release(p)         gives back a block of morvel_alloc (0 is ignored)
//   morvel_convert(s, in, out, n)
//                             converts the whole text in[0, n) into out[0, n)
//                             in style s (0 lower ... 6 title, as core.h lists
//                             them); in and out do not overlap
//   morvel_find_nul(p, n)     the index of the first NUL in p[0, n), or n
//   morvel_state_new()        a text's start state for morvel_convert_span,
//                             released with morvel_release; 0 when memory is
//                             exhausted
//   morvel_convert_span(s, in, out, n, state, lines, last)
//                             one span of a text cut into many, as core.h's
//                             convert_span: returns how many bytes it
//                             converted (a title span that is not the last may
//                             hold back up to three, to pass again)
//   morvel_version()          the version text, NUL-terminated

#include <cstdlib>
#include <new>

#include <wasm_simd128.h>

#include "core.h"
#include "morvel.h"

#define MORVEL_WASM_EXPORT(name) extern "C" __attribute__((export_name(#name), visibility("default")))

namespace {

constexpr char version_text[] = MORVEL_VERSION;

}  // namespace

MORVEL_WASM_EXPORT(morvel_alloc) void* morvel_alloc(std::size_t n) { return std::malloc(n == 0 ? 1 : n); }

MORVEL_WASM_EXPORT(morvel_release) void morvel_release(void* p) { std::free(p); }

MORVEL_WASM_EXPORT(morvel_convert)
int morvel_convert(unsigned s, const morvel::byte* in, morvel::byte* out, std::size_t n) {
    if (s >= static_cast<unsigned>(morvel::style_count)) return -1;
    morvel::convert_text(static_cast<morvel::style>(s), in, out, n);
    return 0;
}

// 128 bytes at a time (the engines' own search of a typed array looks at one
// byte at a time), then 16, then a block that ends at n where those found
// none; the block that holds a NUL, byte by byte.
MORVEL_WASM_EXPORT(morvel_find_nul) std::size_t morvel_find_nul(const morvel::byte* p, std::size_t n) {
    const auto has_nul = [](v128_t v) { return wasm_v128_any_true(wasm_i8x16_eq(v, wasm_i8x16_splat(0))); };
    const auto least = [p](std::size_t at) {
        const v128_t a = wasm_u8x16_min(wasm_v128_load(p + at), wasm_v128_load(p + at + 16));
        const v128_t b = wasm_u8x16_min(wasm_v128_load(p + at + 32), wasm_v128_load(p + at + 48));
        return wasm_u8x16_min(a, b);
    };
    std::size_t i = 0;
    for (; i + 128 <= n; i += 128)
        if (has_nul(wasm_u8x16_min(least(i), least(i + 64)))) break;
    for (; i + 16 <= n; i += 16)
        if (has_nul(wasm_v128_load(p + i))) break;
    if (i + 16 > n && n >= 16 && !has_nul(wasm_v128_load(p + n - 16))) return n;
    while (i < n && p[i] != 0) ++i;
    return i;
}

MORVEL_WASM_EXPORT(morvel_state_new) morvel::carry* morvel_state_new() {
    void* p = std::malloc(sizeof(morvel::carry));
    return p == nullptr ? nullptr : new (p) morvel::carry{};
}

MORVEL_WASM_EXPORT(morvel_convert_span)
std::size_t morvel_convert_span(unsigned s, const morvel::byte* in, morvel::byte* out, std::size_t n,
                                morvel::carry* state, int lines, int last) {
    if (s >= static_cast<unsigned>(morvel::style_count)) return 0;
    return morvel::convert_span(static_cast<morvel::style>(s), in, out, n, *state,
                                lines != 0 ? morvel::mode::lines : morvel::mode::whole, last != 0);
}

MORVEL_WASM_EXPORT(morvel_version) const char* morvel_version_text() { return version_text; }
