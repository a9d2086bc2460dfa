#include "game/flow/opening_skip.hpp"

#include "engine/core/engine.hpp"
#include "engine/core/input.hpp"
#include "engine/scene/registry.hpp"
#include "engine/settings/settings_store.hpp"
#include "game/flow/launch_options.hpp"

namespace game {

namespace {
constexpr const char* StartCountKey = "appStartedNumber"; // written by the splash at each start
constexpr const char* SplashScene = "Splash";
} // namespace

bool OpeningSkip::SeenBefore(const engine::Engine& engine) {
    const engine::SettingsStore* store = engine.Settings();
    return store != nullptr && store->HasKey(StartCountKey);
}

void OpeningSkip::Update() {
    // A run sent to its own scene by the command line goes there by itself.
    if (skipped || !LaunchOptions::Get().startScene.empty()) {
        return;
    }
    engine::Engine& engine = GetEngine();
    const engine::Input& input = engine.GetInput();
    if (!input.GetMouseButtonDown(0) && !input.AnyKeyDown()) {
        return;
    }
    if (!SeenBefore(engine)) {
        return;
    }
    skipped = true;
    engine.LoadScene(SplashScene);
}

void RegisterOpeningSkip(engine::Registry& registry) {
    registry.Register<OpeningSkip>("OpeningSkip");
}

} // namespace game
