// morvel_lists: the lists that the core's headers state, as JSON for the
// tests, scripts and packages in other languages, which read tests/lists.json
// rather than naming a style or a minor word again:
//
//   morvel_lists                 prints them
//   morvel_lists --check FILE    fails, saying how to rewrite FILE, unless
//                                FILE holds exactly what it would print
//
// tests/lists.json is committed, not written into the build, because its
// readers also run where no build tree is: the Python tests of an installed
// package, the Node package's tests, autopkgtest from the source tree. The
// CTest test `lists` runs the check.
//
// styles: each style's name, kind (src/styles.h) and export (include/morvel.h);
// minor_words and longest_minor_word: title case's (src/plain.h).

#include <cstdio>
#include <cstring>
#include <string>

#include "plain.h"
#include "styles.h"

namespace {

const char* kind_name(morvel::style_kind k) { return k == morvel::style_kind::per_byte ? "per_byte" : "by_words"; }

std::string lists() {
    std::string out = "{\n  \"styles\": [\n";
    for (int s = 0; s < morvel::style_count; ++s) {
        out += std::string("    {\"name\": \"") + morvel::style_names[s] + "\", \"kind\": \"" +
               kind_name(morvel::style_kinds[s]) + "\", \"export\": \"morvel_" + morvel::style_names[s] + "\"}" +
               (s + 1 < morvel::style_count ? ",\n" : "\n");
    }
    out += "  ],\n  \"minor_words\": [";
    for (const char* const* word = morvel::minor_words; *word != nullptr; ++word)
        out += std::string(word == morvel::minor_words ? "" : ", ") + "\"" + *word + "\"";
    out += "],\n  \"longest_minor_word\": " + std::to_string(morvel::longest_minor_word) + "\n}\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string want = lists();
    if (argc == 1) {
        std::fputs(want.c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc != 3 || std::strcmp(argv[1], "--check") != 0) {
        std::fputs("usage: morvel_lists [--check FILE]\n", stderr);
        return 2;
    }
    std::string got;
    if (std::FILE* f = std::fopen(argv[2], "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) got.append(buffer, n);
        std::fclose(f);
    }
    if (got == want) return 0;
    std::fprintf(stderr,
                 "%s is not what src/styles.h and src/plain.h state; rewrite it with\n"
                 "  %s > %s\nwhich writes:\n%s",
                 argv[2], argv[0], argv[2], want.c_str());
    return 1;
}
