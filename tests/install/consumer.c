/* A C host of the header, compiled as C90 with pedantic errors: every row of
 * tests/vectors.tsv through its export, each result checked and released with
 * morvel_free, a null text to every export, and the version. The tests build
 * it against the library just built, and scripts/check-install.sh against an
 * installed one. Exits 0 when all agree. */
#include <morvel.h>

#include <stdio.h>
#include <string.h>

#include "morvel_vectors.h"

int main(void) {
    int failures = 0;
    size_t i;
    /* Assigned one by one: a function imported from a DLL has no constant
     * address. In the order of morvel.h. */
    char *(*convert[7])(const char *);
    convert[0] = morvel_lower;
    convert[1] = morvel_upper;
    convert[2] = morvel_inverse;
    convert[3] = morvel_alternating;
    convert[4] = morvel_sentence;
    convert[5] = morvel_capitalized;
    convert[6] = morvel_title;

    if (strcmp(morvel_version(), MORVEL_VERSION) != 0) {
        fprintf(stderr, "version %s, header says %s\n", morvel_version(), MORVEL_VERSION);
        failures++;
    }
    for (i = 0; i < MORVEL_VECTOR_COUNT; i++) {
        const struct morvel_vector *v = &morvel_vectors[i];
        char *got = convert[v->index](v->in);
        if (got == NULL || strcmp(got, v->want) != 0) {
            fprintf(stderr, "%s(\"%s\") gave \"%s\", want \"%s\"\n", v->style, v->in, got ? got : "(null)", v->want);
            failures++;
        }
        morvel_free(got);
    }
    for (i = 0; i < 7; i++) {
        if (convert[i](NULL) != NULL) {
            fprintf(stderr, "export %d of a null text is not NULL\n", (int)i);
            failures++;
        }
    }
    morvel_free(NULL);
    if (failures == 0) printf("C consumer: morvel %s, %d vectors agree\n", morvel_version(), MORVEL_VECTOR_COUNT);
    return failures == 0 ? 0 : 1;
}
