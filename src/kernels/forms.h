// The tier's table of its forms, each for spans of at least one block.

namespace {

MORVEL_WHOLE_TEXT_FORM

// A title span stops before a last word that may still be a minor word; what
// is left of it may be shorter than a block.
MORVEL_INLINE size_t title_span(const byte* in, byte* out, size_t n, carry& state, mode m, bool last) {
    const size_t k = title_cut(in, n, state, m, last);
    if (k < block) return title_plain(in, out, k, state, m, true);
    title_v(in, out, k, state, m);
    return k;
}

}  // namespace

// The tier is taken from MORVEL_TIER_FROM_PER_BYTE bytes on for lower, upper,
// inverse and alternating, from MORVEL_TIER_FROM_WORDS for the others; from
// one block where the unit sets neither.
#if !defined(MORVEL_TIER_FROM_PER_BYTE)
#define MORVEL_TIER_FROM_PER_BYTE block
#endif
#if !defined(MORVEL_TIER_FROM_WORDS)
#define MORVEL_TIER_FROM_WORDS block
#endif
#define MORVEL_TIER_FORM(name) name##_span,
#define MORVEL_TIER_TEXT(name) whole_text<name##_span>,
#define MORVEL_TIER_FROM(name) style::name <= style::alternating ? MORVEL_TIER_FROM_PER_BYTE : MORVEL_TIER_FROM_WORDS,
extern const tier_forms forms = {
    {MORVEL_STYLES(MORVEL_TIER_FORM)}, {MORVEL_STYLES(MORVEL_TIER_TEXT)}, {MORVEL_STYLES(MORVEL_TIER_FROM)}, block};
#undef MORVEL_TIER_FORM
#undef MORVEL_TIER_TEXT
#undef MORVEL_TIER_FROM
