/* A host that loads morvel at run time by its file name and looks the
 * exports up by name, as the README shows: dlopen_host PATH-OF-LIBRARY.
 * It checks each of the nine exports on the rows of tests/vectors.tsv
 * (morvel_vectors.h), a null and an empty text and a long text, then unloads
 * the library; on Windows (the mingw preset builds it as
 * morvel_dlopen_host.exe, run under wine on tavrin-morvel.dll) also that no
 * decorated name is exported. Exit status 0 when everything holds, 1
 * otherwise. C89, so that any C compiler builds it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "morvel_vectors.h"

/* What the system's look-up returns: a function pointer on Windows, an
 * object pointer elsewhere. */
#ifdef _WIN32
#include <windows.h>
typedef FARPROC found_export;
#define open_library(path) ((void *)LoadLibraryA(path))
#define find_export(lib, name) GetProcAddress((HMODULE)(lib), name)
#define close_library(lib) (FreeLibrary((HMODULE)(lib)) != 0)
#else
#include <dlfcn.h>
typedef void *found_export;
#define open_library(path) dlopen(path, RTLD_NOW | RTLD_LOCAL)
#define find_export(lib, name) dlsym(lib, name)
#define close_library(lib) (dlclose(lib) == 0)
#endif

typedef char *(*convert_fn)(const char *);
typedef void (*free_fn)(char *);
typedef const char *(*version_fn)(void);

/* Through a union rather than a cast: ISO C has no conversion from an object
 * pointer to a function pointer. */
union export_pointer {
    found_export object;
    convert_fn convert;
    free_fn release;
    version_fn version;
};

static int failures = 0;

static void check(int holds, const char *what, const char *detail) {
    if (!holds) {
        fprintf(stderr, "FAIL: %s%s%s\n", what, detail != NULL ? ": " : "", detail != NULL ? detail : "");
        ++failures;
    }
}

/* The converting exports, in the order of morvel.h. */
static const char *const names[7] = {"morvel_lower",    "morvel_upper",       "morvel_inverse", "morvel_alternating",
                                     "morvel_sentence", "morvel_capitalized", "morvel_title"};

/* A long text crosses every block and chunk boundary of the vector forms. */
#define LONG_LENGTH 100003

static void check_long_text(const char *name, convert_fn fn, free_fn release, const char *text) {
    char *got = fn(text);
    int i;
    check(got != NULL && strlen(got) == LONG_LENGTH, name, "the long text comes back with another length");
    if (got != NULL) {
        for (i = 0; i < LONG_LENGTH; ++i) {
            const unsigned char a = (unsigned char)text[i], b = (unsigned char)got[i];
            const int letter = (a >= 'A' && a <= 'Z') || (a >= 'a' && a <= 'z');
            if (a != b && !(letter && (a ^ b) == 0x20)) {
                check(0, name, "a byte of the long text changed that is not a letter's case");
                break;
            }
        }
    }
    release(got);
}

int main(int argc, char **argv) {
    void *lib;
    union export_pointer u;
    convert_fn convert[7];
    free_fn release;
    version_fn version;
    char *long_text, *result;
    static const char pattern[] = "Ab. c\tD?e!f \xc3\xa9 of THE";
    int i, k;
    if (argc != 2) {
        fprintf(stderr, "usage: dlopen_host PATH-OF-LIBRARY\n");
        return 2;
    }
    lib = open_library(argv[1]);
    if (lib == NULL) {
        fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    u.object = find_export(lib, "morvel_free");
    release = u.release;
    u.object = find_export(lib, "morvel_version");
    version = u.version;
    for (k = 0; k < 7; ++k) {
        u.object = find_export(lib, names[k]);
        convert[k] = u.convert;
        check(convert[k] != NULL, names[k], "not exported");
    }
    check(release != NULL && version != NULL, "morvel_free or morvel_version", "not exported");
    if (failures != 0) return 1;
#ifdef _WIN32
    /* Only the undecorated names are exported. */
    check(find_export(lib, "_morvel_lower") == 0 && find_export(lib, "morvel_lower@8") == 0,
          "a decorated name is exported", NULL);
#endif

    check(strcmp(version(), "1.0.0") == 0, "morvel_version()", version());
    check(version() == version(), "morvel_version() moves", NULL);
    release(NULL);

    /* Every row of tests/vectors.tsv. */
    for (i = 0; i < MORVEL_VECTOR_COUNT; ++i) {
        const struct morvel_vector *v = &morvel_vectors[i];
        char *got = convert[v->index](v->in);
        if (got == NULL || strcmp(got, v->want) != 0) {
            fprintf(stderr, "FAIL: %s(\"%s\") = \"%s\", want \"%s\"\n", names[v->index], v->in,
                    got != NULL ? got : "(null)", v->want);
            ++failures;
        }
        release(got);
    }

    long_text = (char *)malloc(LONG_LENGTH + 1);
    if (long_text == NULL) return 1;
    for (i = 0; i < LONG_LENGTH; ++i) long_text[i] = pattern[i % (int)(sizeof pattern - 1)];
    long_text[LONG_LENGTH] = '\0';
    for (k = 0; k < 7; ++k) {
        char *e1, *e2;
        check(convert[k](NULL) == NULL, names[k], "a null text does not give null");
        e1 = convert[k]("");
        e2 = convert[k]("");
        check(e1 != NULL && e2 != NULL && e1 != e2 && e1[0] == '\0' && e2[0] == '\0', names[k],
              "an empty text does not give distinct empty results");
        release(e1);
        release(e2);
        check_long_text(names[k], convert[k], release, long_text);
    }
    /* The long text's upper and lower case against the plain rule. */
    {
        char *up = convert[1](long_text), *low = convert[0](long_text);
        int same = up != NULL && low != NULL;
        for (i = 0; same && i < LONG_LENGTH; ++i) {
            const unsigned char c = (unsigned char)long_text[i];
            const unsigned char want_up = (c >= 'a' && c <= 'z') ? (unsigned char)(c - 0x20) : c;
            const unsigned char want_low = (c >= 'A' && c <= 'Z') ? (unsigned char)(c + 0x20) : c;
            if ((unsigned char)up[i] != want_up || (unsigned char)low[i] != want_low) same = 0;
        }
        check(same, "upper and lower of the long text", "they differ from the plain rule");
        release(up);
        release(low);
    }
    free(long_text);

    result = convert[6]("a WALK in the park");
    check(result != NULL && strcmp(result, "A Walk in the Park") == 0, "morvel_title", result);
    if (failures == 0) printf("dlopen host: morvel %s, \"%s\"; the nine exports checked by name\n", version(), result);
    release(result);
    check(close_library(lib), "unloading the library failed", NULL);
    return failures == 0 ? 0 : 1;
}
