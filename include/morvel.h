/*
 * morvel: change the letter case of byte strings.
 *
 * Ownership: every converting function returns a new block that belongs to the
 * caller, who releases it exactly once with morvel_free (never with free() of
 * another runtime). A null result means the argument was null or memory ran
 * out; there are no other errors. The input is never written.
 *
 * Only the 52 ASCII letters are ever changed. Every other byte, including every
 * byte of a UTF-8 sequence, is copied as it is, and the result has exactly as
 * many bytes as the input. Every function may be called from any thread.
 */
#ifndef MORVEL_H
#define MORVEL_H

#define MORVEL_VERSION "1.0.0"

#if defined(_WIN32) || defined(__CYGWIN__)
#  ifdef MORVEL_BUILDING_DLL
#    define MORVEL_API __declspec(dllexport)
#  else
#    define MORVEL_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) || defined(__clang__)
#  define MORVEL_API __attribute__((visibility("default")))
#else
#  define MORVEL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version text "1.0.0": static, the same address on every call; never free it. */
MORVEL_API const char *morvel_version(void);

/* Lower case: "Hello, World!" -> "hello, world!" */
MORVEL_API char *morvel_lower(const char *text);

/* Upper case: "Hello, World!" -> "HELLO, WORLD!" */
MORVEL_API char *morvel_upper(const char *text);

/* Inverse case, each letter swapped: "Hello, World!" -> "hELLO, wORLD!" */
MORVEL_API char *morvel_inverse(const char *text);

/* Alternating case by byte position, lower at even positions and upper at odd
 * ones, counting every byte: "Hello, World!" -> "hElLo, WoRlD!" */
MORVEL_API char *morvel_alternating(const char *text);

/* Sentence case: lowered, then the first letter of the text and the first
 * letter after each '.', '!' or '?' raised: "WHAT?yes!no" -> "What?Yes!No" */
MORVEL_API char *morvel_sentence(const char *text);

/* Every word capitalized; words are separated by tab, LF, CR and space:
 * "a WALK in the park" -> "A Walk In The Park" */
MORVEL_API char *morvel_capitalized(const char *text);

/* Title case: like capitalized, but after the first word the 21 minor words
 * (a an the and but or nor for yet so in on at to by of up as is if it) stay
 * lower case; words are separated by tab, LF and space only:
 * "a WALK in the park" -> "A Walk in the Park" */
MORVEL_API char *morvel_title(const char *text);

/* Release a result of the functions above; a null pointer does nothing. */
MORVEL_API void morvel_free(char *result);

#ifdef __cplusplus
}
#endif

#endif /* MORVEL_H */
