#pragma once
// Emscripten 3.1.6's libc++ ships only the experimental coroutine header; everything else
// has the standard one. The rest of the code names coro::handle and friends.
#if __has_include(<coroutine>) && !defined(__EMSCRIPTEN__)
#include <coroutine>
namespace engine::coro {
template <class P = void> using handle = std::coroutine_handle<P>;
using suspend_always = std::suspend_always;
using suspend_never = std::suspend_never;
} // namespace engine::coro
#else
#include <experimental/coroutine>
namespace engine::coro {
template <class P = void> using handle = std::experimental::coroutine_handle<P>;
using suspend_always = std::experimental::suspend_always;
using suspend_never = std::experimental::suspend_never;
} // namespace engine::coro
#endif
