#pragma once
// A parsed scene or template file: the object tree with each component's JSON kept for the
// builder. Parsing checks every component type and field name, so a description that exists
// is one the builder can build (object paths are resolved while building).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.hpp"
#include "engine/core/object.hpp"
#include "engine/scene/json.hpp"

namespace engine {

struct ComponentType;

struct ComponentDesc {
    const ComponentType* type = nullptr;
    const JsonValue* json = nullptr; // the component's object in the file
    // The fields the builder sets, in order: the file's, with values an instance set by path
    // ("set", a template's variant) put in place of the file's or added after them. Each
    // field is set once.
    struct Field {
        std::string_view name;
        const JsonValue* value = nullptr;
    };
    std::vector<Field> fields;
};

struct ObjectDesc {
    std::string name = "Object";
    bool active = true;
    RectPlacement rect;
    Vec3 position;
    Vec3 rotation;
    Vec3 scale{1, 1, 1};
    std::vector<ComponentDesc> components;
    std::vector<ObjectDesc> children;
    std::string file;          // where it came from, for messages
    bool templateRoot = false; // paths inside resolve from this object
    size_t objectCount = 1;    // objects a build of this one makes: itself and all below
};

struct SceneDesc {
    std::string name;
    const JsonValue* variants = nullptr; // a template file's named sets of overrides
    std::string file;
    std::vector<std::shared_ptr<JsonDocument>> documents; // keep the JSON the descs point into
    std::vector<ObjectDesc> roots;
};

} // namespace engine
