/*
 * Stores the named fields, operations and routines of component types and finds them again by
 * name. Add creates a ComponentType that the registry owns and indexes by both name and TypeInfo;
 * AddField, AddOp and AddRoutine fill its tables. Binding lookups start from a TypeInfo, walk its
 * base chain and return a pointer into those tables. Invoke then calls the bound function,
 * converting the Value to the parameter type that the binding recorded.
 */
#include "engine/core/reflection.hpp"

namespace engine {

// Bindings --------------------------------------------------------------------------------

// Each member function pointer was stored as Raw (AsComponentMethod) and is turned back into
// its own type here, by the kind of its parameter: the round trip gives the pointer back.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
template <class R> R MethodBinding<R>::Invoke(Component* c, const Value& v) const {
    // The call is valid only through the exact type the pointer had before it was stored, so arg
    // must match that signature; a new ArgKind needs its own case below.
    auto as = [this]<class A>() { return reinterpret_cast<R (Component::*)(A)>(method); };
    switch (arg) {
    case ArgKind::None:
        return (c->*method)();
    case ArgKind::Int:
        return (c->*as.template operator()<int>())(v.AsInt());
    case ArgKind::Float:
        return (c->*as.template operator()<float>())(v.AsFloat());
    case ArgKind::Bool:
        return (c->*as.template operator()<bool>())(v.AsBool());
    case ArgKind::String:
        return (c->*as.template operator()<std::string>())(v.AsString());
    case ArgKind::StringRef:
        return (c->*as.template operator()<const std::string&>())(v.AsString());
    case ArgKind::ObjectPtr:
        return (c->*as.template operator()<Object*>())(v.AsObject());
    case ArgKind::Val:
        return (c->*as.template operator()<Value>())(Value(v));
    case ArgKind::ValRef:
        return (c->*as.template operator()<const Value&>())(Value(v));
    // Free bindings leave the switch and call through the free pointer, which must be set; method
    // is not used for them.
    case ArgKind::Free:
        break;
    }
    return free(*c, v);
}
#pragma GCC diagnostic pop

// The body of Invoke is defined here and not in the header, so the two instantiations the header
// declares extern must be made here.
template struct MethodBinding<void>;
template struct MethodBinding<Routine>;

FieldBinding& ComponentType::AddField(const char* fieldName, FieldBinding::CheckFn check,
                                      FieldBinding::ApplyFn apply, std::ptrdiff_t member) {
    FieldBinding& b = fields[fieldName];
    // Registering a name again starts from defaults, so no custom reader or choices of the earlier
    // binding survive. The returned reference stays valid as more fields are added, since map
    // nodes do not move.
    b = FieldBinding{};
    b.checkFn = check;
    b.applyFn = apply;
    b.member = member;
    return b;
}

void ComponentType::AddOp(const char* opName, OpBinding::Raw method, ArgKind arg,
                          void (*free)(Component&, const Value&)) {
    OpBinding& b = ops[opName];
    b.method = method;
    b.free = free;
    b.arg = arg;
}

void ComponentType::AddRoutine(const char* routineName, RoutineBinding::Raw method, ArgKind arg) {
    RoutineBinding& b = routines[routineName];
    b.method = method;
    b.arg = arg;
}

// Registry --------------------------------------------------------------------------------

ComponentType& Registry::Add(const std::string& name, const TypeInfo* info) {
    auto it = byName.find(name);
    // A known name returns its existing entry and leaves info unused, so further bindings go into
    // the same tables.
    if (it != byName.end()) {
        return *it->second;
    }
    auto t = std::make_unique<ComponentType>();
    t->name = name;
    t->info = info;
    ComponentType* raw = t.get();
    // Each type has its own heap allocation, so the raw pointers in both maps survive growth of
    // the vector.
    types.push_back(std::move(t));
    byName[name] = raw;
    byInfo[info] = raw;
    return *raw;
}

const ComponentType* Registry::FindType(std::string_view name) const {
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second;
}

const ComponentType* Registry::Get(const TypeInfo* info) const {
    auto it = byInfo.find(info);
    return it == byInfo.end() ? nullptr : it->second;
}

ComponentType* Registry::Get(const TypeInfo* info) {
    auto it = byInfo.find(info);
    return it == byInfo.end() ? nullptr : it->second;
}

namespace {

// The binding called `name` in one of a type's tables, the type's own first, then its bases'.
template <class Binding>
const Binding* FindAlongBases(const Registry& registry, const TypeInfo* info,
                              std::map<std::string, Binding, std::less<>> ComponentType::*table,
                              std::string_view name) {
    for (const TypeInfo* t = info; t != nullptr; t = t->base) {
        // A type in the chain that was never registered is skipped and the walk goes on. The first
        // match wins, so a derived type's binding hides its base's of the same name.
        if (const ComponentType* ct = registry.Get(t)) {
            const auto& bindings = ct->*table;
            auto it = bindings.find(name);
            if (it != bindings.end()) {
                return &it->second;
            }
        }
    }
    return nullptr;
}

} // namespace

const FieldBinding* Registry::FindField(const TypeInfo* info, std::string_view name) const {
    return FindAlongBases(*this, info, &ComponentType::fields, name);
}

const OpBinding* Registry::FindOp(const TypeInfo* info, std::string_view name) const {
    return FindAlongBases(*this, info, &ComponentType::ops, name);
}

const RoutineBinding* Registry::FindRoutine(const TypeInfo* info, std::string_view name) const {
    return FindAlongBases(*this, info, &ComponentType::routines, name);
}

std::vector<std::string> Registry::TypeNames() const {
    std::vector<std::string> out;
    for (auto& [name, t] : byName) {
        out.push_back(name);
    }
    return out;
}

} // namespace engine
