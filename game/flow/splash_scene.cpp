#include "game/flow/splash_scene.hpp"

#include <limits>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/scene/registry.hpp"
#include "engine/settings/settings_store.hpp"
#include "engine/ui/image.hpp"

namespace game {

namespace {

constexpr const char* AppStartedNumberKey = "appStartedNumber";
// The bar follows the load only once the load is past the part the timed fill showed.
constexpr float FollowLoadAbove = 0.49f;

} // namespace

void SplashScene::Start() {
    sceneToLoad = "MainScene";
    if (engine::SettingsStore* store = GetEngine().Settings()) {
        const int started =
            store->HasKey(AppStartedNumberKey) ? store->GetInt(AppStartedNumberKey) : 0;
        // A count at the top of the range (a damaged save) stays there: it is past any
        // threshold already, and one more would overflow.
        appStartedNumber = started < std::numeric_limits<int>::max() ? started + 1 : started;
        // Not saved here: the main menu of this run reads it, and saves when it resets it.
        store->SetInt(AppStartedNumberKey, appStartedNumber);
    } else {
        engine::Log("SplashScene: the engine has no settings store; this start is not counted");
    }
    if (!progressBar) {
        engine::Log("SplashScene at '" + GetObject()->Path() +
                    "': progressBar is not set; set it to the bar's Image");
    }
    StartRoutine("LoadScene");
}

engine::Routine SplashScene::LoadScene() {
    // Counted in steps: ten sums of 0.05 can fall short of 0.5 and make an eleventh.
    for (int step = 1; step <= TimedSteps; ++step) {
        myProgress = StepFill * static_cast<float>(step);
        if (progressBar) {
            progressBar->SetFillAmount(myProgress);
        }
        co_await engine::Wait(StepWait);
    }
    progress = GetEngine().LoadSceneAsync(sceneToLoad);
    progress->allowSceneActivation = true;
    co_await engine::WaitUntilDone(progress);
}

float SplashScene::BarFill(float shown, const engine::SceneLoadOperation* load) {
    if (!load || !(load->progress > FollowLoadAbove)) {
        return shown;
    }
    return load->progress > 1 ? 1.0f : load->progress;
}

void SplashScene::Update() {
    if (progress && progressBar) {
        progressBar->SetFillAmount(BarFill(progressBar->FillAmount(), progress.get()));
    }
}

void RegisterSplashScene(engine::Registry& registry) {
    registry.Register<SplashScene>("SplashScene")
        .Field("progressBar", &SplashScene::progressBar)
        .Routine("LoadScene", &SplashScene::LoadScene);
}

} // namespace game
