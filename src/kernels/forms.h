// The tier's table of its forms, each with the shortest span it takes
// (NAME_shortest, beside the form), taken from the length that the tier's
// trait states for the style's kind or from that shortest span, whichever is
// longer.

namespace {

MORVEL_WHOLE_TEXT_FORM

}  // namespace

#define MORVEL_TIER_FORM(name, kind) name##_span,
#define MORVEL_TIER_TEXT(name, kind) whole_text<name##_span>,
#define MORVEL_TIER_SHORTEST(name, kind) name##_shortest,
#define MORVEL_TIER_FROM(name, kind) (simd::from_##kind > name##_shortest ? simd::from_##kind : name##_shortest),
#define MORVEL_TIER_FINDS_NULS(name, kind) name##_finds_nuls_from,
extern const tier_forms forms = {{MORVEL_STYLES(MORVEL_TIER_FORM)},     {MORVEL_STYLES(MORVEL_TIER_TEXT)},
                                 {MORVEL_STYLES(MORVEL_TIER_SHORTEST)}, {MORVEL_STYLES(MORVEL_TIER_FROM)},
                                 {MORVEL_STYLES(MORVEL_TIER_FINDS_NULS)}, block};
#undef MORVEL_TIER_FORM
#undef MORVEL_TIER_TEXT
#undef MORVEL_TIER_SHORTEST
#undef MORVEL_TIER_FROM
#undef MORVEL_TIER_FINDS_NULS
