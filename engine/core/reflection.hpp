#pragma once
// Component reflection: every component type by name, with its fields (set by name from
// scene files), its public operations and its routines (called by name). The frame loop and
// the components call operations and routines through it; reading fields from a file is the
// scene files' part (the field converters and TypeBinder in engine/scene/registry.hpp).
// Registration is explicit (see RegisterEngineComponents and the game's own function), so
// nothing depends on static initialisation order.
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// A field costs data, not code: which reader it takes (one pair of functions per member type,
// shared by every field of that type), and where the member is.
struct FieldBinding {
    using CheckFn = bool (*)(const FieldBinding&, const JsonValue&, std::string& error);
    using ApplyFn = void (*)(const FieldBinding&, Component*, const JsonValue&, BuildContext&);
    using CustomCheck = bool (*)(const JsonValue&, std::string& error);

    CheckFn checkFn = nullptr;
    ApplyFn applyFn = nullptr;
    // The member, as a pointer to a member of Component (see MemberOf).
    std::ptrdiff_t member = 0;
    // A custom reader's own check and apply, a named field's parse function.
    CustomCheck customCheck = nullptr;
    void (*custom)() = nullptr;
    // What a named field's words may be, for its message.
    std::string choices;

    // Checks the JSON shape without building (may run off the main thread).
    bool Check(const JsonValue& v, std::string& error) const { return checkFn(*this, v, error); }
    void Apply(Component* c, const JsonValue& v, BuildContext& ctx) const {
        applyFn(*this, c, v, ctx);
    }
    // The member of `c` this field sets; M is the member's type as it was registered.
    template <class M> M& MemberOf(Component* c) const {
        static_assert(sizeof(M Component::*) == sizeof member);
        M Component::*typed = nullptr;
        std::memcpy(&typed, &member, sizeof member);
        return c->*typed;
    }
};

// How an operation's or a routine's argument is handed over: one per parameter type.
enum class ArgKind : std::uint8_t {
    None,
    Int,
    Float,
    Bool,
    String,
    StringRef,
    ObjectPtr,
    Val,
    ValRef,
    Free // a free function of (T&, const Value&), not a member function
};

// A member function of a component called by name: the member function pointer, seen as one of
// Component's, and the kind of its one argument. R is void for operations, Routine for routines.
template <class R> struct MethodBinding {
    using Raw = R (Component::*)();
    Raw method = nullptr;
    R (*free)(Component&, const Value&) = nullptr;
    ArgKind arg = ArgKind::None;
    R Invoke(Component* c, const Value& v) const;
};
extern template struct MethodBinding<void>;
extern template struct MethodBinding<Routine>;

struct OpBinding : MethodBinding<void> {
    void Call(Component* c, const Value& v) const { Invoke(c, v); }
};

struct RoutineBinding : MethodBinding<Routine> {
    Routine Start(Component* c, const Value& v) const { return Invoke(c, v); }
};

struct ComponentType {
    std::string name;
    const TypeInfo* info = nullptr;
    std::unique_ptr<Component> (*create)() = nullptr;
    std::map<std::string, FieldBinding, std::less<>> fields;
    std::map<std::string, OpBinding, std::less<>> ops;
    std::map<std::string, RoutineBinding, std::less<>> routines;

    // Out of line, so that registering a field, an operation or a routine is a call with a few
    // constants rather than a map insertion written out at every registration.
    FieldBinding& AddField(const char* fieldName, FieldBinding::CheckFn check,
                           FieldBinding::ApplyFn apply, std::ptrdiff_t member);
    void AddOp(const char* opName, OpBinding::Raw method, ArgKind arg,
               void (*free)(Component&, const Value&));
    void AddRoutine(const char* routineName, RoutineBinding::Raw method, ArgKind arg);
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

// The kind of a member function's one parameter.
template <class A> constexpr ArgKind ArgKindOf() {
    if constexpr (std::is_same_v<A, int>) {
        return ArgKind::Int;
    } else if constexpr (std::is_same_v<A, float>) {
        return ArgKind::Float;
    } else if constexpr (std::is_same_v<A, bool>) {
        return ArgKind::Bool;
    } else if constexpr (std::is_same_v<A, std::string>) {
        return ArgKind::String;
    } else if constexpr (std::is_same_v<A, const std::string&>) {
        return ArgKind::StringRef;
    } else if constexpr (std::is_same_v<A, Object*>) {
        return ArgKind::ObjectPtr;
    } else if constexpr (std::is_same_v<A, Value>) {
        return ArgKind::Val;
    } else if constexpr (std::is_same_v<A, const Value&>) {
        return ArgKind::ValRef;
    } else {
        static_assert(sizeof(A) == 0, "operation arguments are int, float, bool, std::string, "
                                      "const std::string&, Object*, Value or const Value&");
    }
}

// A member function of C (a component type) as one of Component's, for MethodBinding, which
// turns it back into its own type before calling it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
template <class R, class C, class... A>
typename MethodBinding<R>::Raw AsComponentMethod(R (C::*fn)(A...)) {
    static_assert(std::is_base_of_v<Component, C>, "operations and routines belong to components");
    return reinterpret_cast<typename MethodBinding<R>::Raw>(
        static_cast<R (Component::*)(A...)>(fn));
}
#pragma GCC diagnostic pop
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
