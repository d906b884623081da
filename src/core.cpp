// The conversion core's entry: the form that choice.h picks for the span.
// Nothing here runs when the library is loaded.

#include "core.h"

#include <cstring>

#include "choice.h"

namespace morvel {

namespace {

// Lower, upper and inverse carry nothing (plain.h), so that where a text ends
// changes nothing for them.
constexpr bool carries_state(style s) { return s != style::lower && s != style::upper && s != style::inverse; }

}  // namespace

size_t convert_span(style s, const byte* in, byte* out, size_t n, carry& state, mode m, bool last) noexcept {
    const auto k = static_cast<unsigned>(s);
    const tier_forms& forms = forms_for<0>(k, n);
    // A span with no NUL is one piece of one text: the forms that look for
    // nothing convert it, after one quick scan, unless the form finds the
    // NULs itself at no more cost.
    if (m == mode::whole && carries_state(s) && n != 0 && n < forms.finds_nuls_from[k] &&
        std::memchr(in, 0, n) == nullptr)
        m = mode::nul_free;
    return forms.span[k](in, out, n, state, m, last);
}

void convert_text(style s, const byte* in, byte* out, size_t n) noexcept {
    convert_whole(static_cast<unsigned>(s), in, out, n);
}

}  // namespace morvel
