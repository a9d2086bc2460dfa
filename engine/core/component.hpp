#pragma once
// The base of everything attached to an object. Scene files set public fields by name and
// bind public operations by name (see engine/scene/registry.hpp).
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/routine.hpp"
#include "engine/core/type_info.hpp"
#include "engine/core/value.hpp"

namespace engine {

class Engine;
class Object;
struct DrawContext;

// Late phases run after the routines, in this order, for components that ask for them.
enum LatePhase : uint32_t {
    LateAnimation = 1u << 0,
    LateScrollView = 1u << 1,
    LateParticles = 1u << 2,
};

class Component {
  public:
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    static const TypeInfo* StaticType() {
        static const TypeInfo info{"Component", nullptr};
        return &info;
    }
    virtual const TypeInfo* GetType() const { return StaticType(); }
    bool IsA(const TypeInfo* t) const { return GetType()->IsA(t); }
    template <class T> bool Is() const { return IsA(T::StaticType()); }

    Object* GetObject() const { return object; }
    Engine& GetEngine() const;

    // A disabled component gets no frame steps and is not drawn; its routines keep running.
    bool Enabled() const { return enabled; }
    void SetEnabled(bool e);
    bool IsActiveAndEnabled() const;
    bool Started() const { return started; }

    // Life-cycle hooks.
    // Fires once when the component exists on an active object (at creation or on the
    // object's first activation), before any OnEnable.
    virtual void Awake() {}
    // Fires each time the component becomes active and enabled.
    virtual void OnEnable() {}
    // Fires each time it stops being active and enabled, and before OnDestroy.
    virtual void OnDisable() {}
    // Fires once, in the start phase of the first frame in which it is active and enabled.
    virtual void Start() {}
    // Fires every frame while active and enabled, after input dispatch.
    virtual void Update() {}
    // Fires in each late phase the component asked for in LatePhases().
    virtual void LateStep(LatePhase) {}
    virtual uint32_t LatePhases() const { return 0; }
    // Fires with true when the application loses focus or is hidden, false when it is back.
    virtual void OnApplicationPause(bool /*paused*/) {}
    // Fires once when the application is about to quit.
    virtual void OnApplicationQuit() {}
    // Fires when the component or its object is destroyed (deferred to the end of the frame).
    virtual void OnDestroy() {}

    // Drawing: components that draw return true from Draws() (asked once, when the component
    // is added to its object); Draw runs before the object's children are drawn,
    // DrawAfterChildren after them.
    virtual bool Draws() const { return false; }
    virtual void Draw(DrawContext&) {}
    virtual void DrawAfterChildren(DrawContext&) {}

    // Animated properties by name ("fillAmount", "color.a", ...), for animation clips.
    // False when the component has no such property.
    virtual bool SetProperty(std::string_view /*name*/, float /*value*/) { return false; }
    virtual bool GetProperty(std::string_view /*name*/, float& /*value*/) const { return false; }

    // Routines.
    RoutineHandle StartRoutine(Routine routine, std::string_view name = {});
    // Starts a routine registered under this component's type; logs and returns an empty
    // handle when there is none by that name.
    RoutineHandle StartRoutine(std::string_view name, const Value& arg = {});
    void StopRoutine(std::string_view name); // every running routine started under that name
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();
    bool IsRunning(RoutineHandle handle) const;

    // Calls a public operation registered under this component's type (or a base type).
    // Returns false (and logs) when there is none.
    bool Call(std::string_view op, const Value& arg = {});

  protected:
    Component() = default;

  private:
    friend class Object;
    friend class Engine;
    Object* object = nullptr;
    bool enabled = true;
    bool awakened = false;
    bool started = false;
    bool enabledFired = false; // whether OnEnable ran without a matching OnDisable
    bool destroyed = false;
    bool draws = false; // Draws(), kept for the draw traversal
};

} // namespace engine
