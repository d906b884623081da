// The allocation contract, seen from a host that brings its own allocator:
// this program defines malloc, calloc, realloc and free, forwarding to glibc,
// so the library loaded into it allocates through them. Only calls made
// inside a window around one export call, on the calling thread, are counted,
// and the window can make an allocation fail.
//
// Linux with glibc only, and not under a sanitizer or memory checker that
// replaces the allocator itself (those runs leave out the label "interposed").

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "library.h"
#include "texts.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define MORVEL_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MORVEL_SANITIZED 1
#endif

#if defined(__GLIBC__) && !defined(MORVEL_SANITIZED)
#define MORVEL_INTERPOSED 1
#endif

namespace {

struct window {
    bool open = false;
    int fail_at = -1;                  // index of the allocation to fail, or -1
    int allocations = 0;               // attempted: malloc, calloc and realloc
    int other_calls = 0;               // calloc and realloc, which no export needs
    int frees = 0;                     // of non-null pointers
    std::size_t sizes[8] = {};         // of the first attempts
    void* live[8] = {};                // blocks handed out and not yet freed
    int live_count = 0;
};

thread_local window current;

}  // namespace

#if MORVEL_INTERPOSED

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
}

namespace {

// Counts an attempt of `size` bytes; false when it is the one to fail.
bool attempt(std::size_t size) {
    if (!current.open) return true;
    const int index = current.allocations++;
    if (index < 8) current.sizes[index] = size;
    return index != current.fail_at;
}

void* handed_out(void* p) {
    if (current.open && p != nullptr && current.live_count < 8) current.live[current.live_count++] = p;
    return p;
}

void given_back(void* p) {
    if (!current.open || p == nullptr) return;
    ++current.frees;
    for (int k = 0; k < current.live_count; ++k) {
        if (current.live[k] == p) {
            current.live[k] = current.live[--current.live_count];
            return;
        }
    }
}

}  // namespace

extern "C" {

// glibc declares these noexcept in C++.
void* malloc(std::size_t size) noexcept {
    if (!attempt(size)) return nullptr;
    return handed_out(__libc_malloc(size));
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    if (current.open) ++current.other_calls;
    if (!attempt(count * size)) return nullptr;
    return handed_out(__libc_calloc(count, size));
}

void* realloc(void* p, std::size_t size) noexcept {
    if (current.open) ++current.other_calls;
    if (!attempt(size)) return nullptr;
    given_back(p);
    return handed_out(__libc_realloc(p, size));
}

void free(void* p) noexcept {
    given_back(p);
    __libc_free(p);
}

}  // extern "C"

#endif  // MORVEL_INTERPOSED

namespace {

class Allocation : public ::testing::Test {
protected:
    void SetUp() override {
#if !MORVEL_INTERPOSED
        GTEST_SKIP() << "the allocator is interposed only on glibc, without sanitizers";
#endif
        api();  // load before counting
    }

    // Runs fn inside a fresh window.
    template <class F>
    window counted(F fn, int fail_at = -1) {
        current = window{};
        current.fail_at = fail_at;
        current.open = true;
        fn();
        current.open = false;
        return current;
    }
};

std::vector<std::string> sample_texts() {
    texts::rng r(texts::start_value + 4);
    std::vector<std::string> out = {"", "a", "a WALK in the park", "the end of the road"};
    for (std::size_t n : {15u, 16u, 17u, 63u, 64u, 65u, 300u, 5000u}) out.push_back(texts::any(r, n));
    return out;
}

// Each sample text in each style, the case named in any failure.
template <class Check>
void for_each_case(Check check) {
    for (const std::string& text : sample_texts()) {
        for (const style& s : styles) {
            SCOPED_TRACE(std::string(s.name) + ", " + std::to_string(text.size()) + " bytes");
            check(text, s);
        }
    }
}

TEST_F(Allocation, InterposedAllocatorIsTheOneTheLibraryUses) {
    // Without this the other tests would pass by counting nothing.
    const window w = counted([] { api().free(api().lower("x")); });
    EXPECT_EQ(w.allocations, 1);
    EXPECT_EQ(w.frees, 1);
}

TEST_F(Allocation, OneBlockOfExactlyLengthPlusOnePerCall) {
    for_each_case([this](const std::string& text, const style& s) {
        char* result = nullptr;
        const window w = counted([&] { result = s.fn()(text.c_str()); });
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(w.allocations, 1);
        EXPECT_EQ(w.other_calls, 0);
        EXPECT_EQ(w.sizes[0], text.size() + 1);
        EXPECT_EQ(w.frees, 0);
        ASSERT_EQ(w.live_count, 1);
        EXPECT_EQ(w.live[0], result) << "the result is not the block that was allocated";
        EXPECT_EQ(std::string(result), s.reference(text));

        // morvel_free hands the block straight back to the same allocator.
        const window released = counted([&] { api().free(result); });
        EXPECT_EQ(released.frees, 1);
        EXPECT_EQ(released.allocations, 0);
    });
}

TEST_F(Allocation, NullTextVersionAndFreeOfNullAllocateNothing) {
    for (const style& s : styles) {
        char* result = reinterpret_cast<char*>(1);
        const window w = counted([&] { result = s.fn()(nullptr); });
        EXPECT_EQ(result, nullptr) << s.name;
        EXPECT_EQ(w.allocations, 0) << s.name;
    }
    const window w = counted([] {
        api().version();
        api().free(nullptr);
    });
    EXPECT_EQ(w.allocations, 0);
    EXPECT_EQ(w.frees, 0);
}

// The first allocation fails: a null result and nothing left allocated. Then
// each later allocation is made to fail in turn, in case an export makes more
// than one: whatever the result, nothing it does not return may stay behind.
TEST_F(Allocation, FailedAllocationGivesNullAndLeavesNothing) {
    for_each_case([this](const std::string& text, const style& s) {
        char* result = reinterpret_cast<char*>(1);
        const window w = counted([&] { result = s.fn()(text.c_str()); }, 0);
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(w.allocations, 1);
        EXPECT_EQ(w.live_count, 0);
        for (int fail_at = 1; fail_at < 4; ++fail_at) {
            const window later = counted([&] { result = s.fn()(text.c_str()); }, fail_at);
            if (result == nullptr) {
                EXPECT_EQ(later.live_count, 0);
            } else {
                EXPECT_EQ(later.live_count, 1);
                EXPECT_EQ(std::string(result), s.reference(text));
                api().free(result);
            }
        }
        // And the export works again once memory is back.
        EXPECT_EQ(convert(s.fn(), text.c_str()), s.reference(text));
    });
}

}  // namespace
