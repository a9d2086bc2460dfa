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
#include <cstdint>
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
    std::shared_ptr<SceneLoadOperation> load;
    uint64_t routineId = 0;
};

// The coroutine type. Move-only; handing it to StartRoutine transfers ownership to the engine.
class Routine {
  public:
    struct promise_type {
        RoutineState* state = nullptr;
        Routine get_return_object() {
            return Routine(coro::handle<promise_type>::from_promise(*this));
        }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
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

// Every awaitable records what it waits for in the routine's state and suspends.
struct WaitAwaiter {
    WaitRequest request;
    bool await_ready() const noexcept { return false; }
    void await_suspend(coro::handle<Routine::promise_type> h) noexcept;
    void await_resume() const noexcept {}
};

inline WaitAwaiter Wait(float seconds) { return {{WaitKind::Scaled, seconds, nullptr, 0}}; }
inline WaitAwaiter WaitRealtime(float seconds) {
    return {{WaitKind::Realtime, seconds, nullptr, 0}};
}
inline WaitAwaiter NextFrame() { return {{WaitKind::NextFrame, 0, nullptr, 0}}; }
inline WaitAwaiter EndOfFrame() { return {{WaitKind::EndOfFrame, 0, nullptr, 0}}; }
inline WaitAwaiter WaitUntilDone(std::shared_ptr<SceneLoadOperation> op) {
    return {{WaitKind::Load, 0, std::move(op), 0}};
}
inline WaitAwaiter WaitFor(RoutineHandle h) { return {{WaitKind::Routine, 0, nullptr, h.id}}; }

} // namespace engine
