#include "engine/audio/spsc_queue.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace engine {
namespace {

TEST(SpscQueue, RefusesWhenFullAndKeepsOrder) {
    SpscQueue<int, 4> queue;
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(queue.TryPush(i));
    }
    EXPECT_FALSE(queue.TryPush(99));
    int value = -1;
    ASSERT_TRUE(queue.TryPop(value));
    EXPECT_EQ(value, 0);
    // The freed slot is reused across the wrap of the ring.
    EXPECT_TRUE(queue.TryPush(4));
    for (int expected = 1; expected <= 4; ++expected) {
        ASSERT_TRUE(queue.TryPop(value));
        EXPECT_EQ(value, expected);
    }
    EXPECT_FALSE(queue.TryPop(value));
    EXPECT_EQ(value, 4);
}

// A small ring forces both threads through the full and empty edges many times; every value
// must arrive exactly once and in order.
TEST(SpscQueue, ProducerAndConsumerThreadsAgreeOnEveryValue) {
    constexpr uint32_t Count = 200000;
    SpscQueue<uint32_t, 8> queue;
    std::thread producer([&] {
        for (uint32_t i = 0; i < Count;) {
            if (queue.TryPush(i)) {
                ++i;
            } else {
                std::this_thread::yield();
            }
        }
    });
    uint32_t expected = 0;
    bool inOrder = true;
    while (expected < Count) {
        uint32_t value = 0;
        if (queue.TryPop(value)) {
            inOrder = inOrder && value == expected;
            ++expected;
        } else {
            std::this_thread::yield();
        }
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    uint32_t extra = 0;
    EXPECT_FALSE(queue.TryPop(extra));
}

} // namespace
} // namespace engine
