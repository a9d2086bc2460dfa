/*
 * Binds the drawing widgets to the names scene files use for them, their settings and their
 * operations. RegisterUiDrawing goes type by type: plain members are bound with Field, enum-like
 * values through NamedField, and values with a rule of their own with Custom, which pairs a check
 * with an apply step. A check explains a refusal in its string and returns false. The apply steps
 * read the JSON without testing it again, so they rely on their check having passed.
 */
#include "engine/ui/ui_components.hpp"

#include <string>

#include "engine/scene/registry.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/grid_layout.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_mask.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_values.hpp"

namespace engine {

namespace {

// A field written as one of a few names and stored as an enum (or any value type).
template <class T, class M>
void NamedField(TypeBinder<T>& binder, const char* name, M T::*member,
                bool (*parse)(std::string_view, M&), std::string choices) {
    // The choices come in by value so that both a quoted literal and the const char* from
    // AlignmentNames() convert at the call; the move then saves a second copy.
    binder.Named(name, member, parse, std::move(choices));
}

// Strict about the type: 0, 1 or "true" in quotes are refused, so the apply step can call
// GetBool() straight away.
bool CheckBool(const JsonValue& v, std::string& e) {
    if (v.IsBool()) {
        return true;
    }
    e = "expected true or false, found " + field::Describe(v);
    return false;
}

// Looks at the type alone, not the range: a fillAmount of 7 passes here and reaches SetFillAmount
// as 7. Whole numbers pass as well as fractions.
bool CheckNumber(const JsonValue& v, std::string& e) {
    if (v.IsNumber()) {
        return true;
    }
    e = "expected a number, found " + field::Describe(v);
    return false;
}

float Number(const JsonValue& v) {
    return static_cast<float>(v.GetDouble());
}

// An empty array passes, and neither a least number of corners nor a 0..1 range is asked for. [[0,
// 0], [1, 0.5]] is accepted, while [[0, 0, 1]] is refused because its one corner has three
// entries.
bool CheckPoints(const JsonValue& v, std::string& e) {
    bool ok = v.IsArray();
    if (ok) {
        for (auto& p : v.GetArray()) {
            // The order matters: Size() and the indexing may only be used once p is known to be an
            // array of two. After one bad corner the leading ok skips the tests for the rest.
            ok = ok && p.IsArray() && p.Size() == 2 && p[0].IsNumber() && p[1].IsNumber();
        }
    }
    if (!ok) {
        e = "expected an array of [x, y] corners as fractions of the box, found " +
            field::Describe(v);
    }
    return ok;
}

// Goes through SetEnabled instead of binding a member, so loading a scene takes the same route as
// calling the operation. T must offer SetEnabled(bool) and derive from Component.
template <class T> void EnabledField(TypeBinder<T>& binder) {
    binder.Custom("enabled", CheckBool,
                  [](T& c, const JsonValue& v, BuildContext&) { c.SetEnabled(v.GetBool()); });
    binder.Op("SetEnabled", &Component::SetEnabled);
}

} // namespace

void RegisterUiDrawing(Registry& registry) {
    { registry.Register<RectMask2D>("RectMask2D"); }
    {
        auto b = registry.Register<Graphic>("Graphic")
                     .Field("color", &Graphic::color)
                     .Field("raycastTarget", &Graphic::raycastTarget);
        EnabledField(b);
        // Only its concrete kinds make sense in a scene.
        if (ComponentType* t = registry.Get(Graphic::StaticType())) {
            // Takes away just the create function; the type entry and the fields bound above stay
            // registered.
            t->create = nullptr;
        }
    }
    {
        auto b = registry.Register<Image>("Image")
                     .Field("cornerRadius", &Image::cornerRadius)
                     .Field("glyph", &Image::glyph)
                     .Field("fillFromEnd", &Image::fillFromEnd)
                     .Custom("points", CheckPoints,
                             [](Image& img, const JsonValue& v, BuildContext&) {
                                 // Clearing first makes the file's list replace the corners the
                                 // image had instead of adding to them; an empty array leaves
                                 // none.
                                 img.points.clear();
                                 for (auto& p : v.GetArray()) {
                                     img.points.push_back({Number(p[0]), Number(p[1])});
                                 }
                             })
                     .Custom("fillAmount", CheckNumber,
                             [](Image& img, const JsonValue& v, BuildContext&) {
                                 img.SetFillAmount(Number(v));
                             })
                     .Op("SetFillAmount", &Image::SetFillAmount);
        // The list of choices is separate text from what ParseShape accepts, so a new shape name
        // has to be added to both. The same holds for the other names spelled out in this
        // function.
        NamedField(b, "shape", &Image::shape, ParseShape,
                   "\"rect\", \"rounded\", \"circle\", \"polygon\"");
        NamedField(b, "fillMethod", &Image::fillMethod, ParseFillMethod,
                   "\"none\", \"horizontal\", \"vertical\", \"radial\"");
    }
    {
        auto b = registry.Register<Text>("Text")
                     .Custom(
                         "text",
                         [](const JsonValue& v, std::string& e) {
                             // The type comes first because GetStringLength() may only be called
                             // on a string.
                             if (!field::CheckAny<std::string>(v, e)) {
                                 return false;
                             }
                             // The limit counts bytes, not characters, so a UTF-8 letter such as
                             // "é" uses two. A text of exactly MaxBytes still passes.
                             if (v.GetStringLength() > Text::MaxBytes) {
                                 e = "a text of " + std::to_string(v.GetStringLength()) +
                                     " bytes; a label holds at most " +
                                     std::to_string(Text::MaxBytes);
                                 return false;
                             }
                             return true;
                         },
                         [](Text& t, const JsonValue& v, BuildContext&) {
                             // The length is passed along so that a text with a zero byte inside
                             // is not cut short there.
                             t.text.assign(v.GetString(), v.GetStringLength());
                         })
                     .Field("fontSize", &Text::fontSize)
                     .Field("bold", &Text::bold)
                     .Field("italic", &Text::italic)
                     .Field("richText", &Text::richText)
                     .Op("SetText", &Text::SetText);
        NamedField(b, "alignment", &Text::alignment, ParseAlignment, AlignmentNames());
    }
    {
        auto b = registry.Register<Canvas>("Canvas")
                     .Field("overrideSorting", &Canvas::overrideSorting)
                     .Field("sortingOrder", &Canvas::sortingOrder);
        EnabledField(b);
    }
    {
        auto b = registry.Register<CanvasGroup>("CanvasGroup")
                     .Custom("alpha", CheckNumber,
                             [](CanvasGroup& g, const JsonValue& v, BuildContext&) {
                                 g.SetAlpha(Number(v));
                             })
                     .Field("interactable", &CanvasGroup::interactable)
                     .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
                     .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups)
                     .Op("SetAlpha", &CanvasGroup::SetAlpha)
                     .Op("SetInteractable", &CanvasGroup::SetInteractable)
                     .Op("SetBlocksRaycasts", &CanvasGroup::SetBlocksRaycasts);
        EnabledField(b);
    }
    {
        auto b = registry.Register<GridLayoutGroup>("GridLayoutGroup")
                     .Field("cellSize", &GridLayoutGroup::cellSize)
                     .Field("spacing", &GridLayoutGroup::spacing)
                     .Field("paddingLeft", &GridLayoutGroup::paddingLeft)
                     .Field("paddingRight", &GridLayoutGroup::paddingRight)
                     .Field("paddingTop", &GridLayoutGroup::paddingTop)
                     .Field("paddingBottom", &GridLayoutGroup::paddingBottom)
                     .Field("constraintCount", &GridLayoutGroup::constraintCount)
                     .Op("SetLayout", &GridLayoutGroup::SetLayout);
        NamedField(b, "startAxis", &GridLayoutGroup::startAxis, ParseGridAxis,
                   "\"horizontal\", \"vertical\"");
        NamedField(b, "startCorner", &GridLayoutGroup::startCorner, ParseGridCorner,
                   "\"upperLeft\", \"upperRight\", \"lowerLeft\", \"lowerRight\"");
        NamedField(b, "constraint", &GridLayoutGroup::constraint, ParseGridConstraint,
                   "\"flexible\", \"fixedColumnCount\", \"fixedRowCount\"");
        // Shares its parser and list of names with Text's alignment, so "topLeft" and "upperLeft"
        // both work here and mean the same corner.
        NamedField(b, "childAlignment", &GridLayoutGroup::childAlignment, ParseAlignment,
                   AlignmentNames());
        EnabledField(b);
    }
}

} // namespace engine
