// morvel_bench: every export of the library, called through its C interface,
// beside the baselines that say what its speed means:
//
//   frame/N/O          strlen, malloc(n + 1), memcpy(n + 1), free: the work no
//                      converting export can avoid, and so its physical limit
//   morvel_STYLE/N/O   the export, and morvel_free of its result
//   naive_STYLE/N/O    the frame plus the style's plain byte loop (src/plain.h)
//   absl_lower/N/O     abseil's AsciiStrToLower / AsciiStrToUpper of the same
//   absl_upper/N/O     text (a std::string result), when abseil is built in
//
// N is the length of the text in bytes and O the offset of the text from the
// block the result is written to (modulo 4096): glibc's memcpy runs at
// different speeds for different relative alignments of source and
// destination, so every row is measured at several offsets. scripts/bench-report.py turns the JSON output into the
// ratios to the frame.

#include "morvel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifdef MORVEL_BENCH_ABSL
#include <absl/strings/ascii.h>
#endif

#include "plain.h"

namespace {

using std::size_t;

// The text sizes, in bytes; --sizes=N,N,... (read before Google Benchmark's
// own flags) measures others, such as the short lengths where a tier starts.
std::vector<int64_t> sizes = {16, 256, 4 << 10, 64 << 10, 1 << 20, 16 << 20};
const std::vector<int64_t> offsets = {0, 1, 16, 35};

// ---------------------------------------------------------------------------
// The text: English-like prose in mixed case, with sentences, commas, minor
// words, digits, some UTF-8 and line breaks, so that sentence, capitalized and
// title case have real work to do. It is made by a fixed generator, so every
// run and every machine measures the same bytes.
// ---------------------------------------------------------------------------

struct generator {
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    unsigned below(unsigned bound) {  // xorshift64*, good enough for prose
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return static_cast<unsigned>(((state * 0x2545F4914F6CDD1Du) >> 32) % bound);
    }
};

const char* const common_words[] = {
    "time", "people", "way", "water", "words", "world", "house", "river", "letter", "morning",
    "number", "little", "sound", "great", "place", "small", "light", "every", "between", "never",
    "under", "story", "mountain", "question", "before", "should", "country", "answer", "school",
    "together", "children", "important", "without", "paper", "often", "walk", "park", "garden",
    "city", "north", "window", "reading", "quickly", "table", "music", "across", "second", "later",
    "from", "into", "with", "over", "after", "their", "there", "which", "could", "would", "other",
};

// All 21 minor words, plus a few that are nearly minor words.
const char* const minor_words[] = {
    "a",  "an", "the", "and", "but", "or", "nor", "for", "yet", "so", "in", "on", "at",
    "to", "by", "of", "up",  "as",  "is", "if", "it",  "the", "of", "and", "a", "to",
    "in", "its", "ifs", "ups", "ands", "into",
};

const char* const utf8_words[] = {
    "café", "naïve", "Zürich", "résumé", "über", "smörgåsbord", "façade", "São", "Ελλάδα", "—",
};

const char* const numbers[] = {"2024", "3.5", "42", "1st", "100%", "7"};

void append_word(std::string& text, generator& g) {
    const unsigned kind = g.below(100);
    const char* word;
    if (kind < 45) {
        word = common_words[g.below(sizeof common_words / sizeof *common_words)];
    } else if (kind < 90) {
        word = minor_words[g.below(sizeof minor_words / sizeof *minor_words)];
    } else if (kind < 96) {
        text += utf8_words[g.below(sizeof utf8_words / sizeof *utf8_words)];
        return;
    } else {
        text += numbers[g.below(sizeof numbers / sizeof *numbers)];
        return;
    }
    // Most words lower case, some capitalized, a few in capitals or mixed.
    const unsigned shape = g.below(100);
    for (size_t k = 0; word[k] != '\0'; ++k) {
        char c = word[k];
        const bool raise = (shape >= 70 && shape < 90 && k == 0) || (shape >= 90 && shape < 97) ||
                           (shape >= 97 && k % 2 == 1);
        if (raise && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        text += c;
    }
}

std::string make_text(size_t length) {
    std::string text;
    text.reserve(length + 256);
    generator g;
    while (text.size() < length) {
        const unsigned words = 6 + g.below(14);
        for (unsigned w = 0; w < words; ++w) {
            append_word(text, g);
            if (w + 1 == words) break;
            if (g.below(100) < 8) text += ',';
            text += ' ';
        }
        const unsigned end = g.below(100);
        text += end < 80 ? '.' : end < 90 ? '?' : '!';
        const unsigned gap = g.below(100);
        text += gap < 75 ? " " : gap < 92 ? "\n" : gap < 97 ? "\n\n" : "\t";
    }
    text.resize(length);
    return text;
}

// The text of n bytes, ended by NUL, placed `offset` bytes past the address
// that malloc(n + 1) returns next, modulo 4096: the offset fixes the relative
// alignment of the text and the block it is copied into (glibc's memcpy is
// several times faster at some than at others) and their distance within a
// page. The heap changes as the run goes on, so the place is found again each
// time a benchmark starts; malloc then hands every iteration that same block.
const char* input(size_t n, size_t offset) {
    static const std::string prose = make_text(static_cast<size_t>(*std::max_element(sizes.begin(), sizes.end())));
    static std::map<size_t, std::unique_ptr<char[]>> buffers;
    auto& buffer = buffers[n];
    if (!buffer) buffer.reset(new char[n + 2 * 4096 + 1]);

    // Until malloc gives the same block twice: the first free of a large block
    // can move glibc's mmap threshold, and with it where such blocks come from.
    std::uintptr_t destination = 0;
    for (int round = 0; round < 8; ++round) {
        void* probe = std::malloc(n + 1);
        const auto address = reinterpret_cast<std::uintptr_t>(probe);
        std::free(probe);
        if (address == destination) break;
        destination = address;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(buffer.get());
    const std::uintptr_t page = (start + 4095) / 4096 * 4096;
    char* text = reinterpret_cast<char*>(page + (destination + offset) % 4096);
    std::memcpy(text, prose.data(), n);
    text[n] = '\0';
    return text;
}

// ---------------------------------------------------------------------------
// The exports
// ---------------------------------------------------------------------------

using export_fn = char* (*)(const char*);

template <export_fn convert>
void bench_export(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const char* text = input(n, static_cast<size_t>(state.range(1)));
    for (auto _ : state) {
        char* result = convert(text);
        benchmark::DoNotOptimize(result);
        morvel_free(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void bench_version(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(morvel_version());
}

// ---------------------------------------------------------------------------
// Plain byte loops: each style's plain form from src/plain.h, the rule as a
// byte loop that the library runs where it has no vector form, over the
// frame's copy in place (each form reads a byte before it writes it).
// ---------------------------------------------------------------------------

using byte = unsigned char;

template <morvel::span_fn plain>
void plain_loop(byte* s, size_t n) {
    morvel::carry state{};
    plain(s, s, n, state, morvel::mode::whole, true);
}

using loop_fn = void (*)(byte*, size_t);

// The text of the benchmark's size and offset, handed to call(text) each
// iteration as a value the compiler cannot know, for a call that measures
// the text itself.
template <class Call>
void run_measuring(benchmark::State& state, Call call) {
    const size_t n = static_cast<size_t>(state.range(0));
    const char* text = input(n, static_cast<size_t>(state.range(1)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(text);
        call(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The frame, then a loop over the copy in place. With no loop it is the frame
// alone: the work that no converting export can avoid.
void no_loop(byte*, size_t) {}

template <loop_fn loop>
void bench_frame_then(benchmark::State& state) {
    run_measuring(state, [](const char* text) {
        const size_t length = std::strlen(text);
        auto* copy = static_cast<byte*>(std::malloc(length + 1));
        std::memcpy(copy, text, length + 1);
        loop(copy, length);
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
        std::free(copy);
    });
}

#ifdef MORVEL_BENCH_ABSL
template <bool lower>
void bench_absl(benchmark::State& state) {
    run_measuring(state, [](const char* text) {
        std::string result = lower ? absl::AsciiStrToLower(text) : absl::AsciiStrToUpper(text);
        benchmark::DoNotOptimize(result.data());
        benchmark::ClobberMemory();
    });
}
#endif

void sized(benchmark::internal::Benchmark* b) { b->ArgsProduct({sizes, offsets}); }

// Takes --sizes=N,N,... out of the arguments into `sizes`; false when its list
// is not one of positive numbers.
bool read_sizes(int& argc, char** argv) {
    const std::string flag = "--sizes=";
    int kept = 1;
    bool good = true;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.compare(0, flag.size(), flag) != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        sizes.clear();
        std::string list = argument.substr(flag.size()) + ",";
        for (size_t start = 0, comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1) {
            const std::string item = list.substr(start, comma - start);
            char* end = nullptr;
            const long long n = std::strtoll(item.c_str(), &end, 10);
            if (item.empty() || *end != '\0' || n <= 0) {
                good = false;
            } else {
                sizes.push_back(n);
            }
        }
        good = good && !sizes.empty();
    }
    argc = kept;
    argv[argc] = nullptr;
    return good;
}

}  // namespace

int main(int argc, char** argv) {
    if (!read_sizes(argc, argv)) {
        std::fprintf(stderr, "morvel_bench: --sizes takes a list of lengths in bytes, such as --sizes=16,64,256\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    benchmark::RegisterBenchmark("frame", bench_frame_then<no_loop>)->Apply(sized);

    benchmark::RegisterBenchmark("morvel_lower", bench_export<morvel_lower>)->Apply(sized);
    benchmark::RegisterBenchmark("morvel_upper", bench_export<morvel_upper>)->Apply(sized);
    benchmark::RegisterBenchmark("morvel_inverse", bench_export<morvel_inverse>)->Apply(sized);
    benchmark::RegisterBenchmark("morvel_alternating", bench_export<morvel_alternating>)->Apply(sized);
    benchmark::RegisterBenchmark("morvel_sentence", bench_export<morvel_sentence>)->Apply(sized);
    benchmark::RegisterBenchmark("morvel_capitalized", bench_export<morvel_capitalized>)->Apply(sized);
    benchmark::RegisterBenchmark("morvel_title", bench_export<morvel_title>)->Apply(sized);
    benchmark::RegisterBenchmark("morvel_version", bench_version);

    benchmark::RegisterBenchmark("naive_lower", bench_frame_then<plain_loop<morvel::lower_plain>>)->Apply(sized);
    benchmark::RegisterBenchmark("naive_upper", bench_frame_then<plain_loop<morvel::upper_plain>>)->Apply(sized);
    benchmark::RegisterBenchmark("naive_inverse", bench_frame_then<plain_loop<morvel::inverse_plain>>)->Apply(sized);
    benchmark::RegisterBenchmark("naive_alternating", bench_frame_then<plain_loop<morvel::alternating_plain>>)
        ->Apply(sized);
    benchmark::RegisterBenchmark("naive_sentence", bench_frame_then<plain_loop<morvel::sentence_plain>>)->Apply(sized);
    benchmark::RegisterBenchmark("naive_capitalized", bench_frame_then<plain_loop<morvel::capitalized_plain>>)
        ->Apply(sized);
    benchmark::RegisterBenchmark("naive_title", bench_frame_then<plain_loop<morvel::title_plain>>)->Apply(sized);

#ifdef MORVEL_BENCH_ABSL
    benchmark::RegisterBenchmark("absl_lower", bench_absl<true>)->Apply(sized);
    benchmark::RegisterBenchmark("absl_upper", bench_absl<false>)->Apply(sized);
#endif

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
