#pragma once
// The debug overlay: the last lines of the log, decorated, over the screen. F3 on the desktop
// or a long press on the frame-rate label shows and hides it, and a tap on the overlay hides
// it; F2 or the settings switch shows and hides the frame-rate label. Sits on the object that
// holds the label and the overlay panel, so presses on either reach it.
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/ui/event_system.hpp"

namespace engine {
class Object;
class Registry;
class Text;
} // namespace engine

namespace game {

class LogOverlay : public engine::Component, public engine::PointerHandler {
    FLINCH_COMPONENT(LogOverlay, engine::Component)
  public:
    LogOverlay() : PointerHandler(this) {}

    engine::Object* frameRateLabel = nullptr;
    engine::Object* panel = nullptr;
    engine::Text* lines = nullptr; // rich text
    std::string overlayKey = "F3";
    std::string frameRateKey = "F2";
    float holdSeconds = 0.8f; // real seconds a press must last
    int shownLines = 14;

    // Whether the frame-rate label shows; kept for the rest of the run.
    inline static bool showFrameRate = false;

    void ToggleOverlay();
    void ToggleFrameRate();

    // Fires once before the first frame step: the label as last switched, the overlay hidden.
    void Start() override;
    // Fires every frame: keys, the long press, and the overlay's lines while it shows.
    void Update() override;
    void OnPointerDown(const engine::PointerEventData& e) override;
    void OnPointerUp(const engine::PointerEventData& e) override;
    void OnPointerClick(const engine::PointerEventData& e) override;

    // What the overlay shows at most: the longest lines the game logs (a scene file's fault,
    // with its path) run to about 250 bytes, and the panel holds about 20 lines. Longer lines
    // are cut with an ellipsis, so the whole text, tags included, stays under Text::MaxBytes.
    static constexpr size_t MaxLineBytes = 300;
    static constexpr size_t MaxShownLines = 20;

    // The overlay's text for these lines, newest last (at most MaxShownLines).
    static std::string Decorate(const std::vector<std::string>& logLines, int count);
    static void ResetStatics() { showFrameRate = false; }

  private:
    void Refresh();

    int pressPointer = -1;
    float pressStart = 0;
    bool longPressDone = false;
    std::vector<std::string> lastShown;
    // Whether the panel's text was written since it was last opened.
    bool written = false;
};

void RegisterLogOverlay(engine::Registry& registry);

} // namespace game
