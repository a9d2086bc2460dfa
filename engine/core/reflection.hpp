#pragma once
// Component reflection: every component type by name, with its fields (set by name from
// scene files), its public operations and its routines (called by name). The frame loop and
// the components call operations and routines through it; reading fields from a file is the
// scene files' part (the field converters and TypeBinder in engine/scene/registry.hpp).
// Registration is explicit (see RegisterEngineComponents and the game's own function), so
// nothing depends on static initialisation order.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/json_fwd.hpp"
#include "engine/core/object.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/value.hpp"

namespace engine {

class BuildContext; // engine/scene: what a field setter may need while a tree is being built
template <class T> class TypeBinder; // engine/scene/registry.hpp

struct FieldBinding {
    // Checks the JSON shape without building (may run off the main thread).
    std::function<bool(const JsonValue&, std::string& error)> check;
    std::function<void(Component*, const JsonValue&, BuildContext&)> apply;
};

struct OpBinding {
    std::function<void(Component*, const Value&)> call;
};

struct RoutineBinding {
    std::function<Routine(Component*, const Value&)> start;
};

struct ComponentType {
    std::string name;
    const TypeInfo* info = nullptr;
    std::function<std::unique_ptr<Component>()> create;
    std::map<std::string, FieldBinding, std::less<>> fields;
    std::map<std::string, OpBinding, std::less<>> ops;
    std::map<std::string, RoutineBinding, std::less<>> routines;
};

namespace field {
template <class A> Value ToArg(const Value& v) {
    return v;
}
template <class A> decltype(auto) ConvertArg(const Value& v) {
    using Raw = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<Raw, int>) {
        return v.AsInt();
    } else if constexpr (std::is_same_v<Raw, float>) {
        return v.AsFloat();
    } else if constexpr (std::is_same_v<Raw, bool>) {
        return v.AsBool();
    } else if constexpr (std::is_same_v<Raw, std::string>) {
        return v.AsString();
    } else if constexpr (std::is_same_v<Raw, Object*>) {
        return v.AsObject();
    } else if constexpr (std::is_same_v<Raw, Value>) {
        return Value(v);
    } else {
        static_assert(sizeof(Raw) == 0,
                      "operation arguments are int, float, bool, string or Object*");
    }
}
} // namespace field

class Registry {
  public:
    // Registers T under `name` (the "type" written in scene files). Abstract bases may be
    // registered with Base<T>() so that derived types inherit their fields and operations.
    // Both are defined beside the field converters (engine/scene/registry.hpp), which the
    // code that registers types includes.
    template <class T> TypeBinder<T> Register(const std::string& name);
    template <class T> TypeBinder<T> Extend();

    const ComponentType* FindType(std::string_view name) const;
    const ComponentType* Get(const TypeInfo* info) const;
    ComponentType* Get(const TypeInfo* info);
    // Walks the type and its bases.
    const FieldBinding* FindField(const TypeInfo* info, std::string_view name) const;
    const OpBinding* FindOp(const TypeInfo* info, std::string_view name) const;
    const RoutineBinding* FindRoutine(const TypeInfo* info, std::string_view name) const;
    // Names of the registered types, for messages.
    std::vector<std::string> TypeNames() const;

  private:
    ComponentType& Add(const std::string& name, const TypeInfo* info);
    std::vector<std::unique_ptr<ComponentType>> types;
    std::map<std::string, ComponentType*, std::less<>> byName;
    std::map<const TypeInfo*, ComponentType*> byInfo;
};

} // namespace engine
