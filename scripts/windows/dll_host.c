/* A Windows host of the DLL: loads tavrin-morvel.dll by its name, looks up
 * each of the nine exports by name and checks it on the rows of
 * tests/vectors.tsv, a null and an empty text, and a long text.
 * Exit status 0 when everything holds, 1 otherwise. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "morvel_vectors.h"

/* The program resolves the version and release functions first, then fills the convert table in
   the order of the names array, so an index means the same style in every later loop. A failed
   check adds to a shared counter and the run goes on, whereas a missing library, export or buffer
   ends it at once. Results go back to the DLL through its own release function; the long input
   belongs to this program and goes to free. */
typedef char *(*convert_fn)(const char *);
typedef void (*free_fn)(char *);
typedef const char *(*version_fn)(void);

static int failures = 0;

/* The do/while wrapper makes a use one statement, and the message arguments are evaluated only
   when the condition fails. */
#define CHECK(cond, ...)                                   \
    do {                                                   \
        if (!(cond)) {                                     \
            fprintf(stderr, "FAIL %s:%d: ", __FILE__, __LINE__); \
            fprintf(stderr, __VA_ARGS__);                  \
            fputc('\n', stderr);                           \
            ++failures;                                    \
        }                                                  \
    } while (0)

/* The converting exports, in the order of morvel.h. */
static const char *const names[7] = {"morvel_lower",    "morvel_upper",       "morvel_inverse", "morvel_alternating",
                                     "morvel_sentence", "morvel_capitalized", "morvel_title"};

int main(void) {
    HMODULE lib = LoadLibraryA("tavrin-morvel.dll");
    if (lib == NULL) {
        fprintf(stderr, "FAIL: LoadLibraryA(\"tavrin-morvel.dll\"): error %lu\n", GetLastError());
        return 1;
    }

    /* GetProcAddress returns a generic function pointer; the step through void (*)(void) keeps
       compilers from warning about a cast between unlike function types. */
    version_fn version = (version_fn)(void (*)(void))GetProcAddress(lib, "morvel_version");
    free_fn release = (free_fn)(void (*)(void))GetProcAddress(lib, "morvel_free");
    CHECK(version != NULL, "morvel_version not exported");
    CHECK(release != NULL, "morvel_free not exported");
    /* CHECK only counts, so this return is what prevents a call through a null pointer below. */
    if (version == NULL || release == NULL) return 1;

    CHECK(strcmp(version(), "1.0.0") == 0, "morvel_version() = \"%s\"", version());
    /* This compares addresses, not text: both calls must return the same pointer. */
    CHECK(version() == version(), "morvel_version() moves");
    release(NULL);

    /* Only the undecorated names are exported. */
    CHECK(GetProcAddress(lib, "_morvel_lower") == NULL, "a decorated name is exported");
    CHECK(GetProcAddress(lib, "morvel_lower@8") == NULL, "a decorated name is exported");

    convert_fn convert[7];
    for (int k = 0; k < 7; ++k) {
        convert[k] = (convert_fn)(void (*)(void))GetProcAddress(lib, names[k]);
        CHECK(convert[k] != NULL, "%s not exported", names[k]);
        if (convert[k] == NULL) return 1;
    }

    /* A long text crosses every block and chunk boundary of the fast forms. */
    enum { long_length = 100003 };
    char *long_text = (char *)malloc(long_length + 1);
    if (long_text == NULL) return 1;
    static const char pattern[] = "Ab. c\tD?e!f \xc3\xa9 of THE";
    /* The pattern has 21 bytes without its NUL. As 21 is odd, each pattern byte meets every lane
       of a 16, 32 or 64 byte block in turn; the last byte, at 100002 = 21 * 4762, is 'A' again. */
    for (int i = 0; i < long_length; ++i) long_text[i] = pattern[i % (sizeof pattern - 1)];
    long_text[long_length] = '\0';

    /* Every row of tests/vectors.tsv. */
    for (int i = 0; i < MORVEL_VECTOR_COUNT; ++i) {
        const struct morvel_vector *v = &morvel_vectors[i];
        /* The row's index must follow the order of names. */
        char *got = convert[v->index](v->in);
        CHECK(got != NULL && strcmp(got, v->want) == 0, "%s(\"%s\") = \"%s\", want \"%s\"", names[v->index], v->in,
              got ? got : "(null)", v->want);
        release(got);
    }

    for (int k = 0; k < 7; ++k) {
        const char *name = names[k];
        const convert_fn fn = convert[k];
        CHECK(fn(NULL) == NULL, "%s(NULL) is not NULL", name);
        /* Both results are held at once, so one shared empty string would fail the check. */
        char *e1 = fn(""), *e2 = fn("");
        CHECK(e1 != NULL && e2 != NULL && e1 != e2 && e1[0] == '\0' && e2[0] == '\0',
              "%s(\"\") does not give distinct empty results", name);
        release(e1);
        release(e2);

        char *got = fn(long_text);
        CHECK(got != NULL && strlen(got) == long_length, "%s on %d bytes: wrong length", name, long_length);
        if (got != NULL) {
            for (int i = 0; i < long_length; ++i) {
                const unsigned char a = (unsigned char)long_text[i], b = (unsigned char)got[i];
                const int letter = (a >= 'A' && a <= 'Z') || (a >= 'a' && a <= 'z');
                /* Only an ASCII letter may change, and only by its case bit: 'A' 0x41 ^ 'a' 0x61 =
                   0x20. The first bad byte ends the loop. */
                if (a != b && !(letter && (a ^ b) == 0x20)) {
                    CHECK(0, "%s on %d bytes: byte %d changed from %02x to %02x", name, long_length, i, a, b);
                    break;
                }
            }
        }
        release(got);
    }

    /* Spot checks of the long text for the per-byte styles. */
    {
        char *u = convert[1](long_text), *l = convert[0](long_text);
        int ok = u != NULL && l != NULL;
        /* Testing ok first keeps a null result from being read. */
        for (int i = 0; ok && i < long_length; ++i) {
            const unsigned char c = (unsigned char)long_text[i];
            const unsigned char wu = (c >= 'a' && c <= 'z') ? (unsigned char)(c - 0x20) : c;
            const unsigned char wl = (c >= 'A' && c <= 'Z') ? (unsigned char)(c + 0x20) : c;
            if ((unsigned char)u[i] != wu || (unsigned char)l[i] != wl) ok = 0;
        }
        CHECK(ok, "upper/lower of the long text differ from the plain rule");
        release(u);
        release(l);
    }
    free(long_text);

    /* Unloading comes last because convert and release point into the DLL. */
    CHECK(FreeLibrary(lib) != 0, "FreeLibrary failed");
    if (failures == 0) printf("tavrin-morvel.dll: nine exports checked by name\n");
    return failures == 0 ? 0 : 1;
}
