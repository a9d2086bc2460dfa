#pragma once
// The splash scene's controller. Counts this application start for the rate prompt, fills
// the progress bar in ten timed steps to one half, then loads the main menu in the background
// and lets the bar follow the real load once it has passed the half.
#include <memory>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/routine.hpp"

namespace engine {
class Image;
class Registry;
struct SceneLoadOperation;
} // namespace engine

namespace game {

class SplashScene : public engine::Component {
    FLINCH_COMPONENT(SplashScene, engine::Component)
  private:
    int appStartedNumber = 0;
    std::shared_ptr<engine::SceneLoadOperation> progress;

  public:
    // Drawn in part by its fill amount.
    engine::Image* progressBar = nullptr;

  private:
    float myProgress = 0;
    std::string sceneToLoad;

  public:
    static constexpr int TimedSteps = 10;
    static constexpr float StepFill = 0.05f;
    static constexpr float StepWait = 0.05f;

    // Fires once before the first frame step: the rate counter, then the splash routine.
    void Start() override;
    // Fires every frame: the bar follows the load once the load has passed the timed half.
    void Update() override;

    engine::Routine LoadScene();

    // The bar's fill for a frame: the load's progress (within 0..1) once it is past the part
    // the timed fill showed, else what the bar shows.
    static float BarFill(float shown, const engine::SceneLoadOperation* load);

    // For tests and callers that need to know.
    int AppStartedNumber() const { return appStartedNumber; }
    const engine::SceneLoadOperation* Progress() const { return progress.get(); }
    float MyProgress() const { return myProgress; }
};

void RegisterSplashScene(engine::Registry& registry);

} // namespace game
