#pragma once
// Counting replacements of the global operator new/delete, linked into the benchmark binary
// only. Every allocation on any thread bumps one counter; AllocationCount() reads it.
// With tracing switched on, each allocation also prints its call stack to stderr (for finding
// where a frame allocates: run the binary with --alloc-trace and feed the offsets to
// addr2line).
#include <cstdint>

namespace bench {

uint64_t AllocationCount();
// Stacks of allocations made while tracing is on go to stderr, at most `limit` of them.
void SetAllocationTracing(bool on, int limit = 200);

} // namespace bench
