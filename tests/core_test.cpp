// The conversion core, linked in: every tier of the build that this CPU has,
// called through its own table, against the plain forms. A text converted
// span by span, cut anywhere, must give what the plain form gives for the
// whole text; and each NUL (and by lines each newline) ends a text, so that
// it must give what converting each piece as a text of its own gives.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "choice.h"
#include "core.h"
#include "emulated.h"
#include "guarded_page.h"
#include "texts.h"

namespace {

using morvel::byte;
using morvel::carry;
using morvel::mode;
using morvel::style;
using morvel::tier_forms;

// The CPU's name, where the system tells it.
std::string cpu_name() {
    std::FILE* f = std::fopen("/proc/cpuinfo", "r");
    if (f == nullptr) return "unknown CPU";
    char line[512];
    std::string name = "unknown CPU";
    while (std::fgets(line, sizeof line, f) != nullptr) {
        const std::string text(line);
        if (text.rfind("model name", 0) == 0 && text.find(':') != std::string::npos) {
            name = text.substr(text.find(':') + 2);
            if (!name.empty() && name.back() == '\n') name.pop_back();
            break;
        }
    }
    std::fclose(f);
    return name;
}

struct tier_case {
    const char* name;
    const tier_forms* forms;
};

// The vector tiers of the build that the library would take on this CPU, by
// the library's own table and tests of the CPU, and the tiers built against
// SIMD Everywhere (emulated.h) that stand in for the others, which run on
// any CPU. Run without glibc's tunables, that is every tier the machine has,
// in one process, on any system. A tier that neither runs is named once.
std::vector<tier_case> present_tiers() {
    std::vector<tier_case> present;
    const std::vector<morvel::emulated::emulated_tier> emulated = morvel::emulated::tiers();
    for (const morvel::tier& t : morvel::tiers) {
        if (t.forms->width == 0) continue;  // the plain forms, the reference here
        if (t.active == nullptr || t.active()) {
            present.push_back({t.name, t.forms});
            continue;
        }
        bool stands_in = false;
        for (const auto& e : emulated) stands_in = stands_in || std::string(t.name) + " (emulated)" == e.name;
        static bool told = false;
        if (!stands_in && !told) {
            told = true;
            std::printf("SKIP: no %s on this CPU (%s), or glibc masks it: that tier's forms were not run\n", t.name,
                        cpu_name().c_str());
        }
    }
    for (const auto& e : emulated) present.push_back({e.name, e.forms});
    static bool listed = false;
    if (!listed) {
        listed = true;
        std::string names;
        for (const tier_case& t : present) names += (names.empty() ? "" : ", ") + std::string(t.name);
        std::printf("tiers run: %s\n", names.c_str());
    }
    return present;
}

constexpr morvel::span_fn plain_forms[] = {
#define PLAIN_FORM(name, kind) morvel::name##_plain,
    MORVEL_STYLES(PLAIN_FORM)
#undef PLAIN_FORM
};

const byte* bytes(const std::string& s) { return reinterpret_cast<const byte*>(s.data()); }

// The plain form over the whole text, in one call.
std::string plain(style s, const std::string& text, mode m) {
    std::string out(text.size(), '\0');
    carry state{};
    plain_forms[static_cast<int>(s)](bytes(text), reinterpret_cast<byte*>(&out[0]), text.size(), state, m, true);
    return out;
}

// Each piece that a NUL (by lines, a NUL or a newline) ends converted as a
// text of its own, and the byte that ends it kept.
std::string piece_by_piece(style s, const std::string& text, mode m) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find_first_of(m == mode::lines ? std::string("\n", 2) : std::string(1, '\0'), at), text.size());
        out += plain(s, text.substr(at, end - at), mode::nul_free);
        if (end < text.size()) out += text[end];
        at = end + 1;
    }
    return out;
}

// The text in spans that end at `cuts` (ascending), each converted by the
// tier's form where the span is long enough for it and by the plain form
// otherwise, with the bytes a span holds back passed again at the front of the
// next. Every span is copied into a buffer of its own size, so that a
// sanitizer sees a read past it.
std::string by_spans(const tier_forms& tier, style s, const std::string& text, const std::vector<std::size_t>& cuts,
                     mode m) {
    std::string out;
    carry state{};
    std::size_t from = 0;
    for (std::size_t k = 0; k <= cuts.size(); ++k) {
        const std::size_t to = k < cuts.size() ? cuts[k] : text.size();
        if (to < from) continue;
        const bool last = k == cuts.size();
        std::vector<byte> in(text.begin() + static_cast<std::ptrdiff_t>(from), text.begin() + static_cast<std::ptrdiff_t>(to));
        std::vector<byte> piece(in.size());
        const std::size_t n = in.size();
        const morvel::span_fn form =
            n >= tier.shortest[static_cast<int>(s)] ? tier.span[static_cast<int>(s)] : plain_forms[static_cast<int>(s)];
        const std::size_t done = form(in.data(), piece.data(), n, state, m, last);
        EXPECT_LE(n - done, last ? 0u : morvel::longest_minor_word);
        out.append(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(done));
        from += done;
    }
    return out;
}

// The modes a text is converted in: whole and by lines, and, where it holds
// no NUL, as a text known to hold none (as the whole-text forms and a caller
// that knows the length take it).
std::vector<mode> modes_for(const std::string& text) {
    if (text.find('\0') != std::string::npos) return {mode::whole, mode::lines};
    return {mode::whole, mode::lines, mode::nul_free};
}

const char* mode_name(mode m) { return m == mode::lines ? " by lines" : m == mode::nul_free ? " with no NUL" : ""; }

std::string shown(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

TEST(Core, NulsAndLinesEndTexts) {
    texts::rng r(texts::start_value);
    for (int round = 0; round < 3000; ++round) {
        const std::size_t n = texts::below(r, 200);
        const std::string text = round % 2 == 0 ? texts::any(r, n) : texts::with_nuls(r, n);
        for (int k = 0; k < morvel::style_count; ++k) {
            const auto s = static_cast<style>(k);
            for (mode m : {mode::whole, mode::lines})
                ASSERT_EQ(plain(s, text, m), piece_by_piece(s, text, m))
                    << morvel::style_names[k] << (m == mode::lines ? " by lines" : "") << " of \"" << shown(text)
                    << '"';
        }
    }
}

// The rule by example, where a NUL ends a text: each style starts again
// after it, and a word before it ends there.
TEST(Core, NulEndsATextInEveryStyle) {
    struct nul_case {
        style s;
        const char* in;
        const char* want;
    };
    const std::string nul(1, '\0');
    const nul_case cases[] = {
        {style::alternating, "abc|abc", "aBc|aBc"},
        {style::alternating, "ab|ab", "aB|aB"},
        {style::sentence, "one. two|three", "One. Two|Three"},
        {style::capitalized, "one two|three", "One Two|Three"},
        {style::title, "walk in|in the park", "Walk in|In the Park"},
        {style::title, "of|of|of", "Of|Of|Of"},
        {style::title, "x of|of", "X of|Of"},
    };
    for (const nul_case& c : cases) {
        std::string in = c.in, want = c.want;
        for (char& b : in) b = b == '|' ? '\0' : b;
        for (char& b : want) b = b == '|' ? '\0' : b;
        for (mode m : {mode::whole, mode::lines})
            EXPECT_EQ(shown(plain(c.s, in, m)), shown(want)) << morvel::style_names[static_cast<int>(c.s)] << ' ' << c.in;
    }
}

// Lengths around the blocks and chunks, texts of every kind, one span and
// random cuts, in every mode: each tier against the plain form.
TEST(Core, EveryTierInSpansMatchesThePlainForm) {
    const std::vector<tier_case> tiers = present_tiers();
    texts::rng r(texts::start_value + 1);
    for (const tier_case& tier : tiers) {
        for (int round = 0; round < 4000; ++round) {
            const std::size_t n = round < 400 ? static_cast<std::size_t>(round) : texts::below(r, round % 10 == 0 ? 5000 : 300);
            const std::string text = round % 3 == 2 ? texts::with_nuls(r, n) : texts::any(r, n);
            std::vector<std::size_t> cuts;
            if (round % 2 == 1) {
                const std::size_t count = 1 + texts::below(r, 6);
                for (std::size_t c = 0; c < count; ++c) cuts.push_back(texts::below(r, n + 1));
                std::sort(cuts.begin(), cuts.end());
            }
            for (int k = 0; k < morvel::style_count; ++k) {
                const auto s = static_cast<style>(k);
                for (mode m : modes_for(text)) {
                    ASSERT_EQ(by_spans(*tier.forms, s, text, cuts, m), plain(s, text, m))
                        << tier.name << ' ' << morvel::style_names[k] << mode_name(m)
                        << " of \"" << shown(text) << "\" cut " << cuts.size() << " times";
                }
            }
        }
    }
}

// Cuts at every place of texts that put minor words, line starts and the
// first word across them: among them a first word that starts past the first
// 64 bytes, a word whose first three letters are a minor word at bytes 60
// to 63, the last lanes of a block of 64, which a form must not take for the
// end of the span, and words of two minor letters and a byte that folds onto
// a separator (')' onto tab, '*' onto newline), which are no minor words.
TEST(Core, EveryCutOfShortWords) {
    std::string walk;
    while (walk.size() < 55) walk += "walk ";
    const std::vector<std::string> samples = {
        "a walk in the park. of it, to go\nthe end\n\nof an era",
        "  x of\tan\nin\r\nthe  IT is As up by so\n\n a",
        "WHAT?yes!no...\nhello. 3rd place\n été and of\n",
        std::string(80, ' ') + "a walk\tin the park",
        walk + "past thee and of it",
        "x of) in* it\tas)\nup* by ) or\t(on) to",
        std::string("a walk\0in the park\0of\0 it\0\0to go\nthe\0end. a\0b c\0\0", 49),
        std::string("\0x\0 \0of\0a\0n\0d\0.\0T\0h\0E\0\n\0i\0t", 27),
    };
    for (const tier_case& tier : present_tiers()) {
        for (std::string text : samples) {
            while (text.size() < 3 * tier.forms->width + 5) text += " " + text;
            for (std::size_t cut = 0; cut <= text.size(); ++cut) {
                for (int k = 0; k < morvel::style_count; ++k) {
                    const auto s = static_cast<style>(k);
                    for (mode m : modes_for(text))
                        ASSERT_EQ(by_spans(*tier.forms, s, text, {cut}, m), plain(s, text, m))
                            << tier.name << ' ' << morvel::style_names[k] << mode_name(m) << " cut at " << cut;
                }
            }
        }
    }
}

// A long text with one NUL now and then, put at every place of the first
// blocks: where it falls among the bytes a vector form looks ahead to, where
// the first word after it starts blocks later (spaces after it), and where
// a second NUL follows blocks after the first; whole and in two spans.
TEST(Core, SparseNulsAtEveryPlace) {
    std::string prose;
    while (prose.size() < 1500) prose += "a walk in the park. of it, to go\nthe end\n\nof an era IT is As up by so ";
    const std::vector<tier_case> tiers = present_tiers();
    for (std::size_t at = 0; at < 640; ++at) {
        std::string one = prose, spaced = prose, two = prose;
        one[at] = '\0';
        spaced[at] = '\0';
        spaced.replace(at + 1, 300, 300, ' ');
        two[at] = '\0';
        two[at + 251 + at % 200] = '\0';
        for (const std::string* text : {&one, &spaced, &two}) {
            for (const tier_case& tier : tiers) {
                for (int k = 0; k < morvel::style_count; ++k) {
                    const auto s = static_cast<style>(k);
                    const std::string want = plain(s, *text, mode::whole);
                    ASSERT_EQ(by_spans(*tier.forms, s, *text, {}, mode::whole), want)
                        << tier.name << ' ' << morvel::style_names[k] << " NUL at " << at;
                    ASSERT_EQ(by_spans(*tier.forms, s, *text, {at / 2 + 1}, mode::whole), want)
                        << tier.name << ' ' << morvel::style_names[k] << " NUL at " << at << ", cut";
                }
            }
        }
    }
}

// Each tier's forms touch only the bytes of their span: the span placed
// against pages that cannot be read, at the end of one and at the start of
// the next, and its result against pages that cannot be written at either
// end too (where a form stores its last, overlapping block depends on the
// result's alignment), in both modes, last or not; and the whole-text forms,
// which the bindings call on buffers with nothing after them, over texts
// without a NUL. Short words packed close together put a word start, a
// terminator or a separator at each of the span's last bytes.
TEST(Core, FormsStayWithinTheirSpan) {
    guarded_page in_page, out_page;
    const std::size_t page = in_page.size();
    texts::rng r(texts::start_value + 5);
    const std::string patterns[] = {"a ", "of\t", ". a", "x\r\n", "abc "};
    for (const tier_case& tier : present_tiers()) {
        for (std::size_t n = 1; n <= 320; ++n) {
            std::string pattern = patterns[n % 5];
            while (pattern.size() < n) pattern += pattern;
            const std::string texts_of_n[] = {texts::any(r, n), texts::with_nuls(r, n), pattern.substr(0, n)};
            for (const std::string& text : texts_of_n) {
                for (const std::size_t in_at : {page - n, std::size_t{0}}) {
                    const auto* in = reinterpret_cast<const byte*>(in_page.place(text, in_at));
                    for (const std::size_t out_at : {page - n, std::size_t{0}}) {
                        auto* out = reinterpret_cast<byte*>(out_page.writable(out_at));
                        const auto result = [&] { return std::string(reinterpret_cast<char*>(out), n); };
                        for (int k = 0; k < morvel::style_count; ++k) {
                            if (n < tier.forms->shortest[k]) continue;
                            const auto s = static_cast<style>(k);
                            for (mode m : {mode::whole, mode::lines}) {
                                for (bool last : {true, false}) {
                                    carry state{};
                                    const std::size_t done = tier.forms->span[k](in, out, n, state, m, last);
                                    ASSERT_LE(n - done, last ? 0u : morvel::longest_minor_word);
                                    if (last) {
                                        ASSERT_EQ(result(), plain(s, text, m))
                                            << tier.name << ' ' << morvel::style_names[k] << " of " << n << " bytes";
                                    }
                                }
                            }
                            if (text.find('\0') != std::string::npos) continue;
                            tier.forms->text[k](in, out, n);
                            ASSERT_EQ(result(), plain(s, text, mode::nul_free))
                                << tier.name << ' ' << morvel::style_names[k] << " whole text of " << n << " bytes";
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
