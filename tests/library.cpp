/*
 * Loads the built library at run time, keeps its exports in one table of function pointers, and
 * checks conversions made through that table. The first call of api() runs load(), which opens the
 * file named by library_path() and looks each export up by name; later calls return the same
 * table. The style table pairs each converting export with its reference form, and
 * converts_as_reference() runs both on one text held in a heap_text. Results are released through
 * the library's own free export.
 */
#include "library.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "reference.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#ifndef MORVEL_LIBRARY_PATH
#error "the build passes MORVEL_LIBRARY_PATH, the path of the built library"
#endif

namespace {

[[noreturn]] void cannot_load(const std::string& what) {
    std::fprintf(stderr, "cannot load the morvel library %s: %s\n", library_path().c_str(), what.c_str());
    std::exit(1);
}

#if defined(_WIN32)

// Fills error only when it returns null, and load() reads it only then.
void* open_library(const std::string& path, std::string& error) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        // A cross-built test may see the build's path in another form; the
        // DLL beside the program or on PATH is found by its file name.
        const std::size_t slash = path.find_last_of("/\\");
        // For example, out/bin/x.dll is retried as x.dll, which leaves the folder to the system's
        // DLL search. A path without a slash gets no second try.
        if (slash != std::string::npos) module = LoadLibraryA(path.substr(slash + 1).c_str());
    }
    if (module == nullptr) error = "LoadLibraryA failed with error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(module);
}

using export_address = FARPROC;

export_address look_up(void* library, const char* name) {
    return GetProcAddress(static_cast<HMODULE>(library), name);
}

#else

void* open_library(const std::string& path, std::string& error) {
    // RTLD_NOW makes an unresolved symbol fail here instead of at a later call; RTLD_LOCAL keeps
    // the exports out of global lookup, so they are reached through this handle.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror may return null, and a std::string must not be built from a null pointer.
        const char* message = dlerror();
        error = message != nullptr ? message : "dlopen failed";
    }
    return handle;
}

using export_address = void*;

export_address look_up(void* library, const char* name) { return dlsym(library, name); }

#endif

// Copies the address bytewise, since a direct conversion from an object pointer to a function
// pointer is not portable. When the name is absent, out is left as it was.
template <class F>
bool find_export(void* library, const char* name, F& out) {
    const export_address address = look_up(library, name);
    if (address == nullptr) return false;
    static_assert(sizeof out == sizeof address, "a function pointer fits an export address");
    std::memcpy(&out, &address, sizeof out);
    return true;
}

morvel_api load() {
    std::string error;
    void* library = open_library(library_path(), error);
    if (library == nullptr) cannot_load(error);
    morvel_api a{};
    // Generic in fn because version and free have other signatures than the converting exports.
    const auto need = [&](const char* name, auto& fn) {
        if (!find_export(library, name, fn)) cannot_load(std::string("no export named ") + name);
    };
    need("morvel_version", a.version);
    need("morvel_lower", a.lower);
    need("morvel_upper", a.upper);
    need("morvel_inverse", a.inverse);
    need("morvel_alternating", a.alternating);
    need("morvel_sentence", a.sentence);
    need("morvel_capitalized", a.capitalized);
    need("morvel_title", a.title);
    need("morvel_free", a.free);
    return a;  // the library stays loaded for the life of the test program
}

}  // namespace

std::string library_path() {
    const char* from_env = std::getenv("MORVEL_LIBRARY");
    // A variable that is set but empty counts as unset.
    if (from_env != nullptr && *from_env != '\0') return from_env;
    return MORVEL_LIBRARY_PATH;
}

const morvel_api& api() {
    // A local static is initialised once even when several threads arrive together.
    static const morvel_api loaded = load();
    return loaded;
}

// Holds member pointers, not addresses, so building the table does not load the library;
// style::fn() does that on first use.
const style styles[7] = {
    {"lower", &morvel_api::lower, ref::lower},
    {"upper", &morvel_api::upper, ref::upper},
    {"inverse", &morvel_api::inverse, ref::inverse},
    {"alternating", &morvel_api::alternating, ref::alternating},
    {"sentence", &morvel_api::sentence, ref::sentence},
    {"capitalized", &morvel_api::capitalized, ref::capitalized},
    {"title", &morvel_api::title, ref::title},
};

// With text "ab" and offset 3, the block is three filler bytes, "ab" and the NUL, six bytes in
// all, and c_str() points at index 3.
heap_text::heap_text(std::string_view text, std::size_t offset, std::string_view after_nul)
    : offset_(offset) {
    image_.assign(offset, '\x5a');
    image_.append(text);
    image_.push_back('\0');
    image_.append(after_nul);
    block_ = static_cast<char*>(std::malloc(image_.size()));
    if (block_ == nullptr) std::abort();
    std::memcpy(block_, image_.data(), image_.size());
}

heap_text::~heap_text() { std::free(block_); }

bool heap_text::untouched() const { return std::memcmp(block_, image_.data(), image_.size()) == 0; }

std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // The backslash is escaped too, so an escape in the output cannot be mistaken for literal
        // text.
        if (b >= 0x20 && b < 0x7f && b != '\\') {
            out.push_back(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
        }
    }
    return out;
}

::testing::AssertionResult converts_as_reference(const style& s, std::string_view text, std::size_t offset,
                                                 std::string_view after_nul) {
    // The export stops at the first NUL, so the reference gets the same cut; without a NUL, find
    // gives npos and the whole text is kept.
    const std::string_view valid = text.substr(0, text.find('\0'));
    const heap_text input(text, offset, after_nul);
    char* result = s.fn()(input.c_str());
    const auto failure = [&]() {
        return ::testing::AssertionFailure() << "morvel_" << s.name << " of \"" << escaped(valid)
                                             << "\" (" << valid.size() << " bytes at offset " << offset
                                             << ")";
    };
    if (result == nullptr) return failure() << " returned null";
    const std::string got(result);
    // Released before the checks, so that no failure return leaks the result.
    api().free(result);
    if (!input.untouched()) return failure() << " wrote to its input";
    // Equal lengths keep both indexes in the loop below within range.
    if (got.size() != valid.size()) return failure() << " returned " << got.size() << " bytes";
    for (std::size_t i = 0; i < got.size(); ++i) {
        const auto in = static_cast<unsigned char>(valid[i]);
        const auto out = static_cast<unsigned char>(got[i]);
        const bool same = in == out;
        // 'A' (0x41) may become 0x61, but '[' (0x5b) turning into '{' (0x7b) fails, although it
        // also moves by 0x20.
        const bool case_moved = (ref::is_capital(in) && out == in + 0x20) || (ref::is_small(in) && out == in - 0x20);
        if (!same && !case_moved)
            return failure() << " changed byte " << i << " from 0x" << std::hex << int{in} << " to 0x" << int{out};
    }
    const std::string want = s.reference(valid);
    if (got != want) {
        // The strings are known to differ here, so the scan stops at the first unequal byte.
        std::size_t at = 0;
        while (got[at] == want[at]) ++at;
        return failure() << "\n  gave \"" << escaped(got) << "\"\n  want \"" << escaped(want)
                         << "\"\n  first difference at byte " << at;
    }
    return ::testing::AssertionSuccess();
}

std::string convert(convert_fn fn, const char* text) {
    char* result = fn(text);
    if (result == nullptr) return "<null>";
    std::string out(result);
    api().free(result);
    return out;
}
