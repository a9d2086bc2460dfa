#pragma once
// Routines: C++20 coroutines that span frames. A routine belongs to the component that
// started it; it ends when it returns, when it is stopped, or when its object is deactivated
// or destroyed. Awaitables:
//   co_await Wait(s)          scaled seconds: resumes in the first frame whose time is at
//                             least s past the time of the frame in which the wait began
//   co_await WaitRealtime(s)  the same in unscaled time
//   co_await NextFrame()      the next frame's routine phase
//   co_await EndOfFrame()     this frame's end-of-frame phase (after drawing)
//   co_await WaitUntilDone(op) until a background scene load reports done
//   co_await WaitFor(handle)  until another routine has ended
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "engine/core/coro.hpp"

namespace engine {

class Component;
class Engine;
struct SceneLoadOperation;
struct RoutineState;

enum class WaitKind : uint8_t { None, Scaled, Realtime, NextFrame, EndOfFrame, Load, Routine };

struct WaitRequest {
    WaitKind kind = WaitKind::None;
    float seconds = 0;
    uint64_t routineId = 0;
    const SceneLoadOperation* load = nullptr; // kept alive by the awaiter while it waits
};

// The coroutine type. Move-only; handing it to StartRoutine transfers ownership to the engine.
class Routine {
  public:
    struct promise_type {
        Engine* engine = nullptr; // set when the routine is started
        Routine get_return_object() {
            return Routine(coro::handle<promise_type>::from_promise(*this));
        }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
        // Routine frames come from a pool of recycled blocks (engine.cpp): a slap or a
        // dodge starts routines in the middle of a match, and that must not reach malloc.
        static void* operator new(std::size_t size);
        static void operator delete(void* frame, std::size_t size) noexcept;
    };

    Routine() = default;
    explicit Routine(coro::handle<promise_type> h) : handle(h) {}
    Routine(Routine&& o) noexcept : handle(o.handle) { o.handle = {}; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Reset();
            handle = o.handle;
            o.handle = {};
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }
    bool Valid() const { return static_cast<bool>(handle); }
    coro::handle<promise_type> Release() {
        auto h = handle;
        handle = {};
        return h;
    }

  private:
    void Reset() {
        if (handle) {
            handle.destroy();
            handle = {};
        }
    }
    coro::handle<promise_type> handle;
};

// Identifies a started routine; stays valid (and says "not running") after it ended.
struct RoutineHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const RoutineHandle&) const = default;
};

// Every awaitable records what it waits for in the routine's state and suspends. The
// awaiter lives in the routine's frame while it waits; the common ones are a few plain words.
struct WaitAwaiter {
    WaitRequest request;
    bool await_ready() const noexcept { return false; }
    void await_suspend(coro::handle<Routine::promise_type> h) noexcept;
    void await_resume() const noexcept {}
};
// A wait for a background load holds on to the load's operation until it resumes.
struct LoadAwaiter : WaitAwaiter {
    std::shared_ptr<SceneLoadOperation> operation;
};

inline WaitAwaiter Wait(float seconds) {
    return {{WaitKind::Scaled, seconds, 0, nullptr}};
}
inline WaitAwaiter WaitRealtime(float seconds) {
    return {{WaitKind::Realtime, seconds, 0, nullptr}};
}
inline WaitAwaiter NextFrame() {
    return {{WaitKind::NextFrame, 0, 0, nullptr}};
}
inline WaitAwaiter EndOfFrame() {
    return {{WaitKind::EndOfFrame, 0, 0, nullptr}};
}
inline LoadAwaiter WaitUntilDone(std::shared_ptr<SceneLoadOperation> op) {
    LoadAwaiter a;
    a.request = {WaitKind::Load, 0, 0, op.get()};
    a.operation = std::move(op);
    return a;
}
inline WaitAwaiter WaitFor(RoutineHandle h) {
    return {{WaitKind::Routine, 0, h.id, nullptr}};
}

} // namespace engine
