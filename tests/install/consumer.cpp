// Uses an installed morvel from C++: results held by a unique_ptr whose
// deleter is morvel_free. Exits 0 when every style agrees.
#include <morvel.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

struct morvel_deleter {
    void operator()(char* result) const { morvel_free(result); }
};
using result_ptr = std::unique_ptr<char, morvel_deleter>;

std::string convert(char* (*style)(const char*), const std::string& text) {
    result_ptr result(style(text.c_str()));
    if (!result) throw std::bad_alloc();
    return std::string(result.get(), text.size());
}

}  // namespace

int main() {
    struct check {
        const char* style;
        char* (*convert)(const char*);
        std::string in, want;
    };
    const check checks[] = {
        {"lower", morvel_lower, "caf\xc3\xa9 \xc3\x89T\xc3\x89", "caf\xc3\xa9 \xc3\x89t\xc3\x89"},
        {"upper", morvel_upper, "caf\xc3\xa9 \xc3\x89T\xc3\x89", "CAF\xc3\xa9 \xc3\x89T\xc3\x89"},
        {"inverse", morvel_inverse, "Mixed CASE 123", "mIXED case 123"},
        {"alternating", morvel_alternating, "ab cd", "aB Cd"},
        {"sentence", morvel_sentence, "hello world. this is it", "Hello world. This is it"},
        {"capitalized", morvel_capitalized, "well-known fact", "Well-known Fact"},
        {"title", morvel_title, "THE END OF THE ROAD", "The End of the Road"},
    };
    int failures = 0;
    for (const check& c : checks) {
        const std::string got = convert(c.convert, c.in);
        if (got != c.want) {
            std::fprintf(stderr, "%s(\"%s\") gave \"%s\", want \"%s\"\n", c.style, c.in.c_str(),
                         got.c_str(), c.want.c_str());
            ++failures;
        }
    }
    if (std::string(morvel_version()) != MORVEL_VERSION) ++failures;
    if (failures == 0) std::printf("C++ consumer: morvel %s, 7 styles agree\n", morvel_version());
    return failures == 0 ? 0 : 1;
}
