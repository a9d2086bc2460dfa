/*
 * Lets a test check what ran, and in which order, by comparing lists of strings. Recorder
 * components all write to one journal, so the order between objects shows, while each Stepper
 * keeps its own list stamped with frame numbers. RegisterTestComponents has to fill the registry
 * before a scene that names these types is loaded.
 */
#pragma once
// Small components for the core tests: one that records its hooks and one with routines.
#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/scene/registry.hpp"

namespace engine::testing {

// Every hook call, as "tag:Hook", in one shared journal.
inline std::vector<std::string>& Journal() {
    // One list for the whole program, made on the first call. Nothing here empties it, so entries
    // pile up until a test clears them.
    static std::vector<std::string> j;
    return j;
}

struct Recorder : Component {
    FLINCH_COMPONENT(Recorder, Component)
  public:
    std::string tag;
    int count = 0;
    float speed = 0;
    Object* target = nullptr;
    std::vector<Object*> targets;
    Event onPing;
    void Note(const char* hook) { Journal().push_back(tag + ":" + hook); }
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void OnApplicationPause(bool p) override { Note(p ? "Pause" : "Resume"); }
    void OnApplicationQuit() override { Note("Quit"); }
    void Add(int n) { count += n; }
    void SetTag(std::string t) { tag = std::move(t); }
    void Ping() { onPing.Invoke(); }
};

// Routines that write what they do into `steps`, with the frame number.
struct Stepper : Component {
    FLINCH_COMPONENT(Stepper, Component)
  public:
    std::vector<std::string> steps;
    // Reads the frame number when called, so a line written after a wait carries the frame of the
    // resume, not of the start.
    void Mark(const std::string& what) {
        steps.push_back(what + "@" + std::to_string(GetEngine().GetTime().frameCount));
    }
    Routine WaitThenMark(float s) {
        Mark("begin");
        co_await Wait(s);
        Mark("after");
    }
    // The name is taken by value so that the coroutine holds its own copy; a reference to a
    // caller's temporary would dangle after the first wait.
    Routine Ticker(std::string name) {
        for (;;) {
            Mark(name);
            co_await NextFrame();
        }
    }
    Routine EndOfFrameMark() {
        // Waits before marking, so starting it writes nothing yet.
        co_await EndOfFrame();
        Mark("eof");
    }
    Routine Blink() {
        for (;;) {
            Mark("blink");
            co_await Wait(0.5f);
        }
    }
};

inline void RegisterTestComponents(Registry& r) {
    r.Register<Recorder>("Recorder")
        .Field("tag", &Recorder::tag)
        .Field("count", &Recorder::count)
        .Field("speed", &Recorder::speed)
        .Field("target", &Recorder::target)
        .Field("targets", &Recorder::targets)
        .Field("onPing", &Recorder::onPing)
        .Op("Add", &Recorder::Add)
        .Op("SetTag", &Recorder::SetTag)
        .Op("Ping", &Recorder::Ping);
    // Makes Blink startable by name alone; the routines that take arguments are called by the test
    // and handed to StartRoutine.
    r.Register<Stepper>("Stepper").Routine("Blink", &Stepper::Blink);
}

} // namespace engine::testing
