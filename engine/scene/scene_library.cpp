/*
 * Reads scene and template files into checked descriptions and builds live objects from them.
 * ParseScene and AddTemplate parse the JSON and call ParseObject, which recurses through the
 * children, copies in templates through TemplateFile and applies overrides with ApplySet.
 * Descriptions point into the JSON documents, which must stay alive as long as they do.
 * SceneBuilder::Make turns a description into objects that are not yet live, and the deferred
 * references are resolved once the tree is complete. A scene goes through Prepare and then Commit,
 * while Instantiate does the whole sequence for one copy. The templates, the wanted list and the
 * names being read share one recursive mutex.
 */
#include "engine/scene/scene_library.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "engine/core/engine.hpp"
#include "engine/core/file_io.hpp"
#include "engine/core/log.hpp"
#include "engine/scene/registry.hpp"

namespace engine {

namespace {

// Roots are at depth 0, so 64 is the deepest level accepted and a child at 65 is refused. Each
// template file starts again at 0.
constexpr int MaxDepth = 64;

bool ReadFile(const std::string& path, std::string& out) {
    return ReadWholeFile(path, out, SceneLibrary::MaxFileBytes);
}

// Why a file that did not read did not: too large, or not there / not readable. Asked with
// stat, which opens nothing (opening a FIFO would wait for a writer).
std::string Unreadable(const std::string& file, const std::string& fix) {
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<unsigned long long>(st.st_size) > SceneLibrary::MaxFileBytes) {
        // The shift turns bytes into whole MiB: 1048576 >> 20 is 1. `fix` is left out of this
        // message, as it is advice for a file that is missing.
        return "is not read: '" + file + "' is larger than " +
               std::to_string(SceneLibrary::MaxFileBytes >> 20) +
               " MiB, far more than any scene needs; make it smaller";
    }
    return "not found: no readable file '" + file + "'" + fix;
}

std::string TooManyObjects() {
    return "builds more than " + std::to_string(SceneLibrary::MaxObjectsPerFile) +
           " objects (templates included) where a scene needs a few hundred; look for "
           "templates nested inside each other";
}

// rapidjson keeps every copy of a key given twice; the first one repeated goes in `key`. A
// field set twice would be built twice, and the second value cannot always replace the first
// (the first one's object paths are still waiting to be resolved), so a repeat is an error.
bool RepeatsAKey(const JsonValue& object, std::string& key) {
    // The views point into the JSON's own strings, which stay put while the object is not changed.
    // The caller must already know that the value is an object.
    std::set<std::string_view> seen;
    for (auto& m : object.GetObject()) {
        std::string_view name(m.name.GetString(), m.name.GetStringLength());
        if (!seen.insert(name).second) {
            key = name;
            return true;
        }
    }
    return false;
}

// One number fills both axes, and `out` is untouched when the shape is wrong.
bool ReadVec2(const JsonValue& v, Vec2& out) {
    if (v.IsNumber()) {
        out = {static_cast<float>(v.GetDouble()), static_cast<float>(v.GetDouble())};
        return true;
    }
    if (!v.IsArray() || v.Size() != 2 || !v[0].IsNumber() || !v[1].IsNumber()) {
        return false;
    }
    out = {static_cast<float>(v[0].GetDouble()), static_cast<float>(v[1].GetDouble())};
    return true;
}

// `fill` is the z used when none is written. A single number goes to x and y only: 2 with fill 1
// gives {2, 2, 1}, and a caller that wants it on z as well must set that itself.
bool ReadVec3(const JsonValue& v, Vec3& out, float fill) {
    if (v.IsNumber()) {
        float f = static_cast<float>(v.GetDouble());
        out = {f, f, fill};
        return true;
    }
    if (!v.IsArray() || v.Size() < 2 || v.Size() > 3) {
        return false;
    }
    for (auto& x : v.GetArray()) {
        if (!x.IsNumber()) {
            return false;
        }
    }
    out = {static_cast<float>(v[0].GetDouble()), static_cast<float>(v[1].GetDouble()),
           v.Size() > 2 ? static_cast<float>(v[2].GetDouble()) : fill};
    return true;
}

// The keys that place an object: "active", "rect", "rotation", "scale". Used for an object's
// own keys and for the ones an instance sets below it by path. False with `why` when the
// value has the wrong shape; `handled` says whether `key` was one of them.
bool ReadPlacement(std::string_view key, const JsonValue& val, ObjectDesc& out, bool& handled,
                   std::string& why) {
    // Assumed true and taken back only in the last branch, so a known key with a bad value returns
    // false with `handled` still true. Callers test the return value first, then `handled`.
    handled = true;
    if (key == "active") {
        if (!val.IsBool()) {
            why = "\"active\" must be true or false";
            return false;
        }
        out.active = val.GetBool();
    } else if (key == "rect") {
        if (val.IsString()) {
            // The full-stretch rect: the parent's whole area.
            if (std::string_view(val.GetString()) != "stretch") {
                why = "\"rect\" must be an object or \"stretch\", not \"" +
                      std::string(val.GetString()) + "\"";
                return false;
            }
            // Anchors on the parent's two far corners with no size added make the rect follow the
            // parent. The pivot and the position keep the values they had.
            out.rect.anchorMin = {0, 0};
            out.rect.anchorMax = {1, 1};
            out.rect.sizeDelta = {0, 0};
            return true;
        }
        if (!val.IsObject()) {
            why = "\"rect\" must be an object or \"stretch\"";
            return false;
        }
        std::string repeated;
        if (RepeatsAKey(val, repeated)) {
            why = "rect \"" + repeated + "\" is given twice; keep one";
            return false;
        }
        // Keys are applied in the order written, so an "anchor" after an "anchorMin" replaces it.
        // A key that is absent leaves the value from the template or the default as it was.
        for (auto& r : val.GetObject()) {
            std::string_view rk(r.name.GetString(), r.name.GetStringLength());
            Vec2 vec;
            // The shape is read before the name is known, so an unknown key with a malformed value
            // is reported for its shape.
            if (!ReadVec2(r.value, vec)) {
                why = "rect \"" + std::string(rk) + "\" must be [x, y]";
                return false;
            }
            if (rk == "anchorMin") {
                out.rect.anchorMin = vec;
            } else if (rk == "anchorMax") {
                out.rect.anchorMax = vec;
            } else if (rk == "anchor") {
                out.rect.anchorMin = out.rect.anchorMax = vec;
            } else if (rk == "pivot") {
                out.rect.pivot = vec;
            } else if (rk == "size") {
                out.rect.sizeDelta = vec;
            } else if (rk == "pos") {
                // The position is kept on the object and not in the rect; z is not changed.
                out.position.x = vec.x;
                out.position.y = vec.y;
            } else {
                why = "rect has no \"" + std::string(rk) +
                      "\" (use anchorMin, anchorMax, anchor, pivot, size, pos)";
                return false;
            }
        }
    } else if (key == "rotation") {
        // Plain degrees turn around z, so 90 gives {0, 0, 90}. This has to come before ReadVec3,
        // which would spread the number over x and y.
        if (val.IsNumber()) {
            out.rotation = {0, 0, static_cast<float>(val.GetDouble())};
        } else if (!ReadVec3(val, out.rotation, 0)) {
            why = "\"rotation\" must be degrees or [x, y, z]";
            return false;
        }
    } else if (key == "scale") {
        if (!ReadVec3(val, out.scale, 1)) {
            why = "\"scale\" must be a number, [x, y] or [x, y, z]";
            return false;
        }
        // ReadVec3 made 2 into {2, 2, 1}; a single number scales all three axes, so z follows
        // here. [2, 3] keeps z at 1.
        if (val.IsNumber()) {
            out.scale.z = out.scale.x;
        }
    } else {
        handled = false;
    }
    return true;
}

// For error messages: the children's names joined as "Icon, Label".
std::string ChildNames(const ObjectDesc& o) {
    std::string names;
    for (const ObjectDesc& c : o.children) {
        names += (names.empty() ? "" : ", ") + c.name;
    }
    return names.empty() ? "nothing" : names;
}

} // namespace

SceneLibrary::SceneLibrary(Registry* reg, std::string d) : registry(reg), dir(std::move(d)) {}

// `why` is the rest of a sentence, "not found: ..." or "is not read: ...", to which the caller
// adds what the file was for.
bool SceneLibrary::ReadDataFile(const std::string& file, std::string& text, std::string& why,
                                const std::string& fix) {
    if (ReadFile(file, text)) {
        return true;
    }
    why = Unreadable(file, fix);
    return false;
}

// The name becomes part of a file path, so slashes and dots are refused: a name such as "../x"
// cannot lead out of the scene directory. Empty names and names above 128 characters fail too.
bool SceneLibrary::IsValidName(std::string_view name) {
    if (name.empty() || name.size() > 128) {
        return false;
    }
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool SceneLibrary::ParseDocument(std::string_view text, const std::string& file,
                                 std::shared_ptr<JsonDocument>& doc, std::string& error) {
    // Files are already limited when read, but text can also come straight from a caller of
    // ParseScene or AddTemplate.
    if (text.size() > MaxFileBytes) {
        error = "scene file '" + file + "' is " + std::to_string(text.size()) +
                " bytes, more than the " + std::to_string(MaxFileBytes >> 20) +
                " MiB any scene needs; make it smaller";
        return false;
    }
    doc = std::make_shared<JsonDocument>();
    std::string copy(text);
    // This form of Parse copies the strings into the document's own memory, so `copy` may go away
    // at the end of the function while the document lives on.
    doc->Parse<JsonParseFlags>(copy.c_str(), copy.size());
    if (doc->HasParseError()) {
        int line, column;
        LineColumn(text, doc->GetErrorOffset(), line, column);
        error = "scene file '" + file + "': line " + std::to_string(line) + ", column " +
                std::to_string(column) + ": " + rapidjson::GetParseError_En(doc->GetParseError()) +
                "; fix the JSON there";
        return false;
    }
    return true;
}

// Fills `out` from one JSON object and calls itself for the children. `objects` is one running
// count for the whole file, passed by reference through the recursion. On false `error` is set and
// `out` may be half filled, so callers drop it.
bool SceneLibrary::ParseObject(const JsonValue& v, const std::string& file,
                               const std::string& parentPath, ObjectDesc& out, std::string& error,
                               int depth, size_t& objects) {
    auto fail = [&](const std::string& path, const std::string& what) {
        error = "scene file '" + file + "': object '" + path + "': " + what;
        return false;
    };
    if (depth > MaxDepth) {
        return fail(parentPath, "objects nest deeper than " + std::to_string(MaxDepth));
    }
    if (!v.IsObject()) {
        return fail(parentPath + "/?", "expected an object {\"name\": ...}");
    }
    // A template object starts as a copy of the template, takes the values of the variant it
    // names, then this object's own values, then the ones it sets below itself by path.
    const JsonValue* variant = nullptr;
    std::string variantName;
    if (v.HasMember("template")) {
        if (!v["template"].IsString()) {
            return fail(parentPath, "\"template\" must be a template name");
        }
        std::string terr;
        // May read and parse the template's file first, which comes back into this function for
        // the template's own objects. The result belongs to the library.
        const SceneDesc* file_ = TemplateFile(v["template"].GetString(), terr);
        if (!file_) {
            return fail(parentPath, terr);
        }
        // A stored template has exactly one root, as AddTemplate adds it before storing the file.
        const ObjectDesc* t = &file_->roots.front();
        // Counted before the copy, so that the copy itself stays within the bound.
        objects += t->objectCount;
        // A template of 40 objects used three times adds 120, although the file names just three
        // objects.
        if (objects > MaxObjectsPerFile) {
            const std::string here = parentPath.empty() ? t->name : parentPath + "/" + t->name;
            return fail(here, "template '" + std::string(v["template"].GetString()) + "' " +
                                  TooManyObjects());
        }
        // Components and children are copied, but their JSON pointers still lead into the
        // template's document, which the library holds. `templateRoot` comes along too, so paths
        // inside the instance resolve from the instance.
        out = *t;
        if (v.HasMember("variant")) {
            const JsonValue& name = v["variant"];
            const JsonValue* variants = file_->variants;
            if (!name.IsString()) {
                return fail(parentPath.empty() ? t->name : parentPath + "/" + t->name,
                            "\"variant\" must be a variant name");
            }
            if (!variants || !variants->HasMember(name.GetString())) {
                std::string known;
                if (variants) {
                    for (auto& m : variants->GetObject()) {
                        known += (known.empty() ? "" : ", ") + std::string(m.name.GetString());
                    }
                }
                return fail(parentPath.empty() ? t->name : parentPath + "/" + t->name,
                            "template '" + std::string(v["template"].GetString()) +
                                "' has no variant '" + name.GetString() + "' (" +
                                (known.empty() ? "it has none" : "it has: " + known) + ")");
            }
            // Only remembered here. It is applied further down, once the object has its final name
            // and the error messages can give its path.
            variant = &(*variants)[name.GetString()];
            variantName = name.GetString();
        }
    } else {
        if (v.HasMember("variant")) {
            return fail(parentPath, "\"variant\" chooses a variant of a template; add "
                                    "\"template\" or remove it");
        }
        // Counts this object alone; its children count themselves when they are parsed.
        if (++objects > MaxObjectsPerFile) {
            return fail(parentPath, TooManyObjects());
        }
        out = ObjectDesc{};
    }
    // Replaces the template's file name, so messages about the instance point to the file that
    // uses it. Children that came with the template keep theirs.
    out.file = file;
    if (v.HasMember("name")) {
        // Paths are split at '/', so a name holding one could never be reached. Without a "name"
        // the object keeps the template's, or "Object" if it has none.
        if (!v["name"].IsString() || v["name"].GetStringLength() == 0 ||
            std::string_view(v["name"].GetString()).find('/') != std::string_view::npos) {
            return fail(parentPath, "\"name\" must be a non-empty string without '/'");
        }
        out.name = v["name"].GetString();
    }
    std::string path = parentPath.empty() ? out.name : parentPath + "/" + out.name;
    std::string repeated;
    // Must run before the loop over the keys, which would otherwise apply both copies of a
    // repeated key.
    if (RepeatsAKey(v, repeated)) {
        return fail(path, "\"" + repeated + "\" is given twice; keep one");
    }
    // Applied before the object's own keys, so that those win over the variant.
    if (variant && !ApplySet(*variant, path, "variant '" + variantName + "'", out, error)) {
        error = "scene file '" + file + "': " + error;
        return false;
    }

    for (auto& m : v.GetObject()) {
        std::string_view key(m.name.GetString(), m.name.GetStringLength());
        const JsonValue& val = m.value;
        // These are handled outside the loop. "set" in particular waits until the end, as it may
        // name children and components that later keys add.
        if (key == "name" || key == "template" || key == "variant" || key == "set" ||
            key == "before") {
            continue; // "before" is read by the object's parent, placing it
        }
        bool placement = false;
        std::string why;
        if (!ReadPlacement(key, val, out, placement, why)) {
            return fail(path, why);
        }
        if (placement) {
            continue;
        }
        if (key == "components") {
            if (!val.IsArray()) {
                return fail(path, "\"components\" must be an array");
            }
            for (auto& c : val.GetArray()) {
                if (!c.IsObject() || !c.HasMember("type") || !c["type"].IsString()) {
                    return fail(path, "each component needs a \"type\"");
                }
                std::string typeName = c["type"].GetString();
                const ComponentType* ct = registry ? registry->FindType(typeName) : nullptr;
                if (!ct) {
                    return fail(path, "unknown component '" + typeName +
                                          "'; fix the type name or register the component");
                }
                // Registry::Register leaves `create` empty for a type that is abstract or has no
                // default constructor. The builder calls it without a test, so such types must
                // stop here.
                if (!ct->create) {
                    return fail(path, "component '" + typeName +
                                          "' is abstract; use one of its concrete types");
                }
                if (RepeatsAKey(c, repeated)) {
                    return fail(path, "component '" + typeName + "' sets \"" + repeated +
                                          "\" twice; keep one");
                }
                // Added to the components a template brought, not put in place of them. To change
                // a template's component, an object uses "set" or a variant.
                ComponentDesc cd{ct, &c, {}};
                for (auto& f : c.GetObject()) {
                    std::string_view fname(f.name.GetString(), f.name.GetStringLength());
                    if (fname == "type") {
                        continue;
                    }
                    std::string why;
                    // Checked while parsing, because SceneBuilder::Make uses the binding it finds
                    // for this name without testing it for null.
                    if (!CheckField(*ct, fname, f.value, why)) {
                        return fail(path, why);
                    }
                    cd.fields.push_back({fname, &f.value});
                }
                out.components.push_back(std::move(cd));
            }
        } else if (key == "children") {
            if (!val.IsArray()) {
                return fail(path, "\"children\" must be an array");
            }
            // The template's children, and the ones placed among them so far.
            size_t fromTemplate = v.HasMember("template") ? out.children.size() : 0;
            for (auto& ch : val.GetArray()) {
                ObjectDesc child;
                // The child is built on its own and inserted afterwards, so `out.children` does
                // not change during the recursion.
                if (!ParseObject(ch, file, path, child, error, depth + 1, objects)) {
                    return false;
                }
                // An instance's child goes after the template's children, or before the one
                // it names: {"name": "Pad", "before": "Glyph"} draws under the Glyph.
                auto at = out.children.end();
                if (ch.IsObject() && ch.HasMember("before")) {
                    const JsonValue& before = ch["before"];
                    const std::string here = path + "/" + child.name;
                    if (!before.IsString()) {
                        return fail(here, "\"before\" must name one of the template's children");
                    }
                    if (fromTemplate == 0) {
                        return fail(here, "\"before\" places a child among the children of a "
                                          "template; this object has none from a template, so "
                                          "order its \"children\" instead");
                    }
                    const std::string_view name(before.GetString(), before.GetStringLength());
                    // The search covers the template's children and those already placed among
                    // them, but not the ones appended at the end.
                    at = std::find_if(out.children.begin(),
                                      out.children.begin() +
                                          static_cast<std::ptrdiff_t>(fromTemplate),
                                      [&](const ObjectDesc& c) { return c.name == name; });
                    if (at == out.children.begin() + static_cast<std::ptrdiff_t>(fromTemplate)) {
                        // A scratch description that just carries the searched children to
                        // ChildNames for the message.
                        ObjectDesc names;
                        names.children.assign(out.children.begin(), at);
                        return fail(here, "\"before\": the template has no child '" +
                                              std::string(name) +
                                              "' (it has: " + ChildNames(names) + ")");
                    }
                    // The range grows with the insertion, or its last child would drop out. With
                    // [Back, Glyph] the count is 2; placing Pad before Glyph gives [Back, Pad,
                    // Glyph], and 3 still covers Glyph for the next child that names it.
                    ++fromTemplate;
                }
                out.children.insert(at, std::move(child));
            }
        } else {
            return fail(path, "unknown key \"" + std::string(key) +
                                  "\" (use name, active, rect, rotation, scale, template, "
                                  "variant, set, components, children, before)");
        }
    }
    // Comes last, so it overrides the template, the variant and the object's own keys, and can
    // reach children added by this object.
    if (v.HasMember("set") && !ApplySet(v["set"], path, "set", out, error)) {
        error = "scene file '" + file + "': " + error;
        return false;
    }
    // Counted again, as the number copied from the template does not include children added here.
    // An object with children of 3 and 1 objects counts 5.
    out.objectCount = 1;
    for (const ObjectDesc& child : out.children) {
        out.objectCount += child.objectCount;
    }
    return true;
}

bool SceneLibrary::CheckField(const ComponentType& ct, std::string_view name,
                              const JsonValue& value, std::string& why) const {
    // `ct` came out of the registry, so the registry is not null here.
    const FieldBinding* fb = registry->FindField(ct.info, std::string(name));
    if (!fb) {
        std::string known;
        // Walks from the type up through its bases, so that the message also lists inherited
        // fields.
        for (const TypeInfo* t = ct.info; t; t = t->base) {
            if (const ComponentType* bt = registry->Get(t)) {
                for (auto& [n, b] : bt->fields) {
                    known += (known.empty() ? "" : ", ") + n;
                }
            }
        }
        why = "component '" + ct.name + "' has no field '" + std::string(name) + "'" +
              (known.empty() ? "" : " (it has: " + known + ")");
        return false;
    }
    std::string ferr;
    if (!fb->Check(value, ferr)) {
        why = "component '" + ct.name + "' field '" + std::string(name) + "': " + ferr;
        return false;
    }
    return true;
}

// {"<path below>": {"active": ..., "rect": ..., "<Component>": {"<field>": value}}}: the
// path is relative to `out` ("." for `out` itself) and names one object; a component type
// names the one component of that type there. Values replace the ones the object had.
bool SceneLibrary::ApplySet(const JsonValue& set, const std::string& path, const std::string& what,
                            ObjectDesc& out, std::string& error) {
    // The message does not name the file, as this function does not know it; the callers put
    // "scene file" or "template file" in front.
    auto fail = [&](const std::string& at, const std::string& why) {
        error = "object '" + path + "': " + what + (at.empty() ? "" : " '" + at + "'") + ": " + why;
        return false;
    };
    if (!set.IsObject()) {
        return fail("", "must be {\"path/below\": {\"Component\": {\"field\": value}}}");
    }
    std::string repeated;
    if (RepeatsAKey(set, repeated)) {
        return fail(repeated, "is given twice; keep one");
    }
    // Entries take effect one by one, so a failure leaves the earlier ones applied. Callers give
    // up the whole description then.
    for (auto& entry : set.GetObject()) {
        std::string rel(entry.name.GetString(), entry.name.GetStringLength());
        ObjectDesc* target = &out;
        std::string reached = path;
        if (rel != ".") {
            // "Panel/Icon" takes "Panel" with the slash at 5, goes on at 6 and finds "Icon" with
            // no slash left, which ends the walk.
            size_t at = 0;
            while (true) {
                size_t slash = rel.find('/', at);
                std::string part =
                    rel.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
                // Catches an empty key, a leading or trailing slash and a double one: "A/" goes on
                // at 2 and gets an empty part.
                if (part.empty()) {
                    return fail(rel, "is not a path below the object (names joined by '/', "
                                     "or \".\" for the object itself)");
                }
                // The loop goes on after a match to notice a second child of the same name, which
                // would make the path ambiguous.
                ObjectDesc* next = nullptr;
                for (ObjectDesc& c : target->children) {
                    if (c.name == part) {
                        if (next) {
                            return fail(rel, "'" + reached + "' has two objects named '" + part +
                                                 "'; rename one");
                        }
                        next = &c;
                    }
                }
                if (!next) {
                    return fail(rel, "no object '" + part + "' below '" + reached +
                                         "' (it has: " + ChildNames(*target) + ")");
                }
                // Points into a vector of children. That holds because this function changes
                // values and fields but adds no objects.
                target = next;
                reached += "/" + part;
                if (slash == std::string::npos) {
                    break;
                }
                at = slash + 1;
            }
        }
        const JsonValue& values = entry.value;
        if (!values.IsObject()) {
            return fail(rel, "must be an object of keys and components to set");
        }
        if (RepeatsAKey(values, repeated)) {
            return fail(rel, "\"" + repeated + "\" is given twice; keep one");
        }
        for (auto& m : values.GetObject()) {
            std::string_view key(m.name.GetString(), m.name.GetStringLength());
            bool placement = false;
            std::string why;
            // Same reader as for an object's own keys, so "active", "rect", "rotation" and "scale"
            // mean the same in both places. A partial "rect" changes just the keys it gives.
            if (!ReadPlacement(key, m.value, *target, placement, why)) {
                return fail(rel, why);
            }
            if (placement) {
                continue;
            }
            // A key that does not place the object has to be a component type.
            const ComponentType* ct = registry ? registry->FindType(std::string(key)) : nullptr;
            if (!ct) {
                return fail(rel, "unknown key \"" + std::string(key) +
                                     "\" (use active, rect, rotation, scale or the type of a "
                                     "component the object has)");
            }
            ComponentDesc* comp = nullptr;
            std::string has;
            for (ComponentDesc& c : target->components) {
                has += (has.empty() ? "" : ", ") + c.type->name;
                // Types must be equal: naming a base type does not select a component of a derived
                // one. `has` collects the names for the message below.
                if (c.type == ct) {
                    if (comp) {
                        return fail(rel, "'" + reached + "' has two '" + ct->name +
                                             "' components; set fields on one that stands "
                                             "alone");
                    }
                    comp = &c;
                }
            }
            if (!comp) {
                return fail(rel, "'" + reached + "' has no '" + ct->name +
                                     "' component (it has: " + (has.empty() ? "none" : has) + ")");
            }
            if (!m.value.IsObject()) {
                return fail(rel, "'" + ct->name + "' must be an object of fields");
            }
            if (RepeatsAKey(m.value, repeated)) {
                return fail(rel, "'" + ct->name + "' sets \"" + repeated + "\" twice; keep one");
            }
            for (auto& f : m.value.GetObject()) {
                std::string_view fname(f.name.GetString(), f.name.GetStringLength());
                // Fields were checked against the existing type, so the type itself has to stay.
                if (fname == "type") {
                    return fail(rel, "a component's \"type\" cannot be set; add the component "
                                     "instead");
                }
                if (!CheckField(*ct, fname, f.value, why)) {
                    return fail(rel, why);
                }
                // A replaced value keeps its place in the order and a new field goes to the end:
                // [text, size] with "size" and "bold" set becomes [text, size, bold]. Each field
                // therefore appears once and the builder applies it once. The new pointer leads
                // into the document that holds the override.
                bool replaced = false;
                for (ComponentDesc::Field& have : comp->fields) {
                    if (have.name == fname) {
                        have.value = &f.value;
                        replaced = true;
                        break;
                    }
                }
                if (!replaced) {
                    comp->fields.push_back({fname, &f.value});
                }
            }
        }
    }
    return true;
}

std::shared_ptr<const SceneDesc>
SceneLibrary::ParseScene(std::string_view text, const std::string& file, std::string& error) {
    auto desc = std::make_shared<SceneDesc>();
    desc->file = file;
    std::shared_ptr<JsonDocument> doc;
    if (!ParseDocument(text, file, doc, error)) {
        return nullptr;
    }
    // The description takes a share in the document before any pointer into it is stored, so both
    // live equally long. Values that came from templates are kept by the library instead.
    desc->documents.push_back(doc);
    if (!doc->IsObject() || !doc->HasMember("scene") || !(*doc)["scene"].IsString()) {
        error = "scene file '" + file + "': needs {\"scene\": \"Name\", \"root\": [...]}";
        return nullptr;
    }
    desc->name = (*doc)["scene"].GetString();
    if (!doc->HasMember("root") || !(*doc)["root"].IsArray()) {
        error = "scene file '" + file + "': needs a \"root\" array of objects";
        return nullptr;
    }
    // Shared by all roots, so the limit holds for the whole file and not for each root.
    size_t objects = 0;
    for (auto& o : (*doc)["root"].GetArray()) {
        // ParseObject skips "before" and leaves it to the parent. A root has no parent to read it,
        // so it is refused here.
        if (o.IsObject() && o.HasMember("before")) {
            error = "scene file '" + file +
                    "': a root object cannot be placed \"before\" another; "
                    "order the \"root\" array instead";
            return nullptr;
        }
        ObjectDesc d;
        if (!ParseObject(o, file, "", d, error, 0, objects)) {
            return nullptr;
        }
        desc->roots.push_back(std::move(d));
    }
    return desc;
}

std::shared_ptr<const SceneDesc> SceneLibrary::LoadScene(const std::string& name,
                                                         std::string& error) {
    if (!IsValidName(name)) {
        error = "scene name '" + name + "' is not a plain name (letters, digits, _ and -)";
        return nullptr;
    }
    std::string file = dir + "/" + name + ".json";
    std::string text;
    if (!ReadFile(file, text)) {
        error = "scene '" + name + "' " + Unreadable(file, "; add it or fix the scene name");
        return nullptr;
    }
    auto desc = ParseScene(text, file, error);
    // Catches a scene file that was copied or renamed without changing the name inside it.
    if (desc && desc->name != name) {
        error = "scene file '" + file + "' says it is scene '" + desc->name +
                "'; make \"scene\" match the file name";
        return nullptr;
    }
    return desc;
}

bool SceneLibrary::AddTemplate(const std::string& name, std::string_view text, std::string& error) {
    // Parsing a template can come back here for a nested one on the same thread, so the mutex has
    // to be recursive.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // A label for messages and for the description; nothing is opened under this path.
    std::string file = "templates/" + name + ".json";
    // A template that uses itself, directly or through others, would be read for ever.
    if (!reading.insert(name).second) {
        error = "template '" + name +
                "' contains itself, directly or through other "
                "templates; a template cannot be built inside itself";
        return false;
    }
    // Takes the name out of `reading` on each way out, failures included; a name left behind would
    // make the next attempt look like a template inside itself. It is declared after the lock and
    // so destroyed before it, which means the set is still guarded. When A uses B and B uses A,
    // `reading` holds both and the second A is refused.
    struct Done {
        std::set<std::string, std::less<>>& reading;
        const std::string& name;
        ~Done() { reading.erase(name); }
    } done{reading, name};
    // Stored in `templates` only at the very end, so a template that fails leaves no entry and can
    // be tried again.
    auto holder = std::make_unique<SceneDesc>();
    holder->name = name;
    holder->file = file;
    std::shared_ptr<JsonDocument> doc;
    if (!ParseDocument(text, file, doc, error)) {
        return false;
    }
    holder->documents.push_back(doc);
    // A template has one root object, where a scene has an array of them.
    if (!doc->IsObject() || !doc->HasMember("root") || !(*doc)["root"].IsObject()) {
        error =
            "template file '" + file + "': needs {\"template\": \"" + name + "\", \"root\": {...}}";
        return false;
    }
    if ((*doc)["root"].HasMember("before")) {
        error = "template file '" + file +
                "': its root cannot be placed \"before\" anything; "
                "say \"before\" where the template is used";
        return false;
    }
    ObjectDesc root;
    // Starts at zero for this file. Whoever uses the template adds the finished `objectCount` to
    // its own count.
    size_t objects = 0;
    if (!ParseObject((*doc)["root"], file, "", root, error, 0, objects)) {
        return false;
    }
    // Set before the variants are tried and before anyone copies the root, so each instance
    // carries it.
    root.templateRoot = true;
    // Named sets of values an instance can choose with "variant"; each is checked here, on a
    // copy, so a broken variant is reported by its template even before anyone uses it.
    if (doc->HasMember("variants")) {
        const JsonValue& variants = (*doc)["variants"];
        std::string repeated;
        if (!variants.IsObject()) {
            error = "template file '" + file + "': \"variants\" must be {\"Name\": {...}}";
            return false;
        }
        if (RepeatsAKey(variants, repeated)) {
            error =
                "template file '" + file + "': variant '" + repeated + "' is given twice; keep one";
            return false;
        }
        for (auto& m : variants.GetObject()) {
            // Each variant starts from a fresh copy of the plain root, so none sees the changes of
            // another. The copies are thrown away; ParseObject applies the chosen variant to the
            // instance.
            ObjectDesc copy = root;
            std::string verr;
            if (!ApplySet(m.value, root.name, "variant '" + std::string(m.name.GetString()) + "'",
                          copy, verr)) {
                error = "template file '" + file + "': " + verr;
                return false;
            }
        }
        // Points into the document that `documents` keeps alive.
        holder->variants = &variants;
    }
    holder->roots.push_back(std::move(root));
    // The description is held by pointer, so its address stays the same when other templates are
    // added, and objects and references may keep pointers into it.
    templates[name] = std::move(holder);
    return true;
}

const ObjectDesc* SceneLibrary::Template(const std::string& name, std::string& error) {
    const SceneDesc* file = TemplateFile(name, error);
    return file ? &file->roots.front() : nullptr;
}

const SceneDesc* SceneLibrary::TemplateFile(const std::string& name, std::string& error) {
    // Held through reading and parsing, so another thread asking for the same template waits and
    // then finds it ready.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Looked up before the name is checked, so a template handed to AddTemplate as text is found
    // without a file.
    auto it = templates.find(name);
    if (it != templates.end()) {
        return it->second.get();
    }
    if (!IsValidName(name)) {
        error = "template name '" + name + "' is not a plain name";
        return nullptr;
    }
    std::string file = dir + "/templates/" + name + ".json";
    std::string text;
    if (!ReadFile(file, text)) {
        error = "template '" + name + "' " + Unreadable(file, "");
        return nullptr;
    }
    // Parsing is left to AddTemplate, which also stores the result and guards against a template
    // inside itself.
    if (!AddTemplate(name, text, error)) {
        return nullptr;
    }
    return templates[name].get();
}

// Makes sure a template can be had later. True at once if it is already read, and with
// `readWantedAtOnce` it is read now, so errors in its contents show up here too. Otherwise it
// joins the wanted list for ReadNextWanted.
bool SceneLibrary::Want(const std::string& name, std::string& error) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (templates.count(name) != 0) {
        return true;
    }
    if (readWantedAtOnce) {
        return TemplateFile(name, error) != nullptr;
    }
    if (!IsValidName(name)) {
        error = "template name '" + name + "' is not a plain name";
        return false;
    }
    // Only that the file is there; what it holds is checked when it is read.
    std::string file = dir + "/templates/" + name + ".json";
    // Read and thrown away: the attempt shows that the file is there, readable and not too large.
    std::string text;
    if (!ReadFile(file, text)) {
        error = "template '" + name + "' " + Unreadable(file, "");
        return false;
    }
    // A template wanted by many references stands in the list once.
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end()) {
        wanted.push_back(name);
    }
    return true;
}

// Reads at most one template per call, so the work can be spread out. True means one was tried,
// not that it succeeded: `error` is empty after a success and holds the reason after a failure.
// False means nothing was left to read.
bool SceneLibrary::ReadNextWanted(std::string& name, std::string& error) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    while (!wanted.empty()) {
        name = wanted.front();
        // Taken off before reading, so a template that fails is not tried again from this list.
        // Names read in the meantime by other means are passed over.
        wanted.erase(wanted.begin());
        if (templates.count(name) == 0) {
            error.clear();
            TemplateFile(name, error);
            return true;
        }
    }
    return false;
}

// False for a template that is only wanted, and for one whose file failed.
bool SceneLibrary::IsRead(std::string_view name) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return templates.find(name) != templates.end();
}

// Building --------------------------------------------------------------------------------

class SceneBuilder {
  public:
    // Builds an object and all below it, with fields set but object references still deferred.
    // Nothing is live or activated yet, so a failed build can simply be destroyed. `asRoot` makes
    // paths resolve from this object even if it is not a template's root.
    static std::unique_ptr<Object> Make(Engine& engine, const ObjectDesc& d, Object* parent,
                                        Scene* scene, bool parentActive, BuildContext& ctx,
                                        bool asRoot = false) {
        std::unique_ptr<Object> o(new Object(engine, d.name));
        o->parent = parent;
        o->scene = scene;
        // A pointer, not a copy: the object refers back to the description it was built from.
        o->source = &d;
        o->activeSelf = d.active;
        // An object that is active itself but sits below an inactive one counts as inactive in the
        // hierarchy.
        o->activeInHierarchy = parentActive && d.active;
        o->rect = d.rect;
        o->localPosition = d.position;
        o->localRotation = d.rotation;
        o->localScale = d.scale;
        Object* savedRoot = ctx.root;
        // A template inside a template becomes the root for its own subtree. The old root is put
        // back at the end, so that siblings built afterwards resolve from the outer one again.
        if (d.templateRoot || asRoot) {
            ctx.root = o.get();
        }
        for (auto& cd : d.components) {
            std::unique_ptr<Component> c = cd.type->create();
            Component* raw = o->AddComponent(std::move(c));
            // Set before the fields, as their converters and the steps they defer take the object
            // and the field name from the context.
            ctx.current = o.get();
            for (const ComponentDesc::Field& f : cd.fields) {
                std::string fname(f.name);
                // Used without a null test. It relies on CheckField having found the same name
                // while parsing, so the engine must use the registry the file was checked against.
                const FieldBinding* fb = engine.GetRegistry()->FindField(cd.type->info, fname);
                ctx.fieldName = fname;
                fb->Apply(raw, *f.value, ctx);
            }
        }
        for (auto& cd : d.children) {
            o->children.push_back(Make(engine, cd, o.get(), scene, o->activeInHierarchy, ctx));
        }
        ctx.root = savedRoot;
        return o;
    }

    // Marks the whole tree in one pass, before the first Activate, so code run during activation
    // does not meet objects of the same tree that are not live yet.
    static void MakeLive(Object* o) {
        o->live = true;
        for (auto& c : o->children) {
            MakeLive(c.get());
        }
    }

    // Awake/OnEnable in scene order, like a scene that has just been opened.
    static void Activate(Engine& engine, Object* o) {
        // Tested again for each object, as activating an earlier one may have switched this one
        // off or destroyed it. The children of a skipped object are skipped as well.
        if (!o->activeInHierarchy || o->destroyed) {
            return;
        }
        engine.ObjectActivated(o);
        // Goes by index and asks for the size each time, because activating a child may add more
        // children and move the vector's contents.
        for (size_t i = 0; i < o->children.size(); ++i) {
            Activate(engine, o->children[i].get());
        }
    }

    static std::vector<std::unique_ptr<Object>>& Roots(Scene& s) { return s.roots; }
    static std::vector<std::unique_ptr<Object>>& Children(Object* o) { return o->children; }
};

// Builds all roots apart from the scene, so a failure leaves `out` and the scene's list of roots
// as they were. Nothing is activated until Commit.
bool SceneLibrary::Prepare(Engine& engine, const SceneDesc& desc, Scene& scene, Prepared& out,
                           std::string& error) {
    BuildContext ctx(*this, desc.file);
    ctx.searchLoadedScenes = false; // the old scene is on its way out
    std::vector<std::unique_ptr<Object>> roots;
    for (auto& d : desc.roots) {
        roots.push_back(SceneBuilder::Make(engine, d, nullptr, &scene, true, ctx));
        ctx.sceneRoots.push_back(roots.back().get());
    }
    // Runs after the last root is built, so an object in the first root can refer to one in the
    // last.
    ctx.RunDeferred();
    if (!ctx.errors.empty()) {
        // All failed references are collected, but the first alone is reported. The half-made
        // roots are destroyed with the local vector.
        error = ctx.errors.front();
        return false;
    }
    out.roots = std::move(roots);
    return true;
}

void SceneLibrary::Commit(Engine& engine, Scene& scene, Prepared& prepared) {
    auto& target = SceneBuilder::Roots(scene);
    // Marks where the new roots begin: with 2 roots already there and 3 prepared, indices 2 to 4
    // are activated and the old ones are left alone.
    size_t first = target.size();
    for (auto& r : prepared.roots) {
        SceneBuilder::MakeLive(r.get());
        target.push_back(std::move(r));
    }
    prepared.roots.clear();
    // Comes after all roots are in place and before any is activated, so that code run by
    // activation works on the finished tree.
    engine.TreeChanged();
    for (size_t i = first; i < target.size(); ++i) {
        SceneBuilder::Activate(engine, target[i].get());
    }
}

Object* SceneLibrary::Instantiate(Engine& engine, const ObjectDesc& desc, Object* parent,
                                  std::string& error) {
    // A copy goes into its parent's scene, or into the active scene when it has no parent.
    Scene* scene = parent ? parent->GetScene() : engine.ActiveScene();
    if (!scene) {
        error = "no scene to place a copy of '" + desc.name + "' in";
        return nullptr;
    }
    // Refused before anything is built, going by the count made while parsing. Reaching the limit
    // exactly is allowed.
    if (engine.ObjectCount() + desc.objectCount > MaxLiveObjects) {
        error = "refusing to build a copy of '" + desc.name + "' from '" + desc.file +
                "': " + std::to_string(desc.objectCount) +
                " more objects would take the scenes past " + std::to_string(MaxLiveObjects) +
                " (they hold " + std::to_string(engine.ObjectCount()) + ")";
        return nullptr;
    }
    BuildContext ctx(*this, desc.file);
    // A path not found inside the copy is tried on the roots of this scene next, and then on the
    // loaded scenes, as `searchLoadedScenes` stays true here.
    for (auto& r : scene->Roots()) {
        ctx.sceneRoots.push_back(r.get());
    }
    bool parentActive = parent ? parent->ActiveInHierarchy() : true;
    // Paths inside a copy resolve from the copy itself first.
    auto o = SceneBuilder::Make(engine, desc, parent, scene, parentActive, ctx, true);
    // The copy already knows its parent, but the parent does not own it yet. If a reference fails,
    // the copy is destroyed and the scene has not changed.
    ctx.RunDeferred();
    if (!ctx.errors.empty()) {
        error = ctx.errors.front();
        return nullptr;
    }
    // Taken before the move below empties `o`. The parent or the scene owns the object from then
    // on, and the caller gets a plain pointer.
    Object* raw = o.get();
    SceneBuilder::MakeLive(raw);
    if (parent) {
        SceneBuilder::Children(parent).push_back(std::move(o));
    } else {
        SceneBuilder::Roots(*scene).push_back(std::move(o));
    }
    // Same order as in Commit: live, attached, tree changed, and only then activated.
    engine.TreeChanged();
    SceneBuilder::Activate(engine, raw);
    return raw;
}

} // namespace engine
