// The boundary of the library: its file name, the nine exports and nothing
// else in its dynamic symbol table, no code run at load time, null and empty
// texts, the version text, morvel_free, and who owns a result.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "library.h"

namespace {

// Checks the built library from outside, both as a file on disk and through its loaded functions.
// The file checks read the bytes into an image, on which the ELF or PE readers walk the headers to
// collect exported names or load-time tags; malformed input surfaces as std::runtime_error. For
// ELF, an elf_file must be built first, because its constructor sets the byte order that later
// reads of the same image use. The remaining tests call the exports and compare pointers, contents
// and reference conversions to establish who owns each block.
const std::set<std::string> nine_exports = {
    "morvel_version", "morvel_lower",       "morvel_upper", "morvel_inverse", "morvel_alternating",
    "morvel_sentence", "morvel_capitalized", "morvel_title", "morvel_free",
};

// ---------------------------------------------------------------------------
// Reading the names a shared library exports, from the file itself: the
// dynamic symbol table of an ELF file, the export directory of a PE file.
// ---------------------------------------------------------------------------

class image {
public:
    // Reads the whole file into memory at once, so later reads are plain indexing and need no
    // stream state. Binary mode keeps Windows from translating line ends, which would shift the
    // offsets.
    explicit image(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        if (!file) throw std::runtime_error("cannot open " + path);
        bytes_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // The length is tested before memcmp, so a file shorter than the magic gives false instead of
    // a read past the buffer.
    bool starts_with(const char* magic) const {
        const std::size_t n = std::strlen(magic);
        return bytes_.size() >= n && std::memcmp(bytes_.data(), magic, n) == 0;
    }

    // Changes how every later multi-byte uint() is assembled. The default is little endian, which
    // the PE reader relies on.
    void set_big_endian(bool big) { big_endian_ = big; }

    // Reads an unsigned number of up to 8 bytes, most significant byte first in the loop. For the
    // little-endian bytes 34 12, k = 0 takes index 1 (0x12) and k = 1 takes index 0, giving
    // 0x1234.
    std::uint64_t uint(std::uint64_t offset, unsigned size) const {
        // The first test guarantees that the subtraction in the second cannot wrap, and comparing
        // this way round avoids an overflowing offset + size.
        if (offset > bytes_.size() || size > bytes_.size() - offset)
            throw std::runtime_error("truncated file: " + std::to_string(size) + " bytes at " + std::to_string(offset));
        std::uint64_t value = 0;
        for (unsigned k = 0; k < size; ++k) {
            const unsigned index = big_endian_ ? k : size - 1 - k;
            value = (value << 8) | static_cast<unsigned char>(bytes_[offset + index]);
        }
        return value;
    }

    // The name must end with a NUL inside the file; otherwise it throws, so a bad offset cannot
    // yield a name that runs to the end of the buffer.
    std::string text_at(std::uint64_t offset) const {
        if (offset >= bytes_.size()) throw std::runtime_error("name outside the file");
        const auto end = std::find(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), bytes_.end(), '\0');
        if (end == bytes_.end()) throw std::runtime_error("unterminated name");
        return std::string(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), end);
    }

private:
    std::vector<char> bytes_;
    bool big_endian_ = false;
};

// The section headers of an ELF file, 32 or 64 bits, either byte order.
class elf_file {
public:
    enum field { type, offset, size, link, entry_size };

    // Single-byte reads do not depend on byte order, so the class (byte 4) and the byte order
    // (byte 5) can be read before the order is set. The wider header fields after them cannot, so
    // set_big_endian has to come first.
    explicit elf_file(image& f) : f_(f) {
        is64_ = f.uint(4, 1) == 2;
        f.set_big_endian(f.uint(5, 1) == 2);
        shoff_ = is64_ ? f.uint(0x28, 8) : f.uint(0x20, 4);
        shentsize_ = f.uint(is64_ ? 0x3a : 0x2e, 2);
        shnum_ = f.uint(is64_ ? 0x3c : 0x30, 2);
        if (shoff_ == 0 || shnum_ == 0) throw std::runtime_error("no section headers");
    }

    bool is64() const { return is64_; }
    std::uint64_t sections() const { return shnum_; }

    // Finds a header by its index and reads one field at the place its class puts it. With 64-byte
    // headers starting at 0x1000, section 2 is at 0x1080 and its 64-bit offset field at 0x1098.
    std::uint64_t section(std::uint64_t index, field which) const {
        const std::uint64_t at = shoff_ + index * shentsize_;
        switch (which) {
            case type: return f_.uint(at + 4, 4);
            case offset: return is64_ ? f_.uint(at + 0x18, 8) : f_.uint(at + 0x10, 4);
            case size: return is64_ ? f_.uint(at + 0x20, 8) : f_.uint(at + 0x14, 4);
            case link: return f_.uint(at + (is64_ ? 0x28 : 0x18), 4);
            case entry_size: return is64_ ? f_.uint(at + 0x38, 8) : f_.uint(at + 0x24, 4);
        }
        return 0;
    }

private:
    // A reference, not a copy: the image must outlive this object.
    image& f_;
    bool is64_ = false;
    std::uint64_t shoff_ = 0, shentsize_ = 0, shnum_ = 0;
};

// The defined global and weak symbols of the ELF dynamic symbol table.
std::set<std::string> elf_exports(image& f) {
    const elf_file elf(f);
    constexpr std::uint64_t sht_dynsym = 11;
    std::set<std::string> names;
    bool found = false;
    for (std::uint64_t s = 0; s < elf.sections(); ++s) {
        if (elf.section(s, elf_file::type) != sht_dynsym) continue;
        found = true;
        // The symbol table's link field is the index of its string table section, whose file
        // offset is the base for the name offsets below.
        const std::uint64_t strtab = elf.section(elf.section(s, elf_file::link), elf_file::offset);
        const std::uint64_t entsize = elf.section(s, elf_file::entry_size);
        // Guards the division that follows.
        if (entsize == 0) throw std::runtime_error("dynamic symbol table without entry size");
        const std::uint64_t count = elf.section(s, elf_file::size) / entsize;
        // Entry 0 of an ELF symbol table is a reserved null symbol, so the walk starts at 1.
        for (std::uint64_t k = 1; k < count; ++k) {
            const std::uint64_t at = elf.section(s, elf_file::offset) + k * entsize;
            const std::uint64_t name = f.uint(at, 4);
            // The two classes order the fields of a symbol differently: info and section index are
            // at 4 and 6 in 64-bit files, at 12 and 14 in 32-bit ones.
            const std::uint64_t info = f.uint(at + (elf.is64() ? 4 : 12), 1);
            const std::uint64_t shndx = f.uint(at + (elf.is64() ? 6 : 14), 2);
            // The high four bits hold the binding, the low four the symbol type: 0x12 gives 1, a
            // global symbol.
            const std::uint64_t bind = info >> 4;
            const bool global = bind == 1 || bind == 2 || bind == 10;  // global, weak, unique
            // Section index 0 marks an undefined symbol, one the library imports, which must not
            // count as an export.
            if (shndx != 0 && global) names.insert(f.text_at(strtab + name));
        }
    }
    // Throwing keeps a file without the table apart from one whose table exports nothing.
    if (!found) throw std::runtime_error("no dynamic symbol table");
    return names;
}

// The tags of the ELF dynamic section that make the loader run code of the
// library's when it is loaded or unloaded.
// A library that reads the compiler runtime's record of the CPU links that
// runtime's one constructor (libgcc's or compiler-rt's __cpu_indicator_init),
// which fills the record: an init array of one entry, which init_words counts.
std::set<std::string> elf_load_time_code(image& f, std::uint64_t* init_words = nullptr) {
    const elf_file elf(f);
    constexpr std::uint64_t sht_dynamic = 6;
    const unsigned word = elf.is64() ? 8 : 4;
    std::set<std::string> found;
    for (std::uint64_t s = 0; s < elf.sections(); ++s) {
        if (elf.section(s, elf_file::type) != sht_dynamic) continue;
        const std::uint64_t offset = elf.section(s, elf_file::offset);
        const std::uint64_t size = elf.section(s, elf_file::size);
        for (std::uint64_t e = offset; e + 2 * word <= offset + size; e += 2 * word) {
            const std::uint64_t tag = f.uint(e, word), value = f.uint(e + word, word);
            if (tag == 0) break;
            if (tag == 12) found.insert("DT_INIT");
            if (tag == 13) found.insert("DT_FINI");
            if (tag == 27 && init_words != nullptr) *init_words = value / word;
            if ((tag == 27 || tag == 28 || tag == 33) && value != 0)  // sizes of the arrays
                found.insert(tag == 27 ? "DT_INIT_ARRAY" : tag == 28 ? "DT_FINI_ARRAY" : "DT_PREINIT_ARRAY");
        }
    }
    return found;
}

// The names of the PE export directory; every exported function must have one.
std::set<std::string> pe_exports(image& f) {
    // The DOS header stores the position of the PE header at 0x3c.
    const std::uint64_t pe = f.uint(0x3c, 4);
    if (f.uint(pe, 4) != 0x4550) throw std::runtime_error("no PE signature");
    const std::uint64_t sections = f.uint(pe + 6, 2);
    const std::uint64_t optional_size = f.uint(pe + 20, 2);
    // The optional header follows the 4-byte signature and the 20-byte file header.
    const std::uint64_t optional = pe + 24;
    const std::uint64_t magic = f.uint(optional, 2);
    // Magic 0x20b marks the 64-bit format, whose larger fields push the data directories from 96
    // to 112. The export directory is the first of them.
    const std::uint64_t directories = optional + (magic == 0x20b ? 112 : 96);
    const std::uint64_t export_rva = f.uint(directories, 4);
    if (export_rva == 0) throw std::runtime_error("no export directory");
    const std::uint64_t table = optional + optional_size;
    // Export data is addressed by its place in memory, so each address is mapped back to the file
    // through the section that holds it. With a section at address 0x2000 and file offset 0x800,
    // 0x2010 becomes 0x810.
    const auto to_offset = [&](std::uint64_t rva) {
        for (std::uint64_t s = 0; s < sections; ++s) {
            const std::uint64_t at = table + s * 40;
            const std::uint64_t size = std::max(f.uint(at + 8, 4), f.uint(at + 16, 4));
            const std::uint64_t address = f.uint(at + 12, 4);
            if (rva >= address && rva < address + size) return rva - address + f.uint(at + 20, 4);
        }
        throw std::runtime_error("address outside every section");
    };
    const std::uint64_t dir = to_offset(export_rva);
    const std::uint64_t functions = f.uint(dir + 20, 4);
    const std::uint64_t count = f.uint(dir + 24, 4);
    // A function exported by ordinal alone would not show up among the names, so differing counts
    // are an error rather than a silent gap.
    if (functions != count) throw std::runtime_error(std::to_string(functions) + " exported functions but " +
                                                     std::to_string(count) + " names");
    const std::uint64_t name_table = to_offset(f.uint(dir + 32, 4));
    std::set<std::string> names;
    // The name table holds 4-byte addresses of names, so each one needs its own translation before
    // the text can be read.
    for (std::uint64_t k = 0; k < count; ++k) names.insert(f.text_at(to_offset(f.uint(name_table + 4 * k, 4))));
    return names;
}

// Accepts either kind of slash; a path without one is returned whole.
std::string file_name(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

TEST(Boundary, LoadsByItsFileNameWithEveryExport) {
    const std::string name = file_name(library_path());
    EXPECT_TRUE(name == "tavrin-morvel.so" || name == "tavrin-morvel.dll" || name == "tavrin-morvel.dylib")
        << name;
    const morvel_api& a = api();  // ends the program unless all nine are found
    EXPECT_NE(a.version, nullptr);
    EXPECT_NE(a.free, nullptr);
}

TEST(Boundary, ExportsExactlyTheNineNames) {
    image f(library_path());
    std::set<std::string> names;
    try {
        // The literal is split because a hex escape takes every hex digit after it, and the E of
        // ELF is one.
        if (f.starts_with("\x7f" "ELF")) names = elf_exports(f);
        else if (f.starts_with("MZ")) names = pe_exports(f);
        else GTEST_SKIP() << "the symbol table of this kind of file is not read here";
    } catch (const std::exception& e) {
        // Turns a parse error into a test failure that names the library file.
        FAIL() << library_path() << ": " << e.what();
    }
    // Comparing whole sets catches a missing name as well as an extra one.
    EXPECT_EQ(names, nine_exports);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MORVEL_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MORVEL_TEST_SANITIZED 1
#endif
#if defined(MORVEL_TEST_SANITIZED)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// Loading and unloading the library run no code of its own: no constructors,
// no init or fini functions (but the compiler runtime's one, where the library
// reads that runtime's record of the CPU).
TEST(Boundary, RunsNothingWhenLoadedOrUnloaded) {
    image f(library_path());
    if (!f.starts_with("\x7f" "ELF")) GTEST_SKIP() << "only ELF files are read here";
    std::uint64_t init_words = 0;
    const std::set<std::string> found = elf_load_time_code(f, &init_words);
    if (sanitized) GTEST_SKIP() << "a sanitizer adds constructors of its own";
#if defined(MORVEL_CPU_RECORD_COMPILER)
    EXPECT_EQ(found, std::set<std::string>{"DT_INIT_ARRAY"});
    EXPECT_EQ(init_words, 1u) << "more constructors than the compiler runtime's record of the CPU";
#else
    EXPECT_EQ(found, std::set<std::string>{});
#endif
}

TEST(Boundary, NullGivesNullForEveryStyle) {
    for (const style& s : styles) EXPECT_EQ(s.fn()(nullptr), nullptr) << s.name;
}

TEST(Boundary, EmptyTextGivesADistinctEmptyBlockEveryCall) {
    std::vector<char*> results;
    for (const style& s : styles) {
        for (int k = 0; k < 2; ++k) {
            const heap_text empty("");
            char* r = s.fn()(empty.c_str());
            ASSERT_NE(r, nullptr) << s.name;
            EXPECT_EQ(r[0], '\0') << s.name;
            EXPECT_NE(r, empty.c_str()) << s.name;
            // Every block is kept until the end: once freed, an address could properly be handed
            // out again and would look like a duplicate.
            results.push_back(r);
        }
    }
    // Sorting a copy puts equal pointers side by side, where adjacent_find sees them.
    std::vector<char*> sorted = results;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a block was handed out twice";
    for (char* r : results) api().free(r);
}

TEST(Boundary, VersionIsOneStaticText) {
    const char* v = api().version();
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v, "1.0.0");
    // A conversion between the version calls would expose a version text kept in storage that
    // conversions write to.
    convert(api().title, "a walk in the park");
    for (int k = 0; k < 100; ++k) ASSERT_EQ(api().version(), v);
    EXPECT_STREQ(v, "1.0.0");
}

TEST(Boundary, FreeOfNullDoesNothing) {
    api().free(nullptr);
    api().free(nullptr);
    // A conversion afterwards shows that the library still works after the null frees.
    EXPECT_EQ(convert(api().upper, "still fine"), "STILL FINE");
}

// Every result is a new block of its own: not the input, not shared with
// another result, writable by its owner, released in any order.
TEST(Boundary, ResultsAreIndependentBlocks) {
    const std::string text = "Results Are Independent Of Each Other And Of The Input.";
    for (const style& s : styles) {
        SCOPED_TRACE(s.name);
        const heap_text input(text);
        char* first = s.fn()(input.c_str());
        char* second = s.fn()(input.c_str());
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(first, second);
        EXPECT_NE(first, input.c_str());
        const std::string want = s.reference(text);
        // Overwrites the text but not its NUL, so first can still be read as a string below.
        std::memset(first, '#', text.size());
        EXPECT_EQ(std::string(second), want);
        EXPECT_TRUE(input.untouched());
        // Released before first, so the third call may reuse this block while first is still held;
        // first must keep its '#' bytes all the same.
        api().free(second);
        char* third = s.fn()(input.c_str());
        ASSERT_NE(third, nullptr);
        EXPECT_EQ(std::string(third), want);
        EXPECT_EQ(std::string(first), std::string(text.size(), '#'));
        api().free(first);
        api().free(third);
    }
}

// Whatever follows the first NUL is neither copied nor looked at: the bytes
// after it are chosen so that they would change the result if they counted.
TEST(Boundary, NothingPastTheFirstNulCounts) {
    // Several texts end where the next byte would matter, such as after a full stop or a space.
    // The 15 letters put the NUL in the sixteenth byte, the last of a 16-byte block when the text
    // starts on one.
    const char* const texts[] = {"", "a", "end.", "word ", "x of", "abcdefghijklmno", "the end of the road", "a."};
    const char* const tails[] = {"x", "ABC", " the", ". next", "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", "\tand"};
    for (const style& s : styles)
        for (const char* text : texts)
            for (std::size_t offset = 0; offset < 3; ++offset)
                for (const char* tail : tails) ASSERT_TRUE(converts_as_reference(s, text, offset, tail));
}

}  // namespace
