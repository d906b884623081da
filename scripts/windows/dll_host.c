/* A Windows host of the DLL: loads tavrin-morvel.dll by its name, looks up
 * each of the nine exports by name and checks it on a few known texts.
 * Exit status 0 when everything holds, 1 otherwise. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef char *(*convert_fn)(const char *);
typedef void (*free_fn)(char *);
typedef const char *(*version_fn)(void);

static int failures = 0;

#define CHECK(cond, ...)                                   \
    do {                                                   \
        if (!(cond)) {                                     \
            fprintf(stderr, "FAIL %s:%d: ", __FILE__, __LINE__); \
            fprintf(stderr, __VA_ARGS__);                  \
            fputc('\n', stderr);                           \
            ++failures;                                    \
        }                                                  \
    } while (0)

struct sample {
    const char *in;
    const char *want;
};

struct style {
    const char *name;
    struct sample samples[4];
};

static const struct style styles[] = {
    {"morvel_lower", {{"Hello, World!", "hello, world!"}, {"[Z_az{]", "[z_az{]"},
                      {"caf\xc3\xa9 \xc3\x89T\xc3\x89", "caf\xc3\xa9 \xc3\x89t\xc3\x89"}, {"", ""}}},
    {"morvel_upper", {{"Hello, World!", "HELLO, WORLD!"}, {"[Z_az{]", "[Z_AZ{]"},
                      {"caf\xc3\xa9 \xc3\x89T\xc3\x89", "CAF\xc3\xa9 \xc3\x89T\xc3\x89"}, {"", ""}}},
    {"morvel_inverse", {{"Hello, World!", "hELLO, wORLD!"}, {"[Z_az{]", "[z_AZ{]"},
                        {"Mixed CASE 123", "mIXED case 123"}, {"", ""}}},
    {"morvel_alternating", {{"Hello, World!", "hElLo, WoRlD!"}, {"[Z_az{]", "[Z_Az{]"},
                            {"caf\xc3\xa9 \xc3\x89T\xc3\x89", "cAf\xc3\xa9 \xc3\x89t\xc3\x89"}, {"ab cd", "aB Cd"}}},
    {"morvel_sentence", {{"hello world. this is it", "Hello world. This is it"}, {"WHAT?yes!no", "What?Yes!No"},
                         {"version 2.0 is out", "Version 2.0 Is out"}, {"hello. 3rd place", "Hello. 3Rd place"}}},
    {"morvel_capitalized", {{"a WALK in the park", "A Walk In The Park"}, {"x\ry", "X\rY"},
                            {"a\vb c", "A\vb C"}, {"'hello' there", "'hello' There"}}},
    {"morvel_title", {{"a WALK in the park", "A Walk in the Park"}, {"bread and\r\nbutter", "Bread And\r\nButter"},
                      {"THE END OF THE ROAD", "The End of the Road"}, {"\xc3\xa9t\xc3\xa9 and more", "\xc3\xa9t\xc3\xa9 and More"}}},
};

int main(void) {
    HMODULE lib = LoadLibraryA("tavrin-morvel.dll");
    if (lib == NULL) {
        fprintf(stderr, "FAIL: LoadLibraryA(\"tavrin-morvel.dll\"): error %lu\n", GetLastError());
        return 1;
    }

    version_fn version = (version_fn)(void (*)(void))GetProcAddress(lib, "morvel_version");
    free_fn release = (free_fn)(void (*)(void))GetProcAddress(lib, "morvel_free");
    CHECK(version != NULL, "morvel_version not exported");
    CHECK(release != NULL, "morvel_free not exported");
    if (version == NULL || release == NULL) return 1;

    CHECK(strcmp(version(), "1.0.0") == 0, "morvel_version() = \"%s\"", version());
    CHECK(version() == version(), "morvel_version() moves");
    release(NULL);

    /* Only the undecorated names are exported. */
    CHECK(GetProcAddress(lib, "_morvel_lower") == NULL, "a decorated name is exported");
    CHECK(GetProcAddress(lib, "morvel_lower@8") == NULL, "a decorated name is exported");

    /* A long text crosses every block and chunk boundary of the fast forms. */
    enum { long_length = 100003 };
    char *long_text = (char *)malloc(long_length + 1);
    if (long_text == NULL) return 1;
    static const char pattern[] = "Ab. c\tD?e!f \xc3\xa9 of THE";
    for (int i = 0; i < long_length; ++i) long_text[i] = pattern[i % (sizeof pattern - 1)];
    long_text[long_length] = '\0';

    for (size_t s = 0; s < sizeof styles / sizeof styles[0]; ++s) {
        const struct style *st = &styles[s];
        convert_fn fn = (convert_fn)(void (*)(void))GetProcAddress(lib, st->name);
        CHECK(fn != NULL, "%s not exported", st->name);
        if (fn == NULL) continue;
        for (int k = 0; k < 4; ++k) {
            char *got = fn(st->samples[k].in);
            CHECK(got != NULL && strcmp(got, st->samples[k].want) == 0, "%s(\"%s\") = \"%s\", want \"%s\"",
                  st->name, st->samples[k].in, got ? got : "(null)", st->samples[k].want);
            release(got);
        }
        CHECK(fn(NULL) == NULL, "%s(NULL) is not NULL", st->name);
        char *e1 = fn(""), *e2 = fn("");
        CHECK(e1 != NULL && e2 != NULL && e1 != e2 && e1[0] == '\0' && e2[0] == '\0',
              "%s(\"\") does not give distinct empty results", st->name);
        release(e1);
        release(e2);

        char *got = fn(long_text);
        CHECK(got != NULL && strlen(got) == long_length, "%s on %d bytes: wrong length", st->name, long_length);
        if (got != NULL) {
            for (int i = 0; i < long_length; ++i) {
                const unsigned char a = (unsigned char)long_text[i], b = (unsigned char)got[i];
                const int letter = (a >= 'A' && a <= 'Z') || (a >= 'a' && a <= 'z');
                if (a != b && !(letter && (a ^ b) == 0x20)) {
                    CHECK(0, "%s on %d bytes: byte %d changed from %02x to %02x", st->name, long_length, i, a, b);
                    break;
                }
            }
        }
        release(got);
    }

    /* Spot checks of the long text for the per-byte styles. */
    {
        convert_fn upper = (convert_fn)(void (*)(void))GetProcAddress(lib, "morvel_upper");
        convert_fn lower = (convert_fn)(void (*)(void))GetProcAddress(lib, "morvel_lower");
        if (upper != NULL && lower != NULL) {
            char *u = upper(long_text), *l = lower(long_text);
            int ok = u != NULL && l != NULL;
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
    }
    free(long_text);

    CHECK(FreeLibrary(lib) != 0, "FreeLibrary failed");
    if (failures == 0) printf("tavrin-morvel.dll: nine exports checked by name\n");
    return failures == 0 ? 0 : 1;
}
