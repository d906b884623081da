// The seven styles, listed once: the lowest header of the core, which every
// other part of it (the span interface, the tiers, the exports, the tool and
// the bindings) reads.
#ifndef MORVEL_SRC_STYLES_H
#define MORVEL_SRC_STYLES_H

namespace morvel {

// How a style reads a text. A per-byte style converts each byte from the byte
// itself and its position alone; a style by words looks at the bytes around
// it (the separator before a word, the terminator before a sentence, the end
// of a minor word). The vector forms of the two kinds pay off from different
// lengths (each tier's trait states both).
enum class style_kind : unsigned char { per_byte, by_words };

// X(name, kind) for each style, in the order of the enum.
#define MORVEL_STYLES(X)                                                                            \
    X(lower, per_byte) X(upper, per_byte) X(inverse, per_byte) X(alternating, per_byte)             \
    X(sentence, by_words) X(capitalized, by_words) X(title, by_words)

enum class style : unsigned char {
#define MORVEL_STYLE_ENUM(name, kind) name,
    MORVEL_STYLES(MORVEL_STYLE_ENUM)
#undef MORVEL_STYLE_ENUM
};

#define MORVEL_STYLE_COUNT(name, kind) +1
constexpr int style_count = 0 MORVEL_STYLES(MORVEL_STYLE_COUNT);
#undef MORVEL_STYLE_COUNT

// Each style's name as the tool and the bindings spell it.
#define MORVEL_STYLE_NAME(name, kind) #name,
constexpr const char* style_names[style_count] = {MORVEL_STYLES(MORVEL_STYLE_NAME)};
#undef MORVEL_STYLE_NAME

#define MORVEL_STYLE_KIND(name, kind) style_kind::kind,
constexpr style_kind style_kinds[style_count] = {MORVEL_STYLES(MORVEL_STYLE_KIND)};
#undef MORVEL_STYLE_KIND

}  // namespace morvel

#endif
