// The conversion core: the one internal interface that the exports, the
// command-line tool and the language bindings share. It never adds an export;
// programs other than the shared library link it as the static library
// morvel_core.
//
// A text may be converted in one span or cut into many: each span is
// converted from the state the bytes before it left (a `carry`, which plain.h
// states beside each style's rule) and leaves the state after it. Converting a
// text span by span gives byte for byte what converting it whole gives.
#ifndef MORVEL_SRC_CORE_H
#define MORVEL_SRC_CORE_H

#include <cstddef>

#include "plain.h"
#include "styles.h"

namespace morvel {

// The most bytes a title span may hold back: the start of a word as long as
// the longest minor word.
constexpr size_t held_back_most = longest_minor_word;

// Convert in[0, n) into out[0, n) from the state `state`, and leave in it the
// state after the bytes converted. Returns how many bytes were converted:
// always n, except that a title span that is not the text's last may hold
// back the start of a last word of at most held_back_most bytes, whose end it
// cannot see yet (it may be a minor word); the caller passes those bytes again
// at the front of the next span. out[k, n) after a held-back start k is scratch.
// A NUL starts a new text, and with mode::lines so does every newline (see
// plain.h); m is mode::whole or mode::lines.
size_t convert_span(style s, const byte* in, byte* out, size_t n, carry& state, mode m, bool last) noexcept;

// One whole text from its start that holds no NUL, by the same forms as the
// exports.
void convert_text(style s, const byte* in, byte* out, size_t n) noexcept;

}  // namespace morvel

#endif
