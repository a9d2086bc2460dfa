#pragma once
// Registering component types for scene files: the field converters (one per member type a
// file can set) and TypeBinder, which binds a type's fields, operations and routines into
// the registry of engine/core/reflection.hpp.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/object.hpp"
#include "engine/core/reflection.hpp"
#include "engine/core/value.hpp"
#include "engine/scene/event.hpp"
#include "engine/scene/json.hpp"

namespace engine {

struct ObjectDesc;
class SceneLibrary;

// A reference to a template file (prefab) by name: scenes/templates/<name>.json.
struct TemplateRef {
    std::string name;
    const ObjectDesc* desc = nullptr;
    explicit operator bool() const { return desc != nullptr; }
};

// What a field setter may need while a tree is being built: deferred reference resolution
// (every object exists before any path is looked up) and the template library.
class BuildContext {
  public:
    BuildContext(SceneLibrary& lib, std::string file) : library(lib), fileName(std::move(file)) {}
    SceneLibrary& library;
    std::string fileName;
    Object* root = nullptr;          // template instance root, or nullptr for a scene
    std::vector<Object*> sceneRoots; // the scene's roots being built
    Object* current = nullptr;       // object whose fields are being set
    bool searchLoadedScenes = true;  // last resort: the loaded scenes (copies at run time)
    std::string fieldName;
    std::vector<std::string> errors;

    // Resolves a path written in the file: "./X" below the current object, otherwise from
    // the template root or the scene's roots; then the already loaded scenes.
    Object* Resolve(Object* from, const std::string& path) const;
    // Runs `fn` once every object exists, with root, current and fieldName as they are now.
    void Defer(std::function<void(BuildContext&)> fn) {
        deferred.push_back({std::move(fn), root, current, fieldName});
    }
    void Error(const std::string& what);
    void RunDeferred();

  private:
    struct Deferred {
        std::function<void(BuildContext&)> fn;
        Object* root;
        Object* current;
        std::string fieldName;
    };
    std::vector<Deferred> deferred;
};

// Field converters: one per member type a scene file can set.
namespace field {
bool Check(const JsonValue& v, bool*, std::string& e);
bool Check(const JsonValue& v, int*, std::string& e);
bool Check(const JsonValue& v, float*, std::string& e);
bool Check(const JsonValue& v, std::string*, std::string& e);
bool Check(const JsonValue& v, Vec2*, std::string& e);
bool Check(const JsonValue& v, Vec3*, std::string& e);
bool Check(const JsonValue& v, Color*, std::string& e);
bool Check(const JsonValue& v, Object**, std::string& e);
bool Check(const JsonValue& v, TemplateRef*, std::string& e);
bool Check(const JsonValue& v, Event*, std::string& e);
void Apply(const JsonValue& v, bool& out, BuildContext&);
void Apply(const JsonValue& v, int& out, BuildContext&);
void Apply(const JsonValue& v, float& out, BuildContext&);
void Apply(const JsonValue& v, std::string& out, BuildContext&);
void Apply(const JsonValue& v, Vec2& out, BuildContext&);
void Apply(const JsonValue& v, Vec3& out, BuildContext&);
void Apply(const JsonValue& v, Color& out, BuildContext&);
void Apply(const JsonValue& v, Object*& out, BuildContext&);
void Apply(const JsonValue& v, TemplateRef& out, BuildContext&);
void Apply(const JsonValue& v, Event& out, BuildContext&);
// A path resolved later to a component of type `type` on the named object.
void ApplyComponentRef(const JsonValue& v, std::function<void(Component*)> set,
                       const TypeInfo* type, BuildContext& ctx);
bool ParseColor(const JsonValue& v, Color& out);
bool ParseValue(const JsonValue& v, Value& out); // operation arguments
std::string Describe(const JsonValue& v);

template <class M> bool CheckAny(const JsonValue& v, std::string& e) {
    using Raw = std::remove_cv_t<M>;
    if constexpr (std::is_pointer_v<Raw> &&
                  std::is_base_of_v<Component, std::remove_pointer_t<Raw>>) {
        Object** dummy = nullptr;
        return Check(v, dummy, e);
    } else if constexpr (std::is_enum_v<Raw>) {
        if (!v.IsInt()) {
            e = "expected an integer";
            return false;
        }
        return true;
    } else {
        return Check(v, static_cast<Raw*>(nullptr), e);
    }
}

template <class M> void ApplyAny(const JsonValue& v, M& out, BuildContext& ctx) {
    if constexpr (std::is_pointer_v<M> && std::is_base_of_v<Component, std::remove_pointer_t<M>>) {
        using C = std::remove_pointer_t<M>;
        out = nullptr;
        ApplyComponentRef(
            v, [&out](Component* c) { out = static_cast<C*>(c); }, C::StaticType(), ctx);
    } else if constexpr (std::is_enum_v<M>) {
        out = static_cast<M>(v.GetInt());
    } else {
        Apply(v, out, ctx);
    }
}

template <class E> bool CheckVector(const JsonValue& v, std::string& e) {
    if (!v.IsArray()) {
        e = "expected an array";
        return false;
    }
    for (auto& item : v.GetArray()) {
        if (!CheckAny<E>(item, e)) {
            return false;
        }
    }
    return true;
}

template <class T> struct IsVector : std::false_type {};
template <class E, class A> struct IsVector<std::vector<E, A>> : std::true_type {
    using Elem = E;
};

} // namespace field

template <class T> class TypeBinder {
  public:
    explicit TypeBinder(ComponentType& t) : type(t) {}

    template <class M> TypeBinder& Field(const char* name, M T::*member) {
        FieldBinding b;
        if constexpr (field::IsVector<M>::value) {
            using E = typename field::IsVector<M>::Elem;
            b.check = [](const JsonValue& v, std::string& e) {
                return field::CheckVector<E>(v, e);
            };
            b.apply = [member](Component* c, const JsonValue& v, BuildContext& ctx) {
                auto& vec = static_cast<T*>(c)->*member;
                vec.clear();
                vec.resize(v.Size());
                for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
                    if constexpr (std::is_same_v<E, bool>) {
                        vec[i] = v[i].GetBool();
                    } else {
                        E& slot = vec[i];
                        field::ApplyAny(v[i], slot, ctx);
                    }
                }
            };
        } else {
            b.check = [](const JsonValue& v, std::string& e) { return field::CheckAny<M>(v, e); };
            b.apply = [member](Component* c, const JsonValue& v, BuildContext& ctx) {
                field::ApplyAny(v, static_cast<T*>(c)->*member, ctx);
            };
        }
        type.fields[name] = std::move(b);
        return *this;
    }

    // A field with its own reader (animation controllers, particle settings...).
    TypeBinder& Custom(const char* name, std::function<bool(const JsonValue&, std::string&)> check,
                       std::function<void(T&, const JsonValue&, BuildContext&)> apply) {
        FieldBinding b;
        b.check = std::move(check);
        b.apply = [apply = std::move(apply)](Component* c, const JsonValue& v, BuildContext& ctx) {
            apply(*static_cast<T*>(c), v, ctx);
        };
        type.fields[name] = std::move(b);
        return *this;
    }

    // Public operations: void(), or void(one of int, float, bool, std::string, Object*).
    template <class C> TypeBinder& Op(const char* name, void (C::*fn)()) {
        type.ops[name] = {[fn](Component* c, const Value&) { (static_cast<T*>(c)->*fn)(); }};
        return *this;
    }
    template <class C, class A> TypeBinder& Op(const char* name, void (C::*fn)(A)) {
        type.ops[name] = {[fn](Component* c, const Value& v) {
            (static_cast<T*>(c)->*fn)(field::ConvertArg<A>(v));
        }};
        return *this;
    }
    template <class F> TypeBinder& OpFn(const char* name, F fn) {
        type.ops[name] = {[fn](Component* c, const Value& v) { fn(*static_cast<T*>(c), v); }};
        return *this;
    }

    // Routines that can be started by name.
    template <class C> TypeBinder& Routine(const char* name, engine::Routine (C::*fn)()) {
        type.routines[name] = {
            [fn](Component* c, const Value&) { return (static_cast<T*>(c)->*fn)(); }};
        return *this;
    }
    template <class C, class A> TypeBinder& Routine(const char* name, engine::Routine (C::*fn)(A)) {
        type.routines[name] = {[fn](Component* c, const Value& v) {
            return (static_cast<T*>(c)->*fn)(field::ConvertArg<A>(v));
        }};
        return *this;
    }

  private:
    ComponentType& type;
};

template <class T> TypeBinder<T> Registry::Register(const std::string& name) {
    ComponentType& t = Add(name, T::StaticType());
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
        t.create = [] { return std::unique_ptr<Component>(new T()); };
    }
    return TypeBinder<T>(t);
}

template <class T> TypeBinder<T> Registry::Extend() {
    ComponentType* t = Get(T::StaticType());
    return TypeBinder<T>(*t);
}

} // namespace engine
