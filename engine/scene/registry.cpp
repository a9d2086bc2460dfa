/*
 * Turns values from a scene file into component fields, and runs the operations that events name.
 * Each member type has a Check, which tests a value's shape and writes the message, and an Apply,
 * which stores the value and relies on Check having passed. References to objects and components
 * are not looked up in Apply: they go through BuildContext::Defer, and RunDeferred later resolves
 * them with Resolve and collects failures in errors. Event's Apply fills the persistent calls the
 * same way, Event::Invoke replays them through CallOperation, and listeners added in code run
 * after them. TemplateRef puts off reading its template until Get.
 */
#include "engine/scene/registry.hpp"

#include <cstdio>

#include "engine/core/color_names.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/scene/scene_library.hpp"

namespace engine {

// Build context ---------------------------------------------------------------------------

Object* BuildContext::Resolve(Object* from, const std::string& path) const {
    if (path.empty()) {
        return nullptr;
    }
    // "./A/B" becomes "A/B" and "." becomes the empty path, both looked up from the object that
    // holds the field. A miss here is final, with no fall back to the roots or the loaded scenes.
    if (path.rfind("./", 0) == 0 || path == ".") {
        return from ? from->Find(path.substr(path.size() > 1 ? 2 : 1)) : nullptr;
    }
    std::string_view p = path;
    bool anchored = false;
    if (!p.empty() && p.front() == '/') {
        p.remove_prefix(1);
        anchored = true;
    }
    // "Canvas/Panel/Icon" splits into first "Canvas" and rest "Panel/Icon"; a path without a slash
    // leaves rest empty.
    size_t slash = p.find('/');
    std::string_view first = p.substr(0, slash);
    std::string_view rest =
        slash == std::string_view::npos ? std::string_view{} : p.substr(slash + 1);
    // Inside a template the whole path is tried below its root first, then once more with the
    // root's own name taken off the front. A leading '/' skips this step, so "/Canvas" can reach a
    // scene root although the template has a "Canvas" too.
    if (root && !anchored) {
        if (Object* o = root->Find(p)) {
            return o;
        }
        if (first == root->Name()) {
            if (Object* o = root->Find(rest)) {
                return o;
            }
        }
    }
    // Roots may share a name: when the rest of the path is missing below one, the search goes on
    // to the next.
    for (Object* r : sceneRoots) {
        if (r->Name() == first) {
            if (Object* o = r->Find(rest)) {
                return o;
            }
        }
    }
    // The engine is reached through the current object, so without one the search ends with the
    // roots above.
    if (!current) {
        return nullptr;
    }
    Engine& engine = current->GetEngine();
    if (searchLoadedScenes) {
        return engine.Find(path);
    }
    // While a new scene is built only the objects that survive scene changes count.
    for (auto& r : engine.PersistentScene()->Roots()) {
        if (r->Name() == first && r->ActiveInHierarchy()) {
            if (Object* o = r->Find(rest)) {
                return o;
            }
        }
    }
    return nullptr;
}

void BuildContext::Error(const std::string& what) {
    std::string where = current ? current->Path() : std::string("?");
    errors.push_back("scene file '" + fileName + "': object '" + where + "': " + what);
}

// Each step runs with the root, current object and field name saved when it was deferred, since
// Resolve and Error read them from the context. The caller's own values are put back after each
// step.
void BuildContext::RunDeferred() {
    // Deferred steps may defer again (rare); run until none are left.
    while (!deferred.empty()) {
        // The list is moved out before it is walked, as a step that defers again appends to
        // `deferred` and could reallocate it under the loop. The clear makes the moved-from vector
        // certainly empty.
        auto batch = std::move(deferred);
        deferred.clear();
        for (auto& d : batch) {
            Object* savedRoot = root;
            Object* savedCurrent = current;
            std::string savedField = std::move(fieldName);
            root = d.root;
            current = d.current;
            fieldName = d.fieldName;
            d.fn(*this);
            root = savedRoot;
            current = savedCurrent;
            fieldName = std::move(savedField);
        }
    }
}

// Field converters ------------------------------------------------------------------------

namespace field {

std::string Describe(const JsonValue& v) {
    if (v.IsString()) {
        return std::string("\"") + v.GetString() + "\"";
    }
    if (v.IsNumber()) {
        return "a number";
    }
    if (v.IsBool()) {
        return "a boolean";
    }
    if (v.IsArray()) {
        return "an array";
    }
    if (v.IsObject()) {
        return "an object";
    }
    return "null";
}

// Returns false in every case, so that a Check can end in one expression: a passed test or this
// message.
static bool Fail(std::string& e, const char* expected, const JsonValue& v) {
    e = std::string("expected ") + expected + ", found " + Describe(v);
    return false;
}

// Both bounds are inclusive. Size is asked only once the value is known to be an array, as
// rapidjson asserts on other types.
static bool NumberArray(const JsonValue& v, rapidjson::SizeType minN, rapidjson::SizeType maxN) {
    if (!v.IsArray() || v.Size() < minN || v.Size() > maxN) {
        return false;
    }
    for (auto& x : v.GetArray()) {
        if (!x.IsNumber()) {
            return false;
        }
    }
    return true;
}

// The unnamed pointer only picks the overload for the member type; it is never read, and CheckAny
// passes null. Integers are accepted as well, which the matching Apply turns into "not zero": 0 is
// false, 2 is true.
bool Check(const JsonValue& v, bool*, std::string& e) {
    return v.IsBool() || v.IsInt() ? true : Fail(e, "true or false", v);
}
bool Check(const JsonValue& v, int*, std::string& e) {
    return v.IsInt() ? true : Fail(e, "an integer", v);
}
bool Check(const JsonValue& v, float*, std::string& e) {
    return v.IsNumber() ? true : Fail(e, "a number", v);
}
bool Check(const JsonValue& v, std::string*, std::string& e) {
    return v.IsString() ? true : Fail(e, "a string", v);
}
// A single number stands for all axes: 3 is stored as {3, 3}.
bool Check(const JsonValue& v, Vec2*, std::string& e) {
    return NumberArray(v, 2, 2) || v.IsNumber() ? true : Fail(e, "[x, y]", v);
}
// Two numbers are enough, and z is then 0: [4, 5] gives {4, 5, 0}. A single 2 gives {2, 2, 2}.
bool Check(const JsonValue& v, Vec3*, std::string& e) {
    return NumberArray(v, 2, 3) || v.IsNumber() ? true : Fail(e, "[x, y, z]", v);
}
// Runs the real parser into a throwaway colour, so Apply can ignore the parser's result later.
bool Check(const JsonValue& v, Color*, std::string& e) {
    Color c;
    return ParseColor(v, c)
               ? true
               : Fail(e, "a colour \"#rrggbb\", \"#rrggbbaa\", a name or [r, g, b, a]", v);
}
// Component pointers come through here too, by way of CheckAny. Only the shape is tested: whether
// the path leads anywhere is known once the objects exist.
bool Check(const JsonValue& v, Object**, std::string& e) {
    return v.IsString() || v.IsNull() ? true : Fail(e, "an object path", v);
}
bool Check(const JsonValue& v, TemplateRef*, std::string& e) {
    return v.IsString() || v.IsNull() ? true : Fail(e, "a template name", v);
}
bool Check(const JsonValue& v, Event*, std::string& e) {
    if (!v.IsArray()) {
        return Fail(e, "an array of {\"target\", \"op\", \"arg\"}", v);
    }
    for (auto& call : v.GetArray()) {
        if (!call.IsObject() || !call.HasMember("target") || !call["target"].IsString() ||
            !call.HasMember("op") || !call["op"].IsString()) {
            e = "each call needs \"target\" (an object path) and \"op\" (an operation name)";
            return false;
        }
        if (call.HasMember("component") && !call["component"].IsString()) {
            e = "\"component\" must be a type name";
            return false;
        }
        // The argument is parsed just to see whether it can be; Apply parses it again into the
        // call.
        Value arg;
        if (call.HasMember("arg") && !ParseValue(call["arg"], arg)) {
            e = "\"arg\" must be a number, a string, a boolean or {\"object\": path}";
            return false;
        }
    }
    return true;
}

static float Num(const JsonValue& v) {
    return static_cast<float>(v.GetDouble());
}

void Apply(const JsonValue& v, bool& out, BuildContext&) {
    out = v.IsBool() ? v.GetBool() : v.GetInt() != 0;
}
void Apply(const JsonValue& v, int& out, BuildContext&) {
    out = v.GetInt();
}
void Apply(const JsonValue& v, float& out, BuildContext&) {
    out = Num(v);
}
void Apply(const JsonValue& v, std::string& out, BuildContext&) {
    out = v.GetString();
}
void Apply(const JsonValue& v, Vec2& out, BuildContext&) {
    if (v.IsNumber()) {
        out = {Num(v), Num(v)};
    } else {
        out = {Num(v[0]), Num(v[1])};
    }
}
void Apply(const JsonValue& v, Vec3& out, BuildContext&) {
    if (v.IsNumber()) {
        out = {Num(v), Num(v), Num(v)};
    } else {
        out = {Num(v[0]), Num(v[1]), v.Size() > 2 ? Num(v[2]) : 0.0f};
    }
}
void Apply(const JsonValue& v, Color& out, BuildContext&) {
    ParseColor(v, out);
}

// The slot's address is kept until RunDeferred, so the member must not move before then;
// ApplyMember gives a vector its full size before filling it for this reason. Null or an empty
// string means "no object" and leaves the slot null without an error.
void Apply(const JsonValue& v, Object*& out, BuildContext& ctx) {
    out = nullptr;
    if (!v.IsString() || v.GetStringLength() == 0) {
        return;
    }
    std::string path = v.GetString();
    Object* from = ctx.current;
    std::string fieldName = ctx.fieldName;
    Object** slot = &out;
    ctx.Defer([=](BuildContext& c) {
        *slot = c.Resolve(from, path);
        if (!*slot) {
            c.Error("field '" + fieldName + "' names '" + path +
                    "', but there is no object at that path; add it or fix the path");
        }
    });
}

bool CheckCustom(const FieldBinding& b, const JsonValue& v, std::string& e) {
    return b.customCheck(v, e);
}

void ApplyComponentRef(const JsonValue& v, void* slot, void (*set)(void* slot, Component*),
                       const TypeInfo* type, BuildContext& ctx) {
    if (!v.IsString() || v.GetStringLength() == 0) {
        return;
    }
    std::string path = v.GetString();
    Object* from = ctx.current;
    std::string fieldName = ctx.fieldName;
    // The type of the slot is lost here, so the write goes through `set`, which casts back to the
    // right component pointer. A missing object and an object without the component get separate
    // messages; in both cases the slot keeps the null that ApplyAny put there.
    ctx.Defer([=](BuildContext& c) {
        Object* target = c.Resolve(from, path);
        if (!target) {
            c.Error("field '" + fieldName + "' names '" + path +
                    "', but there is no object at that path; add it or fix the path");
        } else if (Component* comp = target->GetComponent(type)) {
            set(slot, comp);
        } else {
            c.Error("field '" + fieldName + "' needs a " + type->name + " on '" + path +
                    "', and it has none; add one there");
        }
    });
}

void Apply(const JsonValue& v, TemplateRef& out, BuildContext& ctx) {
    out = {};
    if (!v.IsString() || v.GetStringLength() == 0) {
        return;
    }
    std::string error;
    // Want is asked during the build, not deferred, as a template does not depend on the objects
    // being built. On failure the reference stays empty and the error is recorded in the context.
    if (!ctx.library.Want(v.GetString(), error)) {
        ctx.Error("field '" + ctx.fieldName + "': " + error);
        return;
    }
    out = TemplateRef(v.GetString(), &ctx.library);
}

// The order of the tests matters: an integer is also a number, so IsInt comes first to keep 3 an
// int while 3.5 becomes a float. A whole number too big for an int, such as 3000000000, ends up as
// a float as well.
bool ParseValue(const JsonValue& v, Value& out) {
    if (v.IsBool()) {
        out = Value(v.GetBool());
    } else if (v.IsInt()) {
        out = Value(v.GetInt());
    } else if (v.IsNumber()) {
        out = Value(static_cast<float>(v.GetDouble()));
    } else if (v.IsString()) {
        out = Value(std::string(v.GetString()));
    } else if (v.IsNull()) {
        out = Value();
    } else if (v.IsObject() && v.HasMember("object") && v["object"].IsString()) {
        out = Value(); // resolved by the event reader
    } else {
        return false;
    }
    return true;
}

void Apply(const JsonValue& v, Event& out, BuildContext& ctx) {
    out.persistent.clear();
    // The full size is set before the loop because the deferred steps below hold a pointer to each
    // element; growing the vector call by call would move them.
    out.persistent.resize(v.Size());
    for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
        const JsonValue& call = v[i];
        PersistentCall* pc = &out.persistent[i];
        pc->op = call["op"].GetString();
        if (call.HasMember("component")) {
            pc->component = call["component"].GetString();
        }
        std::string argPath;
        if (call.HasMember("arg")) {
            const JsonValue& a = call["arg"];
            if (a.IsObject()) {
                argPath = a["object"].GetString();
            } else {
                ParseValue(a, pc->arg);
            }
        }
        std::string path = call["target"].GetString();
        Object* from = ctx.current;
        std::string fieldName = ctx.fieldName;
        // Needs a current object; SceneBuilder::Make sets it before it applies the first field.
        Registry* reg = from->GetEngine().GetRegistry();
        ctx.Defer([=](BuildContext& c) {
            Object* target = c.Resolve(from, path);
            if (!target) {
                c.Error("event '" + fieldName + "' targets '" + path +
                        "', but there is no object at that path; add it or fix the path");
            } else {
                pc->target = target;
                // "SetActive" belongs to the object itself, so it counts as found unless the call
                // names a component. Otherwise some component there, of the named type if one is
                // given, must have the operation.
                bool found = pc->op == "SetActive" && pc->component.empty();
                for (auto& comp : target->Components()) {
                    const ComponentType* ct = reg ? reg->Get(comp->GetType()) : nullptr;
                    if (!pc->component.empty() && (!ct || ct->name != pc->component)) {
                        continue;
                    }
                    if (reg && reg->FindOp(comp->GetType(), pc->op)) {
                        found = true;
                    }
                }
                if (!found) {
                    c.Error("event '" + fieldName + "' calls '" + pc->op + "' on '" + path +
                            "', but no component there has that operation; fix the name or "
                            "add the component");
                }
                if (!argPath.empty()) {
                    // The argument's path starts from the object that holds the event, not from
                    // the target.
                    Object* argObj = c.Resolve(from, argPath);
                    if (!argObj) {
                        c.Error("event '" + fieldName + "' passes '" + argPath +
                                "', but there is no object at that path");
                    }
                    pc->arg = Value(argObj);
                }
            }
        });
    }
}

// Text colours come from the one table every text reader uses (engine/core/color_names.hpp):
// "#rgb", "#rrggbb", "#rrggbbaa" or a name.
bool ParseColor(const JsonValue& v, Color& out) {
    if (v.IsString()) {
        return ParseColorText(std::string_view(v.GetString(), v.GetStringLength()), out);
    }
    // Three numbers leave alpha at 1: [1, 0.5, 0] is stored as {1, 0.5, 0, 1}. The numbers are
    // taken as written, without scaling.
    if (NumberArray(v, 3, 4)) {
        out = {Num(v[0]), Num(v[1]), Num(v[2]), v.Size() > 3 ? Num(v[3]) : 1.0f};
        return true;
    }
    return false;
}

} // namespace field
const ObjectDesc* TemplateRef::Get() const {
    // `asked` is set before the read, so a template that fails is neither read nor logged again
    // through this reference, and later calls return the null kept in `desc`.
    if (!asked && library != nullptr && !name.empty()) {
        asked = true;
        std::string error;
        desc = library->Template(name, error);
        if (desc == nullptr) {
            Log("Can't read template '" + name + "': " + error);
        }
    }
    return desc;
}

// Events ----------------------------------------------------------------------------------

bool CallOperation(Object* target, const std::string& component, const std::string& op,
                   const Value& arg) {
    if (!target || target->IsDestroyed()) {
        return false;
    }
    Registry* reg = target->GetEngine().GetRegistry();
    if (reg) {
        // The first matching component in order gets the call and the search ends there; the list
        // is not touched again afterwards, as the operation may have changed it.
        for (size_t i = 0; i < target->Components().size(); ++i) {
            Component* comp = target->Components()[i].get();
            const ComponentType* ct = reg->Get(comp->GetType());
            if (!component.empty() && (!ct || ct->name != component)) {
                continue;
            }
            if (const OpBinding* b = reg->FindOp(comp->GetType(), op)) {
                b->Call(comp, arg);
                return true;
            }
        }
    }
    // Reached when no component took the call, so a component's own "SetActive" goes before the
    // object's.
    if (op == "SetActive" && component.empty()) {
        target->SetActive(arg.AsBool());
        return true;
    }
    Log("no operation '" + op + "' on '" + target->Path() + "'");
    return false;
}

// The list is copied before it is changed if someone else holds it, such as an Invoke in progress.
// The running loop then keeps its old list, and the new listener is first called by the next
// Invoke.
void Event::AddListener(std::function<void()> fn) {
    if (!listeners) {
        listeners = std::make_shared<Listeners>();
    } else if (listeners.use_count() > 1) {
        listeners = std::make_shared<Listeners>(*listeners);
    }
    listeners->push_back(std::move(fn));
}

void Event::Invoke() const {
    // The persistent calls are copied first, as a call may change this event (a button that
    // rebinds itself). The copies go into lists kept per nesting depth (a call may invoke
    // another event), whose strings keep their buffers from one press to the next.
    thread_local std::vector<std::unique_ptr<std::vector<PersistentCall>>> copies;
    thread_local size_t depth = 0;
    if (!persistent.empty()) {
        // An outer event at depth 0 uses the first list; an event invoked by one of its calls
        // finds depth 1 and adds a second. The lists are held by pointer, so `calls` stays valid
        // when `copies` grows.
        if (depth == copies.size()) {
            copies.push_back(std::make_unique<std::vector<PersistentCall>>());
        }
        std::vector<PersistentCall>& calls = *copies[depth];
        calls.assign(persistent.begin(), persistent.end());
        ++depth;
        for (const PersistentCall& c : calls) {
            if (Object* t = c.target.Get()) {
                CallOperation(t, c.component, c.op, c.arg);
            }
        }
        --depth;
    }
    // Read after the persistent calls, so a listener one of them adds already runs this time. The
    // local pointer keeps the list alive while its functions run.
    if (std::shared_ptr<Listeners> fns = listeners) {
        for (const auto& fn : *fns) {
            fn();
        }
    }
}

} // namespace engine
