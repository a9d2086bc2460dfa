// Animation controller files (scenes/animations/<name>.json) on arbitrary text. The text is
// parsed as a controller; one that is refused must say why. One that is accepted is played on
// a small tree of UI objects: every state, every flag both ways, steps from nothing to far
// longer than any clip, so that sampling, events, loops and transitions all run on it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "engine/anim/anim_controller.hpp"
#include "engine/anim/animator.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/platform/host.hpp"
#include "engine/scene/registry.hpp"
#include "engine/scene/scene_library.hpp"
#include "engine/scene/scene_loader.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

// Objects and components under the names the shipped controllers use most.
constexpr const char* Stage = R"({"scene": "AnimFuzz", "root": [
  {"name": "Root", "components": [{"type": "Image"}, {"type": "CanvasGroup"}, {"type": "Animator"}],
   "children": [
    {"name": "Panel", "components": [{"type": "Image"}, {"type": "Text", "text": "x"}],
     "children": [{"name": "Icon", "active": false, "components": [{"type": "Image"}]}]},
    {"name": "A", "children": [{"name": "B", "components": [{"type": "CanvasGroup"}]}]}]}]})";

struct World {
    engine::Host host{engine::HostOptions{}}; // the engine's components only
    engine::Registry& registry = host.GetRegistry();
    engine::Engine* engine = &host.GetEngine();
    std::shared_ptr<const engine::SceneDesc> stage;

    World() {
        std::string error;
        stage = engine::LibraryOf(*engine).ParseScene(Stage, "stage", error);
        if (!stage) {
            std::fprintf(stderr, "anim_controller_fuzz: the stage does not parse: %s\n",
                         error.c_str());
            std::abort();
        }
    }
};

World* world = nullptr;

using fuzz::Fail;

void Play(std::shared_ptr<const engine::AnimController> controller) {
    engine::Engine& e = *world->engine;
    e.SetScene(world->stage);
    engine::Object* root = e.Find("Root");
    engine::Animator* animator = root ? root->GetComponent<engine::Animator>() : nullptr;
    if (!animator) {
        Fail("the stage has no animator");
    }
    animator->SetController(controller);
    const float steps[] = {0, 1.0f / 60, 1.0f / 60, 0.25f, 1, 7, 1000, 1.0f / 60};
    for (float dt : steps) {
        e.RunFrame(dt);
    }
    for (const engine::AnimState& state : controller->states) {
        animator->Play(state.name);
        e.RunFrame(1.0f / 60);
        animator->Play(state.name, -1, 0.5f);
        e.RunFrame(0.5f);
        animator->Play(state.name, -1, -INFINITY);
        e.RunFrame(100);
    }
    for (const std::string& flag : controller->parameterNames) {
        animator->SetBool(flag, !animator->GetBool(flag));
        e.RunFrame(1.0f / 60);
        e.RunFrame(3);
    }
    root->SetActive(false);
    e.RunFrame(1.0f / 60);
    root->SetActive(true);
    e.RunFrame(1.0f / 60);
    // Sampling outside the keys, and at times the file never mentions.
    for (const engine::AnimClip& clip : controller->clips) {
        for (const engine::AnimTrack& track : clip.tracks) {
            float out[8];
            if (track.width < 1 || track.width > 8 || track.times.empty() ||
                track.values.size() != track.times.size() * static_cast<size_t>(track.width)) {
                Fail("a track's keys and values disagree");
            }
            for (float t : {-1.0f, 0.0f, clip.length * 0.5f, clip.length, 1e9f}) {
                track.Sample(t, out);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetUpLog();
    static World w;
    world = &w;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    engine::JsonDocument doc;
    doc.Parse<engine::JsonParseFlags>(text.c_str(), text.size());
    if (doc.HasParseError()) {
        return 0;
    }
    std::string error;
    auto controller = engine::ParseAnimController(doc, error);
    if (!controller) {
        fuzz::Note("refused: " + error);
        if (error.empty()) {
            Fail("a controller was refused without a message");
        }
        return 0;
    }
    if (!engine::CheckAnimControllerTypes(*controller, world->registry, error)) {
        if (error.empty()) {
            Fail("a controller's types were refused without a message");
        }
        return 0;
    }
    fuzz::Note("playing " + std::to_string(controller->states.size()) + " states");
    Play(controller);
    return 0;
}
