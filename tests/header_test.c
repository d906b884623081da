/*
 * The public header compiled as C90 with pedantic errors, and a C host that
 * links the library: each style converts one text, every result is released
 * with morvel_free.
 */
#include <morvel.h>

#include <stdio.h>
#include <string.h>

static int failures = 0;

static void expect(const char *style, char *(*convert)(const char *), const char *in, const char *want)
{
    char *got = convert(in);
    if (got == NULL || strcmp(got, want) != 0) {
        fprintf(stderr, "morvel_%s(\"%s\"): got \"%s\", want \"%s\"\n", style, in, got ? got : "(null)", want);
        ++failures;
    }
    morvel_free(got);
}

int main(void)
{
    const char *text = "a WALK in the park";
    int i;
    /* Assigned one by one: a function imported from a DLL has no constant address. */
    char *(*all[7])(const char *);
    all[0] = morvel_lower;
    all[1] = morvel_upper;
    all[2] = morvel_inverse;
    all[3] = morvel_alternating;
    all[4] = morvel_sentence;
    all[5] = morvel_capitalized;
    all[6] = morvel_title;

    expect("lower", morvel_lower, text, "a walk in the park");
    expect("upper", morvel_upper, text, "A WALK IN THE PARK");
    expect("inverse", morvel_inverse, text, "A walk IN THE PARK");
    expect("alternating", morvel_alternating, text, "a wAlK In tHe pArK");
    expect("sentence", morvel_sentence, text, "A walk in the park");
    expect("capitalized", morvel_capitalized, text, "A Walk In The Park");
    expect("title", morvel_title, text, "A Walk in the Park");

    for (i = 0; i < 7; ++i) {
        if (all[i](NULL) != NULL) {
            fprintf(stderr, "a null text gave a result\n");
            ++failures;
        }
    }
    if (strcmp(morvel_version(), MORVEL_VERSION) != 0 || strcmp(MORVEL_VERSION, "1.0.0") != 0) {
        fprintf(stderr, "version \"%s\", header \"%s\"\n", morvel_version(), MORVEL_VERSION);
        ++failures;
    }
    morvel_free(NULL);
    return failures == 0 ? 0 : 1;
}
