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
    char *(*convert[MORVEL_VECTOR_STYLE_COUNT])(const char *);
    i = 0;
#define MORVEL_CONVERT(name) convert[i++] = morvel_##name;
    MORVEL_VECTOR_STYLES(MORVEL_CONVERT)
#undef MORVEL_CONVERT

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
    for (i = 0; i < MORVEL_VECTOR_STYLE_COUNT; i++) {
        if (convert[i](NULL) != NULL) {
            fprintf(stderr, "export %d of a null text is not NULL\n", (int)i);
            failures++;
        }
    }
    morvel_free(NULL);
    if (failures == 0) printf("C consumer: morvel %s, %d vectors agree\n", morvel_version(), MORVEL_VECTOR_COUNT);
    return failures == 0 ? 0 : 1;
}
