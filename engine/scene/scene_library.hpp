#pragma once
// Scene and template files by name, parsed into descriptions, and the builder that turns a
// description into live objects. Files: <dir>/<Scene>.json and <dir>/templates/<Name>.json.
//
// File format (JSON with comments and trailing commas allowed):
//   {"scene": "MainScene", "root": [ <object>, ... ]}
//   <object> = {"name": "Play", "active": true,
//               "rect": {"anchorMin": [x, y], "anchorMax": [x, y], "pivot": [x, y],
//                        "size": [w, h], "pos": [x, y]},
//               "rotation": z or [x, y, z], "scale": s or [x, y] or [x, y, z],
//               "rect": "stretch",                   (the parent's whole area: anchors
//                                                      [0, 0]-[1, 1], size [0, 0])
//               "template": "HandTemplate",          (build this template here, then apply
//                                                      the overrides given in this object)
//               "variant": "Left",                   (one of the template's named variants,
//                                                      applied before this object's values)
//               "set": {"Palm/Icon": {"active": false, "Image": {"color": "#ff0000"}},
//                       ".": {"Image": {"color": "#00ff00"}}},
//                                                    (fields of objects below this one, by
//                                                      path; "." is the object itself; applied
//                                                      last; a component type names the one
//                                                      component of that type there)
//               "components": [{"type": "Image", "color": "#ff0000", ...}, ...],
//               "children": [ <object>, ... ],     (an instance's go after the template's)
//               "before": "Glyph"}                   (a child of an instance: placed before
//                                                      the template's child of that name)
//   A template file is {"template": "Name", "root": <object>,
//                       "variants": {"Left": <a "set" map>, ...}}.
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.hpp"
#include "engine/scene/scene_desc.hpp"

namespace engine {

class Engine;
class Object;
class Registry;
class Scene;

class SceneLibrary {
  public:
    SceneLibrary(Registry* registry, std::string dir);

    // Bounds on what a file may ask for. The largest scene builds a few hundred objects and
    // its file is about 150 KB; templates nested inside each other multiply, and a couple of
    // kilobytes of them would otherwise ask for millions of objects and run out of memory.
    static constexpr size_t MaxObjectsPerFile = 10000; // templates included
    static constexpr size_t MaxLiveObjects = 50000;    // every scene, copies made at run time
    static constexpr size_t MaxFileBytes = 2u << 20;
    // Reads a scene, template or animation file of at most MaxFileBytes. False with the
    // reason in `why` ("not found: ..." then `fix`, or "is not read: ... larger than ...").
    static bool ReadDataFile(const std::string& file, std::string& text, std::string& why,
                             const std::string& fix);

    const std::string& Dir() const { return dir; }
    // Scene names are plain names (letters, digits, '_', '-'), never paths.
    static bool IsValidName(std::string_view name);

    // Thread-safe: reads and parses <dir>/<name>.json. Null with `error` set on failure.
    std::shared_ptr<const SceneDesc> LoadScene(const std::string& name, std::string& error);
    // Parses scene text directly (tests, embedded scenes). `file` names it in messages.
    std::shared_ptr<const SceneDesc> ParseScene(std::string_view text, const std::string& file,
                                                std::string& error);
    // Thread-safe, cached for the life of the library.
    const ObjectDesc* Template(const std::string& name, std::string& error);
    // Registers template text under a name (tests).
    bool AddTemplate(const std::string& name, std::string_view text, std::string& error);

    // A template a scene refers to (a TemplateRef field): false, with `error` set, when there
    // is no such template. It is read later, when it is first asked for or by
    // ReadNextWanted, whichever comes first; with `readWantedAtOnce`, now (as a scene's own
    // "template" objects always are).
    bool Want(const std::string& name, std::string& error);
    bool readWantedAtOnce = false;
    // Reads the next template wanted and not read yet: a small step for a frame that has
    // time. False when none is left; `name` is the template read and `error` says why it did
    // not read, when it did not.
    bool ReadNextWanted(std::string& name, std::string& error);
    // Whether the template has been read (and built into a description) yet.
    bool IsRead(std::string_view name);

    // Main thread. Builds every root of `desc` for `scene` without firing any hook and
    // resolves every path; on any error nothing is kept. Commit then places the roots in
    // the scene and fires Awake/OnEnable in scene order.
    struct Prepared {
        std::vector<std::unique_ptr<Object>> roots;
    };
    bool Prepare(Engine& engine, const SceneDesc& desc, Scene& scene, Prepared& out,
                 std::string& error);
    void Commit(Engine& engine, Scene& scene, Prepared& prepared);
    bool Build(Engine& engine, const SceneDesc& desc, Scene& scene, std::string& error) {
        Prepared p;
        if (!Prepare(engine, desc, scene, p, error)) {
            return false;
        }
        Commit(engine, scene, p);
        return true;
    }
    // Main thread. Builds a copy of `desc` as the last child of `parent` (or a root of the
    // active scene), firing its hooks when it lands in an active place.
    Object* Instantiate(Engine& engine, const ObjectDesc& desc, Object* parent, std::string& error);

  private:
    bool ParseObject(const JsonValue& v, const std::string& file, const std::string& path,
                     ObjectDesc& out, std::string& error, int depth, size_t& objects);
    bool CheckField(const ComponentType& type, std::string_view name, const JsonValue& value,
                    std::string& why) const;
    bool ApplySet(const JsonValue& set, const std::string& path, const std::string& what,
                  ObjectDesc& out, std::string& error);
    const SceneDesc* TemplateFile(const std::string& name, std::string& error);
    bool ParseDocument(std::string_view text, const std::string& file,
                       std::shared_ptr<JsonDocument>& doc, std::string& error);
    Registry* registry;
    std::string dir;
    std::recursive_mutex mutex;
    std::map<std::string, std::unique_ptr<SceneDesc>, std::less<>> templates;
    std::set<std::string, std::less<>> reading; // templates being read, to catch cycles
    std::vector<std::string> wanted;            // by Want, in order, until read
};

} // namespace engine
