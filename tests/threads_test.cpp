// Sixteen threads calling every export at once, each result checked against
// one computed before the threads start.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "library.h"
#include "texts.h"

namespace {

// The threads only add to atomic counters; the expectations run on the main thread after the
// joins.
TEST(Threads, SixteenThreadsCallEveryExportAtOnce) {
    constexpr int thread_count = 16;
    constexpr std::size_t style_count = sizeof styles / sizeof styles[0];
    const std::size_t rounds = texts::count_from_env("MORVEL_THREAD_ROUNDS", 100);

    // Short and long texts, so that both the plain and the vector forms run.
    texts::rng r(texts::start_value + 2);
    std::vector<std::string> inputs = {"", "a WALK in the park", "WHAT?yes!no", "x\r\nand y"};
    for (std::size_t n : {15u, 17u, 64u, 65u, 300u, 4099u}) inputs.push_back(texts::any(r, n));
    // Indexed by input, then by style in the order of styles. Nothing writes to it once the
    // threads run, so they read it without a lock.
    std::vector<std::vector<std::string>> want(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i)
        for (const style& s : styles) want[i].push_back(s.reference(inputs[i]));

    const morvel_api& a = api();
    const char* const version = a.version();
    // Each thread takes one off and spins until it reaches zero, so no call is made before the
    // last thread is running.
    std::atomic<int> waiting{thread_count};
    std::atomic<long> wrong{0};
    std::atomic<long> calls{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&, t] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) std::this_thread::yield();  // start together
            for (std::size_t round = 0; round < rounds; ++round) {
                // Compares addresses, not text: every call must return the same pointer.
                if (a.version() != version) wrong.fetch_add(1);
                for (std::size_t k = 0; k < inputs.size(); ++k) {
                    // Each thread walks the texts and styles in its own order.
                    const std::size_t i = (k + static_cast<std::size_t>(t)) % inputs.size();
                    for (std::size_t j = 0; j < style_count; ++j) {
                        // With seven styles, thread 3 in round 2 starts at style (0 + 3 + 2) % 7 =
                        // 5.
                        const std::size_t si = (j + static_cast<std::size_t>(t) + round) % style_count;
                        char* result = styles[si].fn()(inputs[i].c_str());
                        // Null is tested first, since comparing a std::string with a null pointer
                        // is undefined; the comparison must also come before the free.
                        if (result == nullptr || want[i][si] != result) wrong.fetch_add(1);
                        a.free(result);
                        calls.fetch_add(1);
                    }
                }
                a.free(nullptr);
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    // With 100 rounds, ten inputs and seven styles this is 16 * 100 * 10 * 7 = 112000.
    EXPECT_EQ(calls.load(), static_cast<long>(thread_count * rounds * inputs.size() * style_count));
    EXPECT_STREQ(version, "1.0.0");
}

}  // namespace
