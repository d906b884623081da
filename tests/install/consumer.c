/* Uses an installed morvel through its header and its link line: every export
 * once, each result checked and released. Exits 0 when all agree. */
#include <morvel.h>

#include <stdio.h>
#include <string.h>

struct check {
    const char *style;
    char *(*convert)(const char *);
    const char *in;
    const char *want;
};

static const struct check checks[] = {
    {"lower", morvel_lower, "Hello, World!", "hello, world!"},
    {"upper", morvel_upper, "Hello, World!", "HELLO, WORLD!"},
    {"inverse", morvel_inverse, "Hello, World!", "hELLO, wORLD!"},
    {"alternating", morvel_alternating, "Hello, World!", "hElLo, WoRlD!"},
    {"sentence", morvel_sentence, "WHAT?yes!no", "What?Yes!No"},
    {"capitalized", morvel_capitalized, "a WALK in the park", "A Walk In The Park"},
    {"title", morvel_title, "a WALK in the park", "A Walk in the Park"},
};

int main(void) {
    int failures = 0;
    size_t i;
    if (strcmp(morvel_version(), MORVEL_VERSION) != 0) {
        fprintf(stderr, "version %s, header says %s\n", morvel_version(), MORVEL_VERSION);
        failures++;
    }
    for (i = 0; i < sizeof checks / sizeof checks[0]; i++) {
        char *got = checks[i].convert(checks[i].in);
        if (got == NULL || strcmp(got, checks[i].want) != 0) {
            fprintf(stderr, "%s(\"%s\") gave \"%s\", want \"%s\"\n", checks[i].style,
                    checks[i].in, got ? got : "(null)", checks[i].want);
            failures++;
        }
        morvel_free(got);
        if (checks[i].convert(NULL) != NULL) {
            fprintf(stderr, "%s(NULL) is not NULL\n", checks[i].style);
            failures++;
        }
    }
    morvel_free(NULL);
    if (failures == 0) printf("C consumer: morvel %s, %d styles agree\n", morvel_version(), (int)i);
    return failures == 0 ? 0 : 1;
}
