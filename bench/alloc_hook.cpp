/*
 * Replaces the global operator new and delete so that C++ heap requests can be counted and, on
 * demand, traced. The new forms end in Allocate, which counts the request, may hand it to Trace,
 * then takes the memory from the C heap; the delete forms just free it. Direct malloc calls bypass
 * the counter. The counter and the tracing switches are shared by all threads, while the re-entry
 * guard is per thread.
 */
#include "bench/alloc_hook.hpp"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

std::atomic<uint64_t> allocations{0};
std::atomic<bool> tracing{false};
std::atomic<int> traceBudget{0};
thread_local bool insideTrace = false;

void Trace(std::size_t size) {
    // The guard is tested first, so a nested allocation spends no budget. With a limit of 2,
    // fetch_sub yields 2, 1, then 0: two stacks are printed.
    if (insideTrace || traceBudget.fetch_sub(1, std::memory_order_relaxed) <= 0) {
        return;
    }
    insideTrace = true; // backtrace() may allocate the first time it runs
    void* frames[24];
    int n = backtrace(frames, 24);
    char head[64];
    int len = std::snprintf(head, sizeof head, "--- allocation of %zu bytes\n", size);
    ssize_t ignored = write(STDERR_FILENO, head, static_cast<size_t>(len));
    (void)ignored;
    // Writes straight to the descriptor without calling malloc. The offset drops the innermost two
    // frames, the hook's own when nothing is inlined.
    backtrace_symbols_fd(frames + 2, n - 2, STDERR_FILENO);
    insideTrace = false;
}

void* Allocate(std::size_t size, std::size_t align) {
    // Counted before the memory is obtained, so failed requests count too.
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (tracing.load(std::memory_order_relaxed)) {
        Trace(size);
    }
    // malloc(0) may return null, which the throwing forms would take for failure.
    if (size == 0) {
        size = 1;
    }
    void* p = nullptr;
    // An align of 0 lands here. Memory from either branch can be released with free, so every
    // delete form is alike.
    if (align <= alignof(std::max_align_t)) {
        p = std::malloc(size);
    } else if (posix_memalign(&p, align, size) != 0) {
        p = nullptr;
    }
    return p;
}

} // namespace

namespace bench {

// Never reset: callers subtract two readings.
uint64_t AllocationCount() {
    return allocations.load(std::memory_order_relaxed);
}

void SetAllocationTracing(bool on, int limit) {
    traceBudget.store(limit, std::memory_order_relaxed);
    tracing.store(on, std::memory_order_relaxed);
}

} // namespace bench

void* operator new(std::size_t size) {
    if (void* p = Allocate(size, 0)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    // Forwarding counts the request once.
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t align) {
    if (void* p = Allocate(size, static_cast<std::size_t>(align))) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return operator new(size, align);
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return Allocate(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return Allocate(size, static_cast<std::size_t>(align));
}

void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
