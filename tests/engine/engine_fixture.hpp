#pragma once
// A headless engine with a registry, for engine tests that build small inline scenes and
// step time by hand.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/core/engine.hpp"
#include "engine/scene/registry.hpp"
#include "engine/scene/scene_library.hpp"
#include "engine/scene/scene_loader.hpp"

namespace engine::testing {

class EngineFixture : public ::testing::Test {
  protected:
    Registry registry;
    std::unique_ptr<Engine> engine;
    std::string scenesDir;
    // Off: a background load is parsed on the frame it is asked for (time stepped by hand).
    bool backgroundThreads = true;

    // Registers the component types a test needs, then makes the engine.
    void MakeEngine(const std::function<void(Registry&)>& registerTypes = {},
                    EngineOptions options = {}) {
        if (registerTypes) {
            registerTypes(registry);
        }
        options.registry = &registry;
        if (!options.scenes) {
            options.scenes = SceneFiles(&registry, scenesDir, backgroundThreads);
        }
        engine = std::make_unique<Engine>(options);
    }

    // Builds an inline scene as the active scene; fails the test when it does not load.
    void LoadInline(const std::string& text) {
        std::string error;
        auto desc = LibraryOf(*engine).ParseScene(text, "inline", error);
        ASSERT_TRUE(desc) << error;
        engine->SetScene(desc);
        ASSERT_FALSE(engine->LastLoadFailed());
    }

    // The error an inline scene fails with (empty when it loads).
    std::string LoadError(const std::string& text) {
        std::string error;
        auto desc = LibraryOf(*engine).ParseScene(text, "inline", error);
        if (!desc) {
            return error;
        }
        SceneLibrary::Prepared prepared;
        Scene scratch(desc->name);
        if (!LibraryOf(*engine).Prepare(*engine, *desc, scratch, prepared, error)) {
            return error;
        }
        return {};
    }

    void Step(float dt = 1.0f / 60.0f, int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            engine->RunFrame(dt);
        }
    }

    Object* Find(const std::string& path) { return engine->Find(path); }
    template <class T> T* Get(const std::string& path) {
        Object* o = engine->Find(path);
        return o ? o->GetComponent<T>() : nullptr;
    }
};

} // namespace engine::testing
