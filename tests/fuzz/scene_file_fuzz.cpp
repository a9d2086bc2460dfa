// The scene file loader on arbitrary text, with the registry the game ships: the engine's
// components and the game's. The text is read as a scene file and as a template file; either
// it is refused with a message, or its objects build (every field set, every path resolved)
// or fail to with a message. Nothing it says may crash the loader or the builder. A scene that
// builds is then run for a few frames in an engine of its own, hooks and all.
// Lines "%%" split the input: the pieces after the first become templates F1, F2, ... (each
// may use the ones before it), so that templates nested inside each other get tried; whatever
// they nest to, no build makes more objects than one file may ask for, and no label holds more
// than a label may.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/platform/host.hpp"
#include "engine/scene/registry.hpp"
#include "engine/scene/scene_library.hpp"
#include "engine/scene/scene_loader.hpp"
#include "engine/settings/settings_store.hpp"
#include "engine/ui/text.hpp"
#include "game/game_entry.hpp"
#include "tests/fuzz/fuzz_support.hpp"

#ifndef FLINCH_SCENES_DIR
#error "FLINCH_SCENES_DIR must name the scenes folder"
#endif

namespace {

engine::EngineOptions Options(engine::Registry& registry, engine::SettingsStore& settings) {
    engine::EngineOptions options;
    options.registry = &registry;
    options.settings = &settings;
    options.scenes = engine::SceneFiles(&registry, FLINCH_SCENES_DIR, false);
    return options;
}

// The game's host; each input that builds runs once more on an engine of its own (Run).
struct World {
    engine::Host host{game::HeadlessHost(1, FLINCH_SCENES_DIR)};
    engine::Registry& registry = host.GetRegistry();
    engine::Engine* engine = &host.GetEngine();
};

World* world = nullptr;

using fuzz::Fail;

// Every label below `o` within its bound.
void CheckTexts(const engine::Object& o) {
    std::vector<engine::Text*> texts;
    o.GetComponentsInChildren(texts, true);
    for (const engine::Text* t : texts) {
        fuzz::Check(t->GetText().size() <= engine::Text::MaxBytes,
                    "a label holds more than it may");
    }
}

// Builds the roots of `desc` without placing them anywhere; they go again at once. True when
// they built.
bool BuildAndDrop(engine::SceneLibrary& library, const engine::SceneDesc& desc) {
    engine::Scene scratch(desc.name);
    engine::SceneLibrary::Prepared prepared;
    std::string error;
    const size_t before = world->engine->ObjectCount();
    if (library.Prepare(*world->engine, desc, scratch, prepared, error)) {
        fuzz::Note("'" + desc.file + "' builds");
        fuzz::Check(world->engine->ObjectCount() - before <=
                        engine::SceneLibrary::MaxObjectsPerFile,
                    "a file built more objects than one file may ask for");
        for (const auto& root : prepared.roots) {
            CheckTexts(*root);
        }
        return true;
    }
    fuzz::Note("'" + desc.file + "' does not build: " + error);
    if (error.empty()) {
        Fail("a build failed without a message");
    }
    return false;
}

// The scene as the active one of a new engine, for a few frames.
void Run(std::shared_ptr<const engine::SceneDesc> desc) {
    engine::MemorySettingsStore settings;
    {
        engine::Engine e(Options(world->registry, settings));
        e.SetScene(std::move(desc));
        for (float dt : {0.0f, 1.0f / 60, 0.5f, 1.0f / 60}) {
            e.RunFrame(dt);
        }
    }
    game::ResetStatics();
}

// The pieces after the first as templates F1, F2, ...; the first piece is returned.
std::string_view AddTemplates(engine::SceneLibrary& library, std::string_view text) {
    constexpr std::string_view split = "\n%%\n";
    size_t end = text.find(split);
    const std::string_view first = text.substr(0, end);
    for (int n = 1; end != std::string_view::npos; ++n) {
        const size_t start = end + split.size();
        end = text.find(split, start);
        std::string error;
        const std::string name = "F" + std::to_string(n);
        if (!library.AddTemplate(name, text.substr(start, end == text.npos ? end : end - start),
                                 error)) {
            fuzz::Note("refused as template " + name + ": " + error);
            fuzz::Check(!error.empty(), "a template file was refused without a message");
        } else {
            const engine::ObjectDesc* t = library.Template(name, error);
            fuzz::Check(t != nullptr && t->objectCount <= engine::SceneLibrary::MaxObjectsPerFile,
                        "a template asks for more objects than one file may");
        }
    }
    return first;
}

void AsScene(std::string_view input) {
    // A library of its own, so that no template read for one input outlives it.
    engine::SceneLibrary library(&world->registry, FLINCH_SCENES_DIR);
    const std::string_view text = AddTemplates(library, input);
    std::string error;
    auto desc = library.ParseScene(text, "fuzz.json", error);
    if (!desc) {
        fuzz::Note("refused as a scene: " + error);
        if (error.empty()) {
            Fail("a scene file was refused without a message");
        }
        return;
    }
    if (BuildAndDrop(library, *desc)) {
        Run(desc);
    }
}

void AsTemplate(std::string_view input) {
    engine::SceneLibrary library(&world->registry, FLINCH_SCENES_DIR);
    const std::string_view text = AddTemplates(library, input);
    std::string error;
    if (!library.AddTemplate("Fuzz", text, error)) {
        fuzz::Note("refused as a template: " + error);
        if (error.empty()) {
            Fail("a template file was refused without a message");
        }
        return;
    }
    const engine::ObjectDesc* root = library.Template("Fuzz", error);
    if (!root) {
        Fail("a template that was added cannot be found");
    }
    engine::SceneDesc desc;
    desc.name = "FuzzTemplate";
    desc.file = root->file;
    desc.roots.push_back(*root);
    BuildAndDrop(library, desc);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetUpLog();
    static World w;
    world = &w;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    AsScene(text);
    AsTemplate(text);
    return 0;
}
