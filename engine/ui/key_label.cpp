/*
 * Writes key names into a badge, shows or hides it, and ties its keys to a button. BindKeys runs
 * while a scene is built: it drops unknown codes, finds the button and adds one binding per key to
 * the nearest KeyMap, which OnDestroy later takes back. Update compares KeyNames::Version with the
 * version last shown and calls Refresh when they differ. Refresh picks the pad or keyboard text,
 * expands its codes and switches the graphics.
 */
#include "engine/ui/key_label.hpp"

#include <cmath>

#include "engine/core/engine.hpp"
#include "engine/core/key_names.hpp"
#include "engine/core/log.hpp"
#include "engine/scene/registry.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/key_map.hpp"
#include "engine/ui/text.hpp"

namespace engine {

namespace {

// Searches depth first: the object itself, then each child's whole subtree in child order.
Text* FirstTextBelow(Object* o) {
    if (Text* t = o->GetComponent<Text>()) {
        return t;
    }
    for (int i = 0; i < o->ChildCount(); ++i) {
        if (Text* t = FirstTextBelow(o->Child(i))) {
            return t;
        }
    }
    return nullptr;
}

} // namespace

std::string KeyLabel::Expand(const std::string& label) {
    std::string out;
    size_t i = 0;
    while (i < label.size()) {
        size_t open = label.find('{', i);
        // If either brace is missing, close is npos and the rest is copied as it stands: "{KeyP}
        // or {KeyQ" keeps " or {KeyQ" unexpanded.
        size_t close = open == std::string::npos ? open : label.find('}', open);
        if (close == std::string::npos) {
            out.append(label, i, std::string::npos);
            break;
        }
        out.append(label, i, open - i);
        out += KeyNames::Label(std::string_view(label).substr(open + 1, close - open - 1));
        i = close + 1;
    }
    return out;
}

void KeyLabel::OnEnable() {
    shownVersion = 0;
    Refresh();
}

void KeyLabel::Update() {
    if (shownVersion != KeyNames::Version()) {
        Refresh();
    }
    // Rotation can change without a new version, so this runs each frame, but not while there is
    // neither a keyboard nor a pad to show a key for.
    if (upright && (KeyNames::KeyboardKnown() || KeyNames::PadInUse())) {
        KeepUpright();
    }
}

std::string KeyLabel::KeyboardText() const {
    if (!label.empty()) {
        return label;
    }
    std::string out;
    for (const std::string& k : keys) {
        if (!KeyNames::IsPadCode(k)) {
            // The braces leave the naming to Expand: Escape, KeyP and Pad1Start give
            // "{Escape}/{KeyP}" here and "{Pad1Start}" in PadText.
            out += (out.empty() ? "{" : "/{") + k + "}";
        }
    }
    return out;
}

std::string KeyLabel::PadText() const {
    if (!pad.empty()) {
        return pad;
    }
    std::string out;
    for (const std::string& k : keys) {
        if (KeyNames::IsPadCode(k)) {
            out += (out.empty() ? "{" : "/{") + k + "}";
        }
    }
    return out;
}

void KeyLabel::Refresh() {
    shownVersion = KeyNames::Version();
    const std::string padText = PadText();
    // With a pad in use but no pad text, the keyboard's text is written, and the badge then shows
    // only if a keyboard is known.
    const bool padShown = KeyNames::PadInUse() && !padText.empty();
    const std::string shown = padShown ? padText : KeyboardText();
    if (!shown.empty()) {
        if (Text* t = text ? text : FirstTextBelow(GetObject())) {
            t->SetText(Expand(shown));
        }
    }
    ShowGraphics(GetObject(), !namesNoKey && (padShown || KeyNames::KeyboardKnown()));
}

namespace {

// "../X" from the label: X beside it; "../../X" beside its parent, and so on.
Object* Beside(Object* from, std::string_view path) {
    Object* at = from;
    while (path.substr(0, 3) == "../") {
        // Climbing past the root leaves null; the remaining steps are still stripped and the
        // result is null.
        at = at ? at->Parent() : nullptr;
        path.remove_prefix(3);
    }
    if (!at || path.empty()) {
        return nullptr;
    }
    return at->Find(std::string(path));
}

bool HasControl(const Object* o) {
    for (const auto& c : o->Components()) {
        if (PointerHandler::Of(c.get())) {
            return true;
        }
    }
    return false;
}

} // namespace

void KeyLabel::BindKeys(BuildContext& ctx) {
    Object* self = GetObject();
    const std::string at = "KeyLabel at '" + self->Path() + "': ";
    std::vector<std::string> known;
    for (const std::string& k : keys) {
        if (KeyNames::IsKnownCode(k)) {
            known.push_back(k);
        } else {
            Log(at + "\"keys\" names '" + k +
                "', which is no key code (codes name keys by place, as a browser does: KeyA, "
                "Digit1, Space, Enter, Escape, ArrowLeft, F2, Pad1South ...); it is left out");
        }
    }
    // Replacing the list also keeps unknown codes out of the shown text, which is built from it.
    keys = std::move(known);
    if (keys.empty()) {
        if (label.empty() && pad.empty()) {
            namesNoKey = true;
            Log(at + "names no key; give it \"keys\" (for example [\"KeyQ\", \"Pad1West\"]) "
                     "or a \"label\" (it stays hidden)");
        }
        return;
    }
    Object* target = nullptr;
    if (presses.empty()) {
        for (Object* o = self; o != nullptr && !target; o = o->Parent()) {
            target = HasControl(o) ? o : nullptr;
        }
        if (!target) {
            Log(at + "no control above it for its keys to press; put it inside its button or "
                     "name the button with \"presses\" (its keys are left out)");
            return;
        }
    } else {
        target = presses.rfind("../", 0) == 0 ? Beside(self, presses) : ctx.Resolve(self, presses);
        if (!target) {
            ctx.Error("field 'presses' names '" + presses +
                      "', but there is no object at that path; add it or fix the path");
            return;
        }
    }
    KeyMap* map = KeyMap::ScopeOf(self);
    if (!map) {
        Log(at + "no KeyMap above it to bind its keys in; add {\"type\": \"KeyMap\"} to the "
                 "screen or pop-up it is on (its keys are left out)");
        return;
    }
    scope = map->GetObject();
    for (const std::string& k : keys) {
        KeyBinding b;
        b.key = k;
        b.target = target;
        b.path = target->Path();
        // Marks the binding as this label's: KeyMap::Forget removes by it, and CheckRepeats uses
        // it to tell a key shown by a label from one listed in the KeyMap itself.
        b.hint = this;
        map->bindings.push_back(std::move(b));
    }
    map->CheckOnceBuilt(ctx);
}

void KeyLabel::OnDestroy() {
    if (Object* o = scope.Get()) {
        if (KeyMap* map = o->GetComponent<KeyMap>()) {
            map->Forget(this);
        }
    }
}

void KeyLabel::ShowGraphics(Object* o, bool on) {
    for (auto& c : o->Components()) {
        // Only graphics are switched, not the object, so the label's own Update keeps running and
        // can bring the badge back.
        if (c->Is<Graphic>() && c->Enabled() != on) {
            c->SetEnabled(on);
        }
    }
    for (int i = 0; i < o->ChildCount(); ++i) {
        ShowGraphics(o->Child(i), on);
    }
}

void KeyLabel::KeepUpright() {
    float above = 0;
    for (Object* p = GetObject()->Parent(); p != nullptr; p = p->Parent()) {
        above += p->localRotation.z;
    }
    // Cancel what the objects above turn, to the nearest whole turn.
    float wanted = -std::remainder(above, 360.0f);
    // Ancestors turned by 270 in all leave a remainder of -90, so wanted is 90. Differences of up
    // to 0.01 are left alone.
    if (std::fabs(GetObject()->localRotation.z - wanted) > 0.01f) {
        GetObject()->localRotation.z = wanted;
    }
}

} // namespace engine
