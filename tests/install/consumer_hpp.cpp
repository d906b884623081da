// Uses an installed morvel through its C++ header: a std::string, a slice of
// a larger string, a text with a NUL, and the version. Exits 0 when all agree.
#include <morvel.hpp>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

int main() {
    int failures = 0;
    auto expect = [&failures](const std::string& got, const char* want) {
        if (got != want) {
            std::fprintf(stderr, "got \"%s\", want \"%s\"\n", got.c_str(), want);
            ++failures;
        }
    };
    const std::string text = "a WALK in the park";
    expect(morvel::title(text), "A Walk in the Park");
    expect(morvel::capitalized(text), "A Walk In The Park");
    const std::string whole = "[a WALK in theory]";
    expect(morvel::title(std::string_view(whole).substr(1, 13)), "A Walk in the");
    expect(morvel::sentence(std::string_view("WHAT?yes!no")), "What?Yes!No");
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
