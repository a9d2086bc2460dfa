#include "engine/ui/key_label.hpp"

#include <cmath>

#include "engine/core/engine.hpp"
#include "engine/core/key_names.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/text.hpp"

namespace engine {

namespace {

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
    if (upright && (KeyNames::KeyboardKnown() || KeyNames::PadInUse())) {
        KeepUpright();
    }
}

void KeyLabel::Refresh() {
    shownVersion = KeyNames::Version();
    const bool padShown = KeyNames::PadInUse() && !pad.empty();
    const std::string& shown = padShown ? pad : label;
    if (!shown.empty()) {
        if (Text* t = text ? text : FirstTextBelow(GetObject())) {
            t->SetText(Expand(shown));
        }
    }
    ShowGraphics(GetObject(), padShown || KeyNames::KeyboardKnown());
}

void KeyLabel::ShowGraphics(Object* o, bool on) {
    for (auto& c : o->Components()) {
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
    if (std::fabs(GetObject()->localRotation.z - wanted) > 0.01f) {
        GetObject()->localRotation.z = wanted;
    }
}

} // namespace engine
