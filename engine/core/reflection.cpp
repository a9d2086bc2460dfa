#include "engine/core/reflection.hpp"

namespace engine {

// Registry --------------------------------------------------------------------------------

ComponentType& Registry::Add(const std::string& name, const TypeInfo* info) {
    auto it = byName.find(name);
    if (it != byName.end()) {
        return *it->second;
    }
    auto t = std::make_unique<ComponentType>();
    t->name = name;
    t->info = info;
    ComponentType* raw = t.get();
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
