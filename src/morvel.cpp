// morvel: seven letter-case styles over NUL-terminated byte strings.
//
// Every converting export runs one frame: reject null, measure, allocate n + 1
// bytes, write the converted copy, end it with NUL. The style writes the
// converted copy straight from the input into the result, through the core's
// choice of form (choice.h), which picks the form for the text's length and
// the CPU on every call. The library keeps no state of its own: nothing is
// remembered from one call to the next, and nothing of the library's runs
// when it is loaded.

#include "morvel.h"

#include <cstdlib>
#include <cstring>

#include "choice.h"

namespace morvel {
namespace {

// The conversion frame shared by the seven converting exports.
template <style s>
char* convert(const char* text) noexcept {
    if (text == nullptr) return nullptr;
    const size_t n = std::strlen(text);
    auto* out = static_cast<byte*>(std::malloc(n + 1));
    if (out == nullptr) return nullptr;
    convert_text<s>(reinterpret_cast<const byte*>(text), out, n);
    out[n] = '\0';
    return reinterpret_cast<char*>(out);
}

constexpr char version_text[] = MORVEL_VERSION;

}  // namespace
}  // namespace morvel

extern "C" {

MORVEL_API const char* morvel_version(void) { return morvel::version_text; }
#define MORVEL_EXPORT(name, kind) \
    MORVEL_API char* morvel_##name(const char* text) { return morvel::convert<morvel::style::name>(text); }
MORVEL_STYLES(MORVEL_EXPORT)
#undef MORVEL_EXPORT
MORVEL_API void morvel_free(char* result) { std::free(result); }

}  // extern "C"
