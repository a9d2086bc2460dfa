/*
 * Lets a test describe a screen as JSON, feed it pointer and key events, and read back what a
 * control received. SetUp builds the engine with the types the scenes name, then makes the event
 * system its input dispatcher. At, Control and SceneOf produce nested pieces of scene text, from a
 * rect up to a whole scene. Down, Move, Up, Key and Tap just queue platform events; a later engine
 * step delivers them through the dispatcher to the PressProbe, which passes them to Button and
 * then records them.
 */
#pragma once
// An engine with the UI controls registered and an event system installed, plus a plain
// drawing box and a control that records what reached it, for the UI interaction tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/scene/registry.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/ui_interaction.hpp"
#include "tests/engine/engine_fixture.hpp"

namespace engine::testing {

// A filled rectangle: the smallest thing that is drawn and can be hit.
struct TestBox : Graphic {
    FLINCH_COMPONENT(TestBox, Graphic)
    void DrawGraphic(DrawContext& ctx) override {
        // Takes the colour from DrawColor(ctx) instead of the plain color field.
        ctx.Emit(DrawCmd::Kind::Shape).color = DrawColor(ctx);
    }
};

// A button that writes down every press, release and click it gets, with the frame.
struct PressProbe : Button {
    FLINCH_COMPONENT(PressProbe, Button)
    struct Seen {
        // The kind of event: "down", "up" or "click", as passed to Note by the overrides below.
        std::string what;
        int pointerId;
        int frame;
        bool fromKey;
        // The polled state of mouse button 0 at the moment the handler ran, so a test can compare
        // polling with the callback.
        bool primaryDownThisFrame;
    };
    // In order of arrival; it is never cleared here, so counts run over the probe's whole life.
    std::vector<Seen> seen;
    int clicks = 0;

    void Note(const char* what, const PointerEventData& e) {
        Engine& eng = GetEngine();
        // The values are filled in by position, so they must keep the order of the fields in Seen.
        seen.push_back({what, e.pointerId, eng.GetTime().frameCount, e.fromKey,
                        eng.GetInput().GetMouseButtonDown(0)});
    }
    int Count(const std::string& what) const {
        int n = 0;
        for (const Seen& s : seen) {
            n += s.what == what ? 1 : 0;
        }
        return n;
    }
    // Counts through onClick, the route a game's own listeners use. The "click" entries in seen
    // count handler calls instead, so the two can differ when Button receives a click but does not
    // raise onClick.
    void Start() override {
        onClick.AddListener([this] { ++clicks; });
    }
    // Button handles the event first and the note follows regardless of the outcome, so an entry
    // proves delivery, not that Button accepted it. The release and click overrides work the same
    // way.
    void OnPointerDown(const PointerEventData& e) override {
        Button::OnPointerDown(e);
        Note("down", e);
    }
    void OnPointerUp(const PointerEventData& e) override {
        Button::OnPointerUp(e);
        Note("up", e);
    }
    void OnPointerClick(const PointerEventData& e) override {
        Button::OnPointerClick(e);
        Note("click", e);
    }
};

// A rect placed from the screen's top-left corner: x, y, width, height in reference pixels.
inline std::string At(float x, float y, float w, float h) {
    // With both anchors and the pivot at 0, pos is the corner itself: At(0, 0, 200, 200) covers 0
    // to 200 on both axes. The result is a bare "rect" member, so the caller adds the commas and
    // braces around it.
    return "\"rect\": {\"anchorMin\": [0, 0], \"anchorMax\": [0, 0], \"pivot\": [0, 0], " +
           std::string("\"pos\": [") + std::to_string(x) + ", " + std::to_string(y) +
           "], \"size\": [" + std::to_string(w) + ", " + std::to_string(h) + "]}";
}

// A pressable control with its box, named `name`.
inline std::string Control(const std::string& name, float x, float y, float w, float h,
                           const std::string& extraFields = "") {
    // The TestBox makes the object drawable and hittable, and the PressProbe on the same object
    // receives the events. Neither name nor extraFields is escaped; extraFields is raw JSON
    // without a leading comma, such as "\"interactable\": false".
    return "{\"name\": \"" + name + "\", " + At(x, y, w, h) +
           ", \"components\": [{\"type\": \"TestBox\"}, {\"type\": \"PressProbe\"" +
           (extraFields.empty() ? "" : ", " + extraFields) + "}]}";
}

// Takes one object or several joined by commas.
inline std::string SceneOf(const std::string& roots) {
    return "{\"scene\": \"Ui\", \"root\": [" + roots + "]}";
}

class UiFixture : public EngineFixture {
  protected:
    // Owned here; the engine gets a plain pointer to it.
    std::unique_ptr<EventSystem> events;

    void SetUp() override {
        // PressProbe registers no fields of its own: those that scenes set on it, such as
        // pressedColor, belong to its base classes.
        MakeEngine([](Registry& r) {
            RegisterUiInteraction(r);
            r.Register<Graphic>("Graphic")
                .Field("color", &Graphic::color)
                .Field("raycastTarget", &Graphic::raycastTarget);
            r.Register<TestBox>("TestBox");
            r.Register<PressProbe>("PressProbe");
            r.Register<Canvas>("Canvas")
                .Field("overrideSorting", &Canvas::overrideSorting)
                .Field("sortingOrder", &Canvas::sortingOrder);
            r.Register<CanvasGroup>("CanvasGroup")
                .Field("interactable", &CanvasGroup::interactable)
                .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
                .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
        });
        // Needs the finished engine, so it comes after MakeEngine.
        events = std::make_unique<EventSystem>(*engine);
        engine->SetInputDispatcher(events.get());
    }

    // The events member is destroyed before the engine held by the base fixture, so the engine
    // must let go of the pointer first.
    void TearDown() override { engine->SetInputDispatcher(nullptr); }

    // Has no effect until the next step. Use the same id for the matching Up, so both belong to
    // one pointer.
    void Down(int id, Vec2 p) {
        engine->QueueEvent(PlatformEvent::Pointer(PlatformEvent::Type::PointerDown, id, p));
    }
    void Move(int id, Vec2 p) {
        engine->QueueEvent(PlatformEvent::Pointer(PlatformEvent::Type::PointerMove, id, p));
    }
    void Up(int id, Vec2 p) {
        engine->QueueEvent(PlatformEvent::Pointer(PlatformEvent::Type::PointerUp, id, p));
    }
    void Key(PlatformEvent::Type t, const std::string& code) {
        engine->QueueEvent(PlatformEvent::Key(t, code));
    }
    // Both events are queued with no step between them, so the key goes down and up again before a
    // frame has run.
    void Tap(const std::string& code) {
        Key(PlatformEvent::Type::KeyDown, code);
        Key(PlatformEvent::Type::KeyUp, code);
    }
    // The same counter that Seen::frame is taken from, so the two can be compared directly.
    int Frame() const { return engine->GetTime().frameCount; }
    PressProbe* Probe(const std::string& path) { return Get<PressProbe>(path); }
};

} // namespace engine::testing
