/*
 * Carries out a component's enable switch and passes its routine and operation calls on to the
 * engine. Work asked for by name is first looked up in the registry under the component's type,
 * and a miss is logged. These calls reach the engine through the owning object, so the component
 * must be attached; switching it on or off also works without one.
 */
#include "engine/core/component.hpp"

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/reflection.hpp"

namespace engine {

Engine& Component::GetEngine() const {
    return object->GetEngine();
}

void Component::SetEnabled(bool e) {
    if (enabled == e) {
        return;
    }
    enabled = e;
    if (object) {
        object->GetEngine().TreeChanged(); // a component enabled may now start
    }
    // Without a live, active object only the flag changes; no hook fires here.
    if (!object || !object->Live() || !object->ActiveInHierarchy() || destroyed) {
        return;
    }
    if (e && !enabledFired) {
        // Set before the hook runs, so a SetEnabled(false) made inside OnEnable still gets its
        // matching OnDisable.
        enabledFired = true;
        OnEnable();
    } else if (!e && enabledFired) {
        enabledFired = false;
        OnDisable();
    }
}

bool Component::IsActiveAndEnabled() const {
    return enabled && !destroyed && object && object->ActiveInHierarchy();
}

RoutineHandle Component::StartRoutine(Routine routine, std::string_view name) {
    return GetEngine().StartRoutine(this, std::move(routine), name);
}

RoutineHandle Component::StartRoutine(std::string_view name, const Value& arg) {
    Registry* reg = GetEngine().GetRegistry();
    const RoutineBinding* binding = reg ? reg->FindRoutine(GetType(), name) : nullptr;
    if (!binding) {
        Log(std::string("no routine '") + std::string(name) + "' on " + GetType()->name + " at '" +
            object->Path() + "'");
        return {};
    }
    // The name goes along so that StopRoutine(name) can find the routine later.
    return GetEngine().StartRoutine(this, binding->Start(this, arg), name);
}

void Component::StopRoutine(std::string_view name) {
    GetEngine().StopRoutines(this, name);
}
void Component::StopRoutine(RoutineHandle handle) {
    GetEngine().StopRoutine(handle);
}
void Component::StopAllRoutines() {
    GetEngine().StopAllRoutines(this);
}
bool Component::IsRunning(RoutineHandle handle) const {
    return GetEngine().IsRunning(handle);
}

bool Component::Call(std::string_view op, const Value& arg) {
    Registry* reg = GetEngine().GetRegistry();
    // Having no registry counts as a miss.
    const OpBinding* binding = reg ? reg->FindOp(GetType(), op) : nullptr;
    if (!binding) {
        Log(std::string("no operation '") + std::string(op) + "' on " + GetType()->name + " at '" +
            object->Path() + "'");
        return false;
    }
    binding->Call(this, arg);
    return true;
}

} // namespace engine
