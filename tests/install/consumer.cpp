// Uses an installed morvel from C++: results held by a unique_ptr whose
// deleter is morvel_free, for every row of tests/vectors.tsv. Exits 0 when all
// agree.
#include <morvel.h>

#include <cstdio>
#include <memory>
#include <string>

#include "morvel_vectors.h"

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
    // In the order of morvel.h.
#define MORVEL_EXPORT_OF(name) morvel_##name,
    char* (*const styles[])(const char*) = {MORVEL_VECTOR_STYLES(MORVEL_EXPORT_OF)};
#undef MORVEL_EXPORT_OF
    int failures = 0;
    for (const morvel_vector& v : morvel_vectors) {
        const std::string got = convert(styles[v.index], v.in);
        if (got != v.want) {
            std::fprintf(stderr, "%s(\"%s\") gave \"%s\", want \"%s\"\n", v.style, v.in, got.c_str(), v.want);
            ++failures;
        }
    }
    if (std::string(morvel_version()) != MORVEL_VERSION) ++failures;
    if (failures == 0) std::printf("C++ consumer: morvel %s, %d vectors agree\n", morvel_version(), MORVEL_VECTOR_COUNT);
    return failures == 0 ? 0 : 1;
}
