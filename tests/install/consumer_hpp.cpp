// Uses an installed morvel through its C++ header: every row of
// tests/vectors.tsv as a std::string, a slice of a larger string, a text with
// a NUL, and the version. Exits 0 when all agree.
#include <morvel.hpp>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "morvel_vectors.h"

int main() {
    int failures = 0;
    auto expect = [&failures](const std::string& got, const char* want) {
        if (got != want) {
            std::fprintf(stderr, "got \"%s\", want \"%s\"\n", got.c_str(), want);
            ++failures;
        }
    };
    // In the order of morvel.h.
#define MORVEL_FUNCTION_OF(name) morvel::name,
    std::string (*const styles[])(const std::string&) = {MORVEL_VECTOR_STYLES(MORVEL_FUNCTION_OF)};
#undef MORVEL_FUNCTION_OF
    for (const morvel_vector& v : morvel_vectors) expect(styles[v.index](v.in), v.want);
    const std::string whole = "[a WALK in theory]";
    expect(morvel::title(std::string_view(whole).substr(1, 13)), "A Walk in the");
    try {
        morvel::upper(std::string("a\0b", 3));
        std::fprintf(stderr, "a text with a NUL was converted\n");
        ++failures;
    } catch (const std::invalid_argument&) {
    }
    expect(morvel::version(), MORVEL_VERSION);
    if (failures == 0) std::printf("C++ header consumer: morvel %s\n", morvel::version().c_str());
    return failures == 0 ? 0 : 1;
}
