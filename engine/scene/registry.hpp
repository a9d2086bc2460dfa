#pragma once
// Registering component types for scene files: the field converters (one per member type a
// file can set) and TypeBinder, which binds a type's fields, operations and routines into
// the registry of engine/core/reflection.hpp.
#include <cstddef>
#include <cstring>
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

// A reference to a template file (prefab) by name: scenes/templates/<name>.json. The file
// must be there when the reference is set (a scene naming a template that is not there does
// not build), but it is read, parsed and checked only when the template is first asked for,
// or before that when the library gets round to it (SceneLibrary::ReadNextWanted), so that a
// scene holding many templates it does not show is on the screen sooner.
class TemplateRef {
  public:
    TemplateRef() = default;
    TemplateRef(std::string templateName, SceneLibrary* from)
        : name(std::move(templateName)), library(from) {}

    std::string name;
    // The template, read now if it has not been; null when the reference names none or its
    // file does not read (said once in the log, with the reason).
    const ObjectDesc* Get() const;
    explicit operator bool() const { return Get() != nullptr; }

  private:
    SceneLibrary* library = nullptr;
    mutable const ObjectDesc* desc = nullptr;
    mutable bool asked = false;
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
// A path resolved later to a component of type `type` on the named object, then handed to
// `set` with `slot` (the member it goes into).
void ApplyComponentRef(const JsonValue& v, void* slot, void (*set)(void* slot, Component*),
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

template <class C> void SetComponentRef(void* slot, Component* c) {
    *static_cast<C**>(slot) = static_cast<C*>(c);
}

template <class M> void ApplyAny(const JsonValue& v, M& out, BuildContext& ctx) {
    if constexpr (std::is_pointer_v<M> && std::is_base_of_v<Component, std::remove_pointer_t<M>>) {
        using C = std::remove_pointer_t<M>;
        out = nullptr;
        ApplyComponentRef(v, &out, &SetComponentRef<C>, C::StaticType(), ctx);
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

// The readers of one member type, shared by every field of that type (FieldBinding).
template <class M> bool CheckMember(const FieldBinding&, const JsonValue& v, std::string& e) {
    if constexpr (IsVector<M>::value) {
        return CheckVector<typename IsVector<M>::Elem>(v, e);
    } else {
        return CheckAny<M>(v, e);
    }
}

template <class M>
void ApplyMember(const FieldBinding& b, Component* c, const JsonValue& v, BuildContext& ctx) {
    M& out = b.MemberOf<M>(c);
    if constexpr (IsVector<M>::value) {
        using E = typename IsVector<M>::Elem;
        out.clear();
        out.resize(v.Size());
        for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
            if constexpr (std::is_same_v<E, bool>) {
                out[i] = v[i].GetBool();
            } else {
                E& slot = out[i];
                ApplyAny(v[i], slot, ctx);
            }
        }
    } else {
        ApplyAny(v, out, ctx);
    }
}

bool CheckCustom(const FieldBinding& b, const JsonValue& v, std::string& e);

template <class T>
void ApplyCustom(const FieldBinding& b, Component* c, const JsonValue& v, BuildContext& ctx) {
    using Apply = void (*)(T&, const JsonValue&, BuildContext&);
    reinterpret_cast<Apply>(b.custom)(*static_cast<T*>(c), v, ctx);
}

template <class M> bool CheckNamed(const FieldBinding& b, const JsonValue& v, std::string& e) {
    using Parse = bool (*)(std::string_view, M&);
    M probe{};
    if (v.IsString() && reinterpret_cast<Parse>(b.custom)(
                            std::string_view(v.GetString(), v.GetStringLength()), probe)) {
        return true;
    }
    e = "expected one of " + b.choices + ", found " + Describe(v);
    return false;
}

template <class M>
void ApplyNamed(const FieldBinding& b, Component* c, const JsonValue& v, BuildContext&) {
    using Parse = bool (*)(std::string_view, M&);
    reinterpret_cast<Parse>(b.custom)(std::string_view(v.GetString(), v.GetStringLength()),
                                      b.MemberOf<M>(c));
}

// A member of T as a pointer to a member of Component, kept as plain data.
template <class T, class M> std::ptrdiff_t MemberData(M T::*member) {
    static_assert(std::is_base_of_v<Component, T>, "fields belong to components");
    M Component::*asComponent = static_cast<M Component::*>(member);
    std::ptrdiff_t data = 0;
    static_assert(sizeof asComponent == sizeof data);
    std::memcpy(&data, &asComponent, sizeof data);
    return data;
}

} // namespace field

template <class T> class TypeBinder {
  public:
    explicit TypeBinder(ComponentType& t) : type(t) {}

    template <class M> TypeBinder& Field(const char* name, M T::*member) {
        type.AddField(name, &field::CheckMember<M>, &field::ApplyMember<M>,
                      field::MemberData(member));
        return *this;
    }

    // A field with its own reader (animation controllers, particle settings...).
    TypeBinder& Custom(const char* name, FieldBinding::CustomCheck check,
                       void (*apply)(T&, const JsonValue&, BuildContext&)) {
        FieldBinding& b = type.AddField(name, &field::CheckCustom, &field::ApplyCustom<T>, 0);
        b.customCheck = check;
        b.custom = reinterpret_cast<void (*)()>(apply);
        return *this;
    }

    // A field written as one of a few names (`choices`, for the message) and stored as the
    // member's value (an enum, mostly) by `parse`.
    template <class M>
    TypeBinder& Named(const char* name, M T::*member, bool (*parse)(std::string_view, M&),
                      std::string choices) {
        FieldBinding& b = type.AddField(name, &field::CheckNamed<M>, &field::ApplyNamed<M>,
                                        field::MemberData(member));
        b.custom = reinterpret_cast<void (*)()>(parse);
        b.choices = std::move(choices);
        return *this;
    }

    // Public operations: void(), or void(one of int, float, bool, std::string, Object*).
    template <class C> TypeBinder& Op(const char* name, void (C::*fn)()) {
        Bases<C>();
        type.AddOp(name, field::AsComponentMethod(fn), ArgKind::None, nullptr);
        return *this;
    }
    template <class C, class A> TypeBinder& Op(const char* name, void (C::*fn)(A)) {
        Bases<C>();
        type.AddOp(name, field::AsComponentMethod(fn), field::ArgKindOf<A>(), nullptr);
        return *this;
    }
    // A captureless function of (T&, const Value&).
    template <class F> TypeBinder& OpFn(const char* name, F) {
        static_assert(std::is_empty_v<F> && std::is_default_constructible_v<F>,
                      "OpFn takes a lambda without captures");
        type.AddOp(name, nullptr, ArgKind::Free,
                   [](Component& c, const Value& v) { F{}(static_cast<T&>(c), v); });
        return *this;
    }

    // Routines that can be started by name.
    template <class C> TypeBinder& Routine(const char* name, engine::Routine (C::*fn)()) {
        Bases<C>();
        type.AddRoutine(name, field::AsComponentMethod(fn), ArgKind::None);
        return *this;
    }
    template <class C, class A> TypeBinder& Routine(const char* name, engine::Routine (C::*fn)(A)) {
        Bases<C>();
        type.AddRoutine(name, field::AsComponentMethod(fn), field::ArgKindOf<A>());
        return *this;
    }

  private:
    // A member function registered on T must be T's own or one of its bases'.
    template <class C> static constexpr void Bases() {
        static_assert(std::is_base_of_v<C, T>, "the member function is not one of this type's");
    }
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
