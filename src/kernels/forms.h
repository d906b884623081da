// The tier's table of its forms, each for spans of at least one block, taken
// from the lengths that the tier's trait states for each kind of style.

namespace {

MORVEL_WHOLE_TEXT_FORM

}  // namespace

#define MORVEL_TIER_FORM(name, kind) name##_span,
#define MORVEL_TIER_TEXT(name, kind) whole_text<name##_span>,
#define MORVEL_TIER_FROM(name, kind) simd::from_##kind,
extern const tier_forms forms = {
    {MORVEL_STYLES(MORVEL_TIER_FORM)}, {MORVEL_STYLES(MORVEL_TIER_TEXT)}, {MORVEL_STYLES(MORVEL_TIER_FROM)}, block};
#undef MORVEL_TIER_FORM
#undef MORVEL_TIER_TEXT
#undef MORVEL_TIER_FROM
