/*
 * Binds the interactive controls to their scene file names and turns their structured JSON
 * settings into component state. Values are handled in up to three stages: a check refuses a wrong
 * shape with a message, an apply step copies the data into the component, and work that needs
 * other objects or fields is deferred through the BuildContext. KeyMap and KeyLabel use all three
 * stages, since their keys refer to things that may come later in the file. The deferred calls
 * hold plain pointers to the component, which must stay at its address until they have run.
 */
#include "engine/ui/ui_interaction.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "engine/core/key_names.hpp"
#include "engine/core/log.hpp"
#include "engine/scene/registry.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/key_label.hpp"
#include "engine/ui/key_map.hpp"
#include "engine/ui/scroll_view.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/ui/tap_to_press.hpp"
#include "engine/ui/text.hpp"

namespace engine {

namespace {

// Compares byte by byte without regard to case, so "Elastic" equals "elastic". The casts are
// needed because std::tolower is undefined for negative values, which a plain char above 127 can
// be.
bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Serves both the check and the apply step of "movementType", so the two can't disagree about a
// name. On false, out is left untouched.
bool ParseMovementType(const JsonValue& v, ScrollView::MovementType& out) {
    if (!v.IsString()) {
        return false;
    }
    std::string_view name(v.GetString(), v.GetStringLength());
    if (SameWord(name, "elastic")) {
        out = ScrollView::MovementType::Elastic;
    } else if (SameWord(name, "clamped")) {
        out = ScrollView::MovementType::Clamped;
    } else if (SameWord(name, "unrestricted")) {
        out = ScrollView::MovementType::Unrestricted;
    } else {
        return false;
    }
    return true;
}

// Tests the shape only: whether a key is a real key code and whether the target exists is found
// out in the deferred part of ApplyBindings. An empty array passes.
bool CheckBindings(const JsonValue& v, std::string& e) {
    const char* shape = "an array of {\"key\": \"KeyA\", \"target\": \"Canvas/Button\"}";
    if (!v.IsArray()) {
        e = std::string("expected ") + shape + ", found " + field::Describe(v);
        return false;
    }
    for (auto& b : v.GetArray()) {
        // HasMember has to come before each [] access, because RapidJSON's operator[] requires the
        // member to exist.
        if (!b.IsObject() || !b.HasMember("key") || !b["key"].IsString() ||
            b["key"].GetStringLength() == 0 || !b.HasMember("target") || !b["target"].IsString() ||
            b["target"].GetStringLength() == 0) {
            e = std::string("each binding needs a \"key\" (a key code such as \"KeyA\") and a ") +
                "\"target\" (a control's path): expected " + shape;
            return false;
        }
    }
    return true;
}

// Targets are looked up once every object of the file exists, like any other path field. A
// key that is no key code is said and left out; the scene still loads.
void ApplyBindings(KeyMap& map, const JsonValue& v, BuildContext& ctx) {
    map.bindings.clear();
    // Every slot is made before anything is deferred, so each deferred call can find its own by
    // index, and the vector does not grow in between.
    map.bindings.resize(v.Size());
    KeyMap* owner = &map;
    const rapidjson::SizeType count = v.Size();
    for (rapidjson::SizeType i = 0; i < count; ++i) {
        KeyBinding& b = map.bindings[i];
        b.key = v[i]["key"].GetString();
        b.path = v[i]["target"].GetString();
        // The object and field name are copied now, because the context may have moved on to
        // something else by the time the deferred call runs.
        Object* from = ctx.current;
        std::string fieldName = ctx.fieldName;
        ctx.Defer([=](BuildContext& c) {
            KeyBinding& slot = owner->bindings[i];
            Object* target = c.Resolve(from, slot.path);
            if (target) {
                slot.target = target;
            } else {
                // Unlike an unknown key, a missing object is reported as an error of the build,
                // and the entry keeps its key.
                c.Error("field '" + fieldName + "': key '" + slot.key + "' targets '" + slot.path +
                        "', but there is no object at that path; add it or fix the path");
            }
            if (!KeyNames::IsKnownCode(slot.key)) {
                Log("KeyMap at '" + owner->GetObject()->Path() + "': key '" + slot.key +
                    "' is no key code (codes name keys by place, as a browser does: KeyA, "
                    "Digit1, Space, Enter, Escape, ArrowLeft, F2, Pad1South ...); it is left out");
                // The empty key only marks the slot for removal. Erasing it here would shift the
                // slots behind it: with three bindings and the second erased, the call for i = 2
                // would index past the end. CheckBindings refuses empty keys, so the mark can't be
                // mistaken for input.
                slot.target = nullptr;
                slot.key.clear();
            }
            // Relies on the deferred calls running in the order they were queued, so that every
            // slot has been settled by now. An empty list queues no call, and CheckOnceBuilt is
            // then not run from here.
            if (i + 1 == count) {
                // The last one: drop the left-out ones, then look for keys bound twice.
                auto& all = owner->bindings;
                all.erase(std::remove_if(all.begin(), all.end(),
                                         [](const KeyBinding& k) { return k.key.empty(); }),
                          all.end());
                owner->CheckOnceBuilt(c);
            }
        });
    }
}

// Accepts an empty array, and any non-empty string as a key; the codes themselves are not looked
// up here. A bad entry is described on its own, so the message points at that entry and not at the
// whole array.
bool CheckKeys(const JsonValue& v, std::string& e) {
    const char* shape = "an array of key codes such as [\"KeyQ\", \"Pad1West\"]";
    if (!v.IsArray()) {
        e = std::string("expected ") + shape + ", found " + field::Describe(v);
        return false;
    }
    for (auto& k : v.GetArray()) {
        if (!k.IsString() || k.GetStringLength() == 0) {
            e = std::string("expected ") + shape + ", found " + field::Describe(k) + " in it";
            return false;
        }
    }
    return true;
}

void ApplyKeys(KeyLabel& label, const JsonValue& v, BuildContext& ctx) {
    label.keys.clear();
    for (auto& k : v.GetArray()) {
        label.keys.emplace_back(k.GetString(), k.GetStringLength());
    }
    // Once every field is set and every object exists: "presses" may come later in the file.
    KeyLabel* owner = &label;
    // Captures the pointer by value, as the label parameter itself is gone when this runs.
    ctx.Defer([owner](BuildContext& c) { owner->BindKeys(c); });
}

} // namespace

void RegisterUiInteraction(Registry& registry) {
    registry.Register<Selectable>("Selectable")
        .Field("interactable", &Selectable::interactable)
        .Field("targetGraphic", &Selectable::targetGraphic)
        .Field("normalColor", &Selectable::normalColor)
        .Field("highlightedColor", &Selectable::highlightedColor)
        .Field("pressedColor", &Selectable::pressedColor)
        .Field("selectedColor", &Selectable::selectedColor)
        .Field("disabledColor", &Selectable::disabledColor)
        .Field("colorMultiplier", &Selectable::colorMultiplier)
        .Field("fadeDuration", &Selectable::fadeDuration)
        .Op("Select", &Selectable::Select)
        .Op("SetInteractable", &Selectable::SetInteractable);

    registry.Register<Button>("Button")
        .Field("onClick", &Button::onClick)
        .Op("Press", &Button::Press);

    // The scene name differs from the class name here: files say "ScrollRect" for a ScrollView.
    registry.Register<ScrollView>("ScrollRect")
        .Field("content", &ScrollView::content)
        .Field("viewport", &ScrollView::viewport)
        .Field("horizontal", &ScrollView::horizontal)
        .Field("vertical", &ScrollView::vertical)
        .Custom(
            "movementType",
            [](const JsonValue& v, std::string& e) {
                // A throwaway target: the check has no ScrollView at hand and needs only the yes
                // or no.
                ScrollView::MovementType probe{};
                if (ParseMovementType(v, probe)) {
                    return true;
                }
                e = "expected \"elastic\", \"clamped\" or \"unrestricted\", found " +
                    field::Describe(v);
                return false;
            },
            [](ScrollView& s, const JsonValue& v, BuildContext&) {
                // The result can be ignored because the check ran the same parser on the value; a
                // failure would leave movementType as it was.
                ParseMovementType(v, s.movementType);
            })
        .Field("elasticity", &ScrollView::elasticity)
        .Field("inertia", &ScrollView::inertia)
        .Field("decelerationRate", &ScrollView::decelerationRate)
        .Field("scrollSensitivity", &ScrollView::scrollSensitivity)
        .Field("velocity", &ScrollView::velocity)
        .Op("StopMovement", &ScrollView::StopMovement)
        .Op("SetHorizontalNormalizedPosition", &ScrollView::SetHorizontalNormalizedPosition)
        .Op("SetVerticalNormalizedPosition", &ScrollView::SetVerticalNormalizedPosition);

    registry.Register<KeyMap>("KeyMap").Custom("bindings", CheckBindings, ApplyBindings);
    registry.Register<TapToPress>("TapToPress").Field("target", &TapToPress::target);
    registry.Register<KeyLabel>("KeyLabel")
        .Field("label", &KeyLabel::label)
        .Field("pad", &KeyLabel::pad)
        .Field("text", &KeyLabel::text)
        .Field("upright", &KeyLabel::upright)
        .Custom("keys", CheckKeys, ApplyKeys)
        .Field("presses", &KeyLabel::presses);
}

} // namespace engine
