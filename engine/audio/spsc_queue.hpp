#pragma once
// A bounded single-producer/single-consumer queue: one thread pushes, one other thread pops.
// The audio callback must never block or allocate, so the slots live inline and the only
// synchronisation is a pair of atomic counters.
#include <array>
#include <atomic>
#include <cstddef>
#include <type_traits>

namespace engine {

template <typename T, size_t Capacity> class SpscQueue {
    static_assert(Capacity > 0 && (Capacity & (Capacity - 1)) == 0,
                  "SpscQueue capacity must be a power of two");
    // Slots are overwritten in place without destructors running on the consumer's thread.
    static_assert(std::is_trivially_copyable_v<T>, "SpscQueue holds trivially copyable values");

  public:
    // Producer thread only. False when the queue is full (the value is not stored).
    bool TryPush(const T& value) {
        const size_t t = tail.load(std::memory_order_relaxed);
        if (t - cachedHead == Capacity) {
            cachedHead = head.load(std::memory_order_acquire);
            if (t - cachedHead == Capacity) {
                return false;
            }
        }
        slots[t & (Capacity - 1)] = value;
        tail.store(t + 1, std::memory_order_release);
        return true;
    }

    // Consumer thread only. False when the queue is empty (`out` is left alone).
    bool TryPop(T& out) {
        const size_t h = head.load(std::memory_order_relaxed);
        if (h == cachedTail) {
            cachedTail = tail.load(std::memory_order_acquire);
            if (h == cachedTail) {
                return false;
            }
        }
        out = slots[h & (Capacity - 1)];
        head.store(h + 1, std::memory_order_release);
        return true;
    }

    static constexpr size_t CapacityValue() { return Capacity; }

  private:
    // Each side keeps its own counter and a stale copy of the other's on its own cache line,
    // so the two threads only touch shared lines when the cached view says full or empty.
    alignas(64) std::atomic<size_t> head{0};
    size_t cachedTail = 0; // consumer's view of `tail`
    alignas(64) std::atomic<size_t> tail{0};
    size_t cachedHead = 0; // producer's view of `head`
    alignas(64) std::array<T, Capacity> slots{};
};

} // namespace engine
