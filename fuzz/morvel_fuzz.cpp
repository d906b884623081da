// Differential fuzz target for the seven converting exports of tavrin-morvel.
//
// Each input is cut at its first NUL, copied so that its NUL is the last byte
// of a heap block (a sanitizer then sees any read past the text), and given to
// every converting export. Each result is compared with the tests' reference
// form of the style (tests/reference.h), and checked for the invariants every
// style keeps: same length, input untouched, every byte either equal to the
// input's or an ASCII letter moved by 0x20. The whole input, NULs and all,
// also goes through the conversion core in spans cut anywhere, in both modes,
// where each NUL ends a text.
//
// Built with -fsanitize=fuzzer this is a libFuzzer target. Built without it,
// main() replays the files named on the command line (directories are
// walked), so the corpus is a regression test on any compiler and platform.

#include "morvel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core.h"
#include "emulated.h"
#include "reference.h"

namespace {

using bytes = std::vector<unsigned char>;

// The tests' reference forms (tests/reference.h), written apart from the
// library's own plain forms, over the fuzzer's byte vectors.
template <std::string (*rule)(std::string_view)>
bytes reference(const bytes& text) {
    const std::string want = rule(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    return bytes(want.begin(), want.end());
}

bool letter(unsigned char c) { return ref::is_capital(c) || ref::is_small(c); }

struct style {
    const char* name;
    char* (*call)(const char*);
    bytes (*reference)(const bytes&);
};

// In the order of morvel::style, so that the core is asked for the same style.
#define MORVEL_FUZZ_STYLE(name, kind) {#name, morvel_##name, reference<ref::name>},
const style styles[] = {MORVEL_STYLES(MORVEL_FUZZ_STYLE)};
#undef MORVEL_FUZZ_STYLE

// memcmp for ranges that may be empty (and then have null pointers).
bool same(const void* a, const void* b, std::size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }

void dump(const char* label, const unsigned char* p, std::size_t n) {
    std::fprintf(stderr, "  %-9s", label);
    for (std::size_t i = 0; i < n; ++i) std::fprintf(stderr, " %02x", p[i]);
    std::fprintf(stderr, "\n");
}

[[noreturn]] void fail(const style& s, const char* what, const bytes& text, const unsigned char* got,
                       std::size_t got_n, const bytes& want) {
    std::fprintf(stderr, "morvel_%s: %s (length %zu)\n", s.name, what, text.size());
    dump("input", text.data(), text.size());
    if (got != nullptr) {
        std::size_t i = 0;
        while (i < got_n && i < want.size() && got[i] == want[i]) ++i;
        std::fprintf(stderr, "  first difference at byte %zu\n", i);
        dump("result", got, got_n);
    }
    dump("expected", want.data(), want.size());
    std::abort();
}

// Calls one export on the text held at the end of `block` and checks it.
void check(const style& s, const bytes& text, const char* input, const unsigned char* input_end_block,
           const bytes& block_before, std::size_t block_size) {
    const bytes want = s.reference(text);
    char* result = s.call(input);
    if (result == nullptr) fail(s, "null result for a non-null text", text, nullptr, 0, want);
    const auto* got = reinterpret_cast<const unsigned char*>(result);
    const std::size_t n = text.size();
    if (!same(input_end_block, block_before.data(), block_size))
        fail(s, "the input was written", text, got, n, want);
    if (got[n] != 0 || std::strlen(result) != n)
        fail(s, "length changed", text, got, std::strlen(result), want);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char a = text[i], b = got[i];
        if (b != a && !(letter(a) && (a ^ b) == 0x20))
            fail(s, "a byte changed other than an ASCII letter by 0x20", text, got, n, want);
    }
    if (!same(got, want.data(), n)) fail(s, "differs from the reference", text, got, n, want);
    morvel_free(result);
}

// The library's plain forms, which a tier leaves spans shorter than its width to.
constexpr morvel::span_fn plain_forms[] = {
#define MORVEL_FUZZ_PLAIN(name, kind) morvel::name##_plain,
    MORVEL_STYLES(MORVEL_FUZZ_PLAIN)
#undef MORVEL_FUZZ_PLAIN
};

// The whole input in spans through the conversion core (or, given a tier,
// through that tier's forms where a span is as long as its width and the
// plain forms elsewhere, as the core takes them), cut where its bytes say,
// each span in a heap block of its own size. A NUL ends a text there, and by
// lines a newline too: each piece must come out as the export gives it, and
// the byte that ends it as it was.
void check_spans(const style& s, morvel::style core_style, const bytes& text, const std::uint8_t* data,
                 std::size_t size, const morvel::emulated::emulated_tier* tier = nullptr) {
    const auto style_index = static_cast<int>(core_style);
    std::vector<std::size_t> cuts;
    for (std::size_t k = 0; k < 4 && k < size; ++k) cuts.push_back(text.empty() ? 0 : data[k] * 7919u % (text.size() + 1));
    std::sort(cuts.begin(), cuts.end());
    for (morvel::mode m : {morvel::mode::whole, morvel::mode::lines}) {
        bytes want;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = at;
            while (end < text.size() && text[end] != 0 && !(m == morvel::mode::lines && text[end] == '\n')) ++end;
            const bytes piece = s.reference(bytes(text.begin() + at, text.begin() + end));
            want.insert(want.end(), piece.begin(), piece.end());
            if (end < text.size()) want.push_back(text[end]);
            at = end + 1;
        }
        bytes got;
        morvel::carry state{};
        std::size_t from = 0;
        for (std::size_t k = 0; k <= cuts.size(); ++k) {
            const bool last = k == cuts.size();
            const std::size_t to = last ? text.size() : std::max(cuts[k], from);
            const std::size_t n = to - from;
            auto* in = static_cast<unsigned char*>(std::malloc(n + 1));
            auto* out = static_cast<unsigned char*>(std::malloc(n + 1));
            if (in == nullptr || out == nullptr) std::abort();
            if (n != 0) std::memcpy(in, text.data() + from, n);
            const std::size_t done =
                tier == nullptr ? morvel::convert_span(core_style, in, out, n, state, m, last)
                : n >= tier->forms->shortest[style_index] ? tier->forms->span[style_index](in, out, n, state, m, last)
                                                          : plain_forms[style_index](in, out, n, state, m, last);
            if (done > n || (last && done != n) || n - done > morvel::longest_minor_word)
                fail(s, tier == nullptr ? "a span held back more than it may" : tier->name, text, nullptr, 0, want);
            got.insert(got.end(), out, out + done);
            std::free(in);
            std::free(out);
            from += done;
        }
        if (got != want)
            fail(s,
                 tier != nullptr ? tier->name
                 : m == morvel::mode::whole ? "differs in spans"
                                            : "differs in spans by lines",
                 text, got.data(), got.size(), want);
    }
}

// Each tier built against SIMD Everywhere (emulated.h) that stands in for a
// tier this process does not take: its form of the text up to the first NUL,
// from a heap block of the text's own size, and its spans of the whole input.
void check_emulated(const bytes& text, const bytes& all, const std::uint8_t* data, std::size_t size) {
    const std::size_t n = text.size();
    for (const morvel::emulated::emulated_tier& tier : morvel::emulated::tiers()) {
        for (std::size_t k = 0; k < sizeof styles / sizeof styles[0]; ++k) {
            if (n >= tier.forms->shortest[k]) {
                auto* in = static_cast<unsigned char*>(std::malloc(n));
                auto* out = static_cast<unsigned char*>(std::malloc(n));
                if (in == nullptr || out == nullptr) std::abort();
                std::memcpy(in, text.data(), n);
                tier.forms->text[k](in, out, n);
                const bytes want = styles[k].reference(text);
                if (!same(out, want.data(), n)) fail(styles[k], tier.name, text, out, n, want);
                std::free(in);
                std::free(out);
            }
            check_spans(styles[k], static_cast<morvel::style>(k), all, data, size, &tier);
        }
    }
}

void run_one(const std::uint8_t* data, std::size_t size) {
    // The text ends at the first NUL of the input, as a C string would.
    const auto* nul = size != 0 ? static_cast<const std::uint8_t*>(std::memchr(data, 0, size)) : nullptr;
    const std::size_t n = nul != nullptr ? static_cast<std::size_t>(nul - data) : size;
    const bytes text(data, data + n);

    // A few bytes of slack before the text move its start off the
    // allocator's alignment; its NUL is always the last byte of the block.
    const std::size_t slack = size > 0 ? data[size - 1] % 16u : 0;
    const std::size_t block_size = slack + n + 1;
    auto* block = static_cast<unsigned char*>(std::malloc(block_size));
    if (block == nullptr) return;
    std::memset(block, 0xA5, slack);
    if (n != 0) std::memcpy(block + slack, text.data(), n);
    block[slack + n] = 0;
    const bytes before(block, block + block_size);
    const char* input = reinterpret_cast<const char*>(block + slack);

    for (const style& s : styles) check(s, text, input, block, before, block_size);
    std::free(block);
    const bytes all(data, data + size);
    for (std::size_t k = 0; k < sizeof styles / sizeof styles[0]; ++k)
        check_spans(styles[k], static_cast<morvel::style>(k), all, data, size);
    check_emulated(text, all, data, size);

    // Bytes after the first NUL must not change any result.
    if (nul != nullptr && n + 1 < size) {
        auto* longer = static_cast<char*>(std::malloc(size));
        if (longer == nullptr) return;
        std::memcpy(longer, data, size);
        for (const style& s : styles) {
            char* a = s.call(longer);
            const bytes want = s.reference(text);
            if (a == nullptr || !same(a, want.data(), n) || a[n] != 0)
                fail(s, "bytes after the first NUL changed the result", text,
                     reinterpret_cast<const unsigned char*>(a), a ? std::strlen(a) : 0, want);
            morvel_free(a);
        }
        std::free(longer);
    }

    if (std::strcmp(morvel_version(), MORVEL_VERSION) != 0) {
        std::fprintf(stderr, "morvel_version: \"%s\"\n", morvel_version());
        std::abort();
    }
    for (const style& s : styles)
        if (s.call(nullptr) != nullptr) {
            std::fprintf(stderr, "morvel_%s: non-null result for a null argument\n", s.name);
            std::abort();
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    run_one(data, size);
    return 0;
}

#ifndef MORVEL_FUZZ_LIBFUZZER

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

int replay_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.string().c_str());
        return 1;
    }
    const std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    return 0;
}

// Texts built from the pieces the styles care about (letters of both cases,
// separators, terminators, minor words, bytes from 0x80 up, NULs) at lengths around
// the vector block sizes, for platforms where libFuzzer is not at hand.
int random_run(unsigned long count, unsigned long long state) {
    auto next = [&state]() {  // xorshift64*
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return static_cast<std::uint32_t>((state * 2685821657736338717ULL) >> 32);
    };
    static const char* const pieces[] = {"a", "an", "the", "of", "it", "THE", "Of", "and,", "x", "Ab",
                                         "zZ", "@", "[", "`", "{", ".", "!", "?", "...", " ", "  ",
                                         "\t", "\n", "\r", "\r\n", "\v", "\f", "\xc3\xa9", "\x80",
                                         "\xff", "1", "-", "'", "(", "walk", "PARK", "nor"};
    const std::size_t piece_count = sizeof pieces / sizeof pieces[0];
    std::vector<std::uint8_t> text;
    for (unsigned long k = 0; k < count; ++k) {
        const std::size_t length = (k % 4 == 0) ? next() % 1100 : next() % 200;
        text.clear();
        while (text.size() < length) {
            if (next() % 4 == 0) {
                text.push_back(static_cast<std::uint8_t>(next() % 16 == 0 ? 0 : 1 + next() % 255));
            } else {
                const char* p = pieces[next() % piece_count];
                text.insert(text.end(), p, p + std::strlen(p));
            }
        }
        text.resize(length);
        if (k % 5 == 4)  // NUL-dense, as UTF-16 is: a NUL ends a text in the core
            for (std::size_t i = 1; i < length; i += 2) text[i] = 0;
        text.push_back(static_cast<std::uint8_t>(next()));  // the alignment slack
        LLVMFuzzerTestOneInput(text.data(), text.size());
    }
    std::printf("checked %lu generated texts\n", count);
    return 0;
}

}  // namespace

// Replays each file named, and every regular file under each directory named;
// with --random COUNT [STATE], checks COUNT generated texts instead.
int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc >= 3 && std::strcmp(argv[1], "--random") == 0)
        return random_run(std::strtoul(argv[2], nullptr, 10),
                          argc >= 4 ? std::strtoull(argv[3], nullptr, 0) : 0x9E3779B97F4A7C15ULL);
    int failures = 0;
    std::size_t files = 0;
    for (int a = 1; a < argc; ++a) {
        const fs::path arg(argv[a]);
        std::error_code ec;
        if (fs::is_directory(arg, ec)) {
            for (const auto& entry : fs::recursive_directory_iterator(arg)) {
                if (!entry.is_regular_file()) continue;
                failures += replay_file(entry.path());
                ++files;
            }
        } else {
            failures += replay_file(arg);
            ++files;
        }
    }
    if (files == 0) {
        std::fprintf(stderr, "usage: %s FILE_OR_DIRECTORY... | --random COUNT [STATE]\n", argv[0]);
        return 2;
    }
    std::printf("replayed %zu inputs\n", files);
    return failures == 0 ? 0 : 1;
}

#endif
