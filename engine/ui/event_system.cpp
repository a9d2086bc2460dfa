/*
 * Routes a frame's platform events to UI handlers by hit testing the screen and then walking up
 * the object tree. Dispatch takes the events in order; a press resolves its press and drag
 * handlers once and keeps them in a Pointer entry, which later moves and the release use instead
 * of searching again. Keys join the same path: a bound key creates a Pointer of its own at the
 * centre of its target, and lifting the key releases it like a finger. Handlers may disable or
 * destroy controls while they run, so remembered handlers are HandlerRefs, and entries leave the
 * pointer list before their release is delivered. Unbound keys fall through to list scrolling,
 * then to moving or submitting the selection.
 */
#include "engine/ui/event_system.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "engine/core/key_names.hpp"
#include "engine/core/log.hpp"
#include "engine/ui/key_map.hpp"
#include "engine/ui/scroll_view.hpp"
#include "engine/ui/selectable.hpp"

namespace engine {

namespace {

// Components are created on the main thread, but tests may run engines on several threads.
std::mutex tableMutex;
// Callers hold tableMutex for as long as they use the returned table, since the reference itself
// gives no locking.
std::unordered_map<const Component*, PointerHandler*>& HandlerTable() {
    static std::unordered_map<const Component*, PointerHandler*> table;
    return table;
}
std::unordered_map<const Engine*, EventSystem*>& SystemTable() {
    static std::unordered_map<const Engine*, EventSystem*> table;
    return table;
}
// Pre-incremented for each handler, so the first serial is 1 and 0 is left for an empty
// HandlerRef.
std::atomic<uint64_t> lastSerial{0};

Vec2 ScreenCentre(const Object* o) {
    return o->BoxTransform().Apply(o->RectSize() * 0.5f);
}

bool IsSubmitKey(std::string_view key) {
    return key == "Enter" || key == "NumpadEnter" || key == "Space";
}

// The nearest active handler at or above `o` that `accept` takes.
template <class Accept> PointerHandler* NearestHandler(Object* o, Accept accept) {
    // Starts with the object itself. A handler that is disabled or that `accept` refuses does not
    // end the search; the walk goes on to its siblings and then to the parents.
    for (Object* at = o; at != nullptr; at = at->Parent()) {
        for (auto& c : at->Components()) {
            if (!c->IsActiveAndEnabled()) {
                continue;
            }
            if (PointerHandler* h = PointerHandler::Of(c.get()); h && accept(*h)) {
                return h;
            }
        }
    }
    return nullptr;
}

} // namespace

// Handlers ---------------------------------------------------------------------------------

PointerHandler::PointerHandler(Component* component) : self(component), serial(++lastSerial) {
    std::lock_guard<std::mutex> lock(tableMutex);
    HandlerTable()[self] = this;
}

PointerHandler::~PointerHandler() {
    std::lock_guard<std::mutex> lock(tableMutex);
    auto it = HandlerTable().find(self);
    // Removes the entry only while it still points at this handler, so a later registration under
    // the same component address survives.
    if (it != HandlerTable().end() && it->second == this) {
        HandlerTable().erase(it);
    }
}

PointerHandler* PointerHandler::Of(const Component* c) {
    std::lock_guard<std::mutex> lock(tableMutex);
    auto it = HandlerTable().find(c);
    return it == HandlerTable().end() ? nullptr : it->second;
}

EventSystem::HandlerRef::HandlerRef(PointerHandler* h)
    : component(h ? h->HandlerComponent() : nullptr), serial(h ? h->HandlerSerial() : 0) {}

PointerHandler* EventSystem::HandlerRef::Get() const {
    if (!component) {
        return nullptr;
    }
    // The serial tells a freed component from a new one at the same address.
    PointerHandler* h = PointerHandler::Of(component);
    // The order matters: `component` may point at freed memory, so it is used as a plain table key
    // until the matching serial shows that the same handler still exists. Only then is it
    // dereferenced to ask whether it is active.
    if (!h || h->HandlerSerial() != serial || !component->IsActiveAndEnabled()) {
        return nullptr;
    }
    return h;
}

// Event system -----------------------------------------------------------------------------

EventSystem::EventSystem(Engine& e) : engine(e) {
    pointers.reserve(16); // ten fingers and the mouse buttons, without regrowing mid-match
    pressedThisFrame.reserve(32);
    std::lock_guard<std::mutex> lock(tableMutex);
    // A second system for the same engine replaces the first here, which is why For returns the
    // one made last.
    SystemTable()[&engine] = this;
}

EventSystem::~EventSystem() {
    std::lock_guard<std::mutex> lock(tableMutex);
    auto it = SystemTable().find(&engine);
    // When an older system is destroyed after a newer one took its place, the newer entry must
    // stay.
    if (it != SystemTable().end() && it->second == this) {
        SystemTable().erase(it);
    }
}

EventSystem* EventSystem::For(const Engine& engine) {
    std::lock_guard<std::mutex> lock(tableMutex);
    auto it = SystemTable().find(&engine);
    return it == SystemTable().end() ? nullptr : it->second;
}

// Events are handled strictly in order, so a press and its release within one frame both take
// effect. Hover is worked out once after the whole batch, so many mouse moves cost one hover
// raycast.
void EventSystem::Dispatch(const std::vector<PlatformEvent>& events) {
    for (const PlatformEvent& e : events) {
        switch (e.type) {
        case PlatformEvent::Type::PointerDown:
            PointerDown(e);
            break;
        case PlatformEvent::Type::PointerMove:
            PointerMove(e);
            break;
        case PlatformEvent::Type::PointerUp:
            PointerUp(e);
            break;
        case PlatformEvent::Type::KeyDown:
            KeyDown(e.key);
            break;
        case PlatformEvent::Type::KeyUp:
            KeyUp(e.key);
            break;
        case PlatformEvent::Type::Wheel:
            Wheel(e);
            break;
        case PlatformEvent::Type::Back:
            Back();
            break;
        case PlatformEvent::Type::Pause:
            CancelAll();
            break;
        default:
            break;
        }
    }
    UpdateHover();
}

// The keyboard flag is cleared even when the selection does not change, so SelectFromKeyboard has
// to set it after calling this.
void EventSystem::SetSelected(Object* o) {
    selectedByKeyboard = false;
    Object* old = CurrentSelected();
    if (old == o) {
        return;
    }
    // Stored before the refreshes below, so both the old and the new control see the new selection
    // when they recompute their state.
    currentSelected = o;
    for (Object* changed : {old, o}) {
        if (Selectable* s = changed ? changed->GetComponent<Selectable>() : nullptr) {
            s->RefreshState();
        }
    }
}

Component* EventSystem::Raycast(Vec2 screen) {
    // The window's margins beyond the reference screen belong to what lies at its nearest
    // edge: a press in a phone's bar reaches the half of the match it borders.
    screen.x = std::clamp(screen.x, 0.0f, ReferenceWidth);
    // The loop below returns the first box that contains the point, so it relies on the engine
    // listing its hit targets topmost first.
    screen.y = std::clamp(screen.y, 0.0f, ReferenceHeight);
    for (const HitTarget& t : engine.HitTargets()) {
        // A box scaled to nothing (an object animated in from zero) has no inside.
        float det = t.box.a * t.box.d - t.box.b * t.box.c;
        // The inverse below would divide by this determinant, so zero, infinite and NaN values are
        // skipped.
        if (det == 0 || !std::isfinite(det)) {
            continue;
        }
        // Testing in the box's own space lets one plain range check cover rotated and scaled
        // boxes. All four edges count as inside.
        Vec2 local = t.box.Inverse().Apply(screen);
        if (local.x >= 0 && local.y >= 0 && local.x <= t.size.x && local.y <= t.size.y) {
            return t.component;
        }
    }
    return nullptr;
}

// Tries up to nine points, stopping at the first that works. For an unrotated 120 by 60 box these
// are (60,30), (20,30) and (100,30), then the same columns at y 10 and y 50. A null handler gives
// false, so callers can pass the result of PressHandlerFor unchecked.
bool EventSystem::Reachable(Object* o, const PointerHandler* handler) {
    if (!o || !handler || !o->ActiveInHierarchy()) {
        return false;
    }
    // The middle first, then a grid over the box: a control partly covered (a label on
    // it, a neighbour's edge) still counts where a finger could find a free spot.
    static constexpr float Spots[] = {0.5f, 1.0f / 6, 5.0f / 6};
    const Affine box = o->BoxTransform();
    const Vec2 size = o->RectSize();
    for (float fy : Spots) {
        for (float fx : Spots) {
            Component* hit = Raycast(box.Apply({size.x * fx, size.y * fy}));
            // Compares the handler the hit leads to, not the component hit, so a label lying on
            // its own button still counts as the button.
            if (hit && PressHandlerFor(hit->GetObject()) == handler) {
                return true;
            }
        }
    }
    return false;
}

// WantsPointer is asked at the time of the call, so the answer for one object can change between a
// press and its release.
PointerHandler* EventSystem::PressHandlerFor(Object* o) {
    return NearestHandler(o, [](const PointerHandler& h) { return h.WantsPointer(); });
}

PointerHandler* EventSystem::DragHandlerFor(Object* o) {
    return NearestHandler(o, [](const PointerHandler& h) { return h.WantsDrag(); });
}

bool EventSystem::IsPointerDown(int pointerId) const {
    return std::any_of(pointers.begin(), pointers.end(),
                       [&](const Pointer& p) { return p.id == pointerId; });
}

bool EventSystem::HeldOn(const Component* handler) const {
    if (!handler) {
        return false;
    }
    // Once a drag has taken over from another control, that pointer's press reference is empty, so
    // from then on it counts for the drag handler alone.
    return std::any_of(pointers.begin(), pointers.end(), [&](const Pointer& p) {
        return p.key.empty() && (p.press.component == handler || p.drag.component == handler);
    });
}

bool EventSystem::PressedOnThisFrame(const Component* handler) const {
    // The list is cleared lazily by the next PointerDown, so a different frame number means its
    // contents belong to an earlier frame.
    if (!handler || pressedFrame != engine.GetTime().frameCount) {
        return false;
    }
    return std::find(pressedThisFrame.begin(), pressedThisFrame.end(), handler) !=
           pressedThisFrame.end();
}

EventSystem::Pointer* EventSystem::Find(int id) {
    for (Pointer& p : pointers) {
        if (p.id == id) {
            return &p;
        }
    }
    return nullptr;
}

PointerEventData EventSystem::Data(const Pointer& p, Vec2 delta) {
    PointerEventData d;
    d.pointerId = p.id;
    d.button = p.button;
    d.position = p.position;
    d.pressPosition = p.pressPosition;
    d.delta = delta;
    d.dragging = p.dragging;
    d.fromKey = !p.key.empty();
    return d;
}

// Pointers ---------------------------------------------------------------------------------

void EventSystem::PointerDown(const PlatformEvent& e) {
    if (e.pointerId == 0) {
        mousePosition = e.position;
        mouseMoved = true;
    }
    if (Pointer* stale = Find(e.pointerId)) {
        // Its release never came (focus changes can swallow it): end that press first.
        Pointer old = *stale;
        // The entry is copied and erased before its handlers run: they then see the pointer as up,
        // and nothing they do to the list can invalidate the copy.
        pointers.erase(pointers.begin() + (stale - pointers.data()));
        Release(old, false, {});
    }
    Pointer p;
    p.id = e.pointerId;
    p.button = e.button;
    p.position = p.pressPosition = e.position;
    Component* hit = Raycast(e.position);
    PointerHandler* press = hit ? PressHandlerFor(hit->GetObject()) : nullptr;
    PointerHandler* drag = hit ? DragHandlerFor(hit->GetObject()) : nullptr;
    // Both handlers are fixed here for the life of the press; moving over another control does not
    // hand the press on.
    p.press = HandlerRef(press);
    p.drag = HandlerRef(drag);
    p.downFrame = engine.GetTime().frameCount;
    // Added before any handler is called, so IsPointerDown and HeldOn already answer true inside
    // OnPointerDown.
    pointers.push_back(p);
    if (pressedFrame != p.downFrame) {
        pressedFrame = p.downFrame;
        pressedThisFrame.clear();
    }
    // A handler that takes both the press and the drag is entered twice, which makes no difference
    // to the lookup.
    for (PointerHandler* h : {press, drag}) {
        if (h) {
            pressedThisFrame.push_back(h->HandlerComponent());
        }
    }
    // A press anywhere but on the selected control drops the keyboard selection; a control
    // that takes the press selects itself.
    Object* pressed = press ? press->HandlerComponent()->GetObject() : nullptr;
    if (e.button == PointerButton::Primary && CurrentSelected() != pressed) {
        SetSelected(nullptr);
    }
    PointerEventData d = Data(p, {});
    if (press) {
        press->OnPointerDown(d);
    }
    // Resolved again through the reference, because OnPointerDown may have disabled or destroyed
    // the drag handler.
    if (PointerHandler* h = p.drag.Get()) {
        h->OnInitializePotentialDrag(d);
    }
}

void EventSystem::PointerMove(const PlatformEvent& e) {
    if (e.pointerId == 0) {
        mousePosition = e.position;
        mouseMoved = true;
    }
    Pointer* p = Find(e.pointerId);
    // A mouse moving with no button held ends here; it has updated the hover position and has no
    // press to drag.
    if (!p) {
        return;
    }
    Vec2 delta = e.position - p->position;
    p->position = e.position;
    PointerHandler* drag = p->drag.Get();
    if (!drag) {
        return;
    }
    if (!p->dragging) {
        // Measured from the press point, not per event. With a threshold of 10, moves to 6 and
        // then 14 pixels away start the drag on the second one, whose delta is 8; the first 6 show
        // only in pressPosition. Exactly 10 starts a drag too.
        if ((p->position - p->pressPosition).Length() < dragThreshold) {
            return;
        }
        p->dragging = true;
        // The drag takes over: the pressed control is released without a click, so a list
        // of buttons scrolls instead of clicking the one the finger started on.
        PointerHandler* press = p->press.Get();
        // When one handler takes both roles it keeps its press, so Release still sends it
        // OnPointerUp, and a click if the pointer ends over it.
        if (press && press != drag) {
            // Emptied before the call so that Release will not send a second OnPointerUp when the
            // finger lifts.
            p->press = {};
            press->OnPointerUp(Data(*p, delta));
        }
        PointerEventData d = Data(*p, delta);
        drag->OnBeginDrag(d);
        // OnBeginDrag may have turned the handler off, so it is looked up again before the first
        // OnDrag.
        if (PointerHandler* still = p->drag.Get()) {
            still->OnDrag(d);
        }
        return;
    }
    drag->OnDrag(Data(*p, delta));
}

void EventSystem::PointerUp(const PlatformEvent& e) {
    if (e.pointerId == 0) {
        mousePosition = e.position;
        mouseMoved = true;
    }
    Pointer* found = Find(e.pointerId);
    if (!found) {
        return;
    }
    // Copied and erased first for the same reason as in PointerDown: handlers must find this
    // pointer already gone.
    Pointer p = *found;
    pointers.erase(pointers.begin() + (found - pointers.data()));
    Vec2 delta = e.position - p.position;
    p.position = e.position;
    Release(p, true, delta);
}

// The order is up, click, end of drag, with the handler looked up anew before each call. Callers
// take the pointer off the list first.
void EventSystem::Release(const Pointer& p, bool click, Vec2 delta) {
    PointerEventData d = Data(p, delta);
    if (PointerHandler* press = p.press.Get()) {
        press->OnPointerUp(d);
        // Its release handler may have turned it off; a pointer must end over it again.
        if (click && (press = p.press.Get())) {
            bool over = true;
            // A key has no position that could slide off the control, so its click needs no
            // raycast; a finger or mouse must end over the same handler.
            if (p.key.empty()) {
                Component* hit = Raycast(p.position);
                over = hit && PressHandlerFor(hit->GetObject()) == press;
            }
            if (over) {
                press->OnPointerClick(d);
            }
        }
    }
    // Does not depend on `click`, so a cancelled drag is still told that it ended.
    if (p.dragging) {
        if (PointerHandler* drag = p.drag.Get()) {
            drag->OnEndDrag(d);
        }
    }
}

void EventSystem::CancelAll() {
    std::vector<Pointer> all;
    // Swapping empties the member list first, so handlers called below see no pointer down and
    // cannot disturb the loop.
    all.swap(pointers);
    for (const Pointer& p : all) {
        Release(p, false, {});
    }
    // With the held keys forgotten, the next key down counts as a fresh press and not as a repeat,
    // even if no key up arrived in between.
    keysHeld.clear();
    padsAsKeys.clear();
    if (PointerHandler* was = hover.Get()) {
        hover = {};
        PointerEventData d;
        d.position = mousePosition;
        was->OnPointerExit(d);
    }
    hover = {};
    // Keeps the UpdateHover at the end of Dispatch from entering a control again at the old mouse
    // position; hover returns with the next mouse event.
    mouseMoved = false;
}

void EventSystem::UpdateHover() {
    if (!mouseMoved) {
        return;
    }
    mouseMoved = false;
    Component* hit = Raycast(mousePosition);
    // Accepts a handler whatever it wants, so a control that refuses presses can still be hovered.
    PointerHandler* now =
        hit ? NearestHandler(hit->GetObject(), [](const PointerHandler&) { return true; })
            : nullptr;
    // Null when the hovered control was disabled or destroyed meanwhile; such a control gets no
    // OnPointerExit.
    PointerHandler* was = hover.Get();
    if (now == was) {
        return;
    }
    hover = HandlerRef(now);
    PointerEventData d;
    d.position = mousePosition;
    if (was) {
        was->OnPointerExit(d);
    }
    if (now) {
        now->OnPointerEnter(d);
    }
}

void EventSystem::Wheel(const PlatformEvent& e) {
    mousePosition = e.position;
    // Counts as movement so that hover is worked out again after the scroll, when other content
    // may lie under a mouse that stayed still.
    mouseMoved = true;
    Component* hit = Raycast(e.position);
    PointerHandler* h =
        hit ? NearestHandler(hit->GetObject(),
                             [](const PointerHandler& x) { return x.WantsScroll(); })
            : nullptr;
    if (!h) {
        return;
    }
    PointerEventData d;
    d.pointerId = 0;
    d.position = d.pressPosition = e.position;
    d.scroll = e.wheel;
    h->OnScroll(d);
}

bool EventSystem::ScrollFromKeys(std::string_view key) {
    float notches = 0;
    if (key == "PageDown") {
        notches = 8;
    } else if (key == "PageUp") {
        notches = -8;
    } else if (key == "ArrowDown") {
        notches = 1;
    } else if (key == "ArrowUp") {
        notches = -1;
    } else if (key == "End") {
        // Far more than a list is expected to need; nothing here limits it, so stopping at the end
        // is left to the view's OnScroll.
        notches = 1e6f;
    } else if (key == "Home") {
        notches = -1e6f;
    } else {
        return false;
    }
    // The first list in scene order that takes the wheel up and down where a finger could
    // reach it: with a pop-up up, the pop-up's own list.
    for (ScrollView* view : engine.FindAll<ScrollView>()) {
        PointerHandler* h = view;
        if (!view->IsActiveAndEnabled() || !view->vertical || !h->WantsScroll()) {
            continue;
        }
        Object* o = view->Viewport();
        bool reachable = false;
        const Affine box = o->BoxTransform();
        const Vec2 size = o->RectSize();
        // Tests three points down the middle of the viewport: for one 300 high, y 150, 60 and 240.
        // A point counts when a drag from there would go to this view, so buttons inside the list
        // do not hide it, but a nested control that takes drags does.
        for (float f : {0.5f, 0.2f, 0.8f}) {
            Component* hit = Raycast(box.Apply({size.x * 0.5f, size.y * f}));
            if (hit && DragHandlerFor(hit->GetObject()) == h) {
                reachable = true;
                break;
            }
        }
        if (!reachable) {
            continue;
        }
        PointerEventData d;
        d.position = d.pressPosition = ScreenCentre(o);
        d.scroll = {0, notches};
        d.fromKey = true;
        h->OnScroll(d);
        return true;
    }
    return false;
}

// Keys -------------------------------------------------------------------------------------

bool EventSystem::BoundInKeyMaps(std::string_view key) {
    // A binding counts even when its target is hidden or covered, so a pad button bound on an
    // active map keeps its own meaning and does not turn into a key.
    for (KeyMap* map : engine.FindAll<KeyMap>()) {
        if (!map->IsActiveAndEnabled()) {
            continue;
        }
        for (const KeyBinding& b : map->bindings) {
            if (b.key == key) {
                return true;
            }
        }
    }
    return false;
}

void EventSystem::KeyDown(std::string_view key) {
    int player = 0;
    std::string_view button;
    if (!KeyNames::SplitPadCode(key, player, button)) {
        KeyNames::SetKeyboardKnown(true); // a key was pressed: there is a keyboard
        KeyNames::SetPadInUse(false);
        Press(key);
        return;
    }
    KeyNames::SetPadInUse(true);
    // A screen binds the pad buttons it plays with (slaps, power-ups); in every other place
    // the d-pad and the face buttons move and press as the arrows, Enter and Escape would.
    std::string as(key);
    if (!BoundInKeyMaps(key)) {
        as = std::string(KeyNames::PadKeyEquivalent(key));
        // No binding and no equivalent key: the button is ignored and not recorded as held.
        if (as.empty()) {
            return;
        }
    }
    padsAsKeys.emplace_back(std::string(key), as);
    Press(as);
}

void EventSystem::KeyUp(std::string_view key) {
    auto held = std::find_if(padsAsKeys.begin(), padsAsKeys.end(),
                             [&](const auto& p) { return p.first == key; });
    if (held == padsAsKeys.end()) {
        Lift(key);
        return;
    }
    // Copied out because the erase destroys the stored string.
    std::string as = held->second;
    padsAsKeys.erase(held);
    Lift(as);
}

void EventSystem::Back() {
    // An Escape key held down has pressed what Escape presses already.
    if (std::find(keysHeld.begin(), keysHeld.end(), "Escape") != keysHeld.end()) {
        engine.Trace("back finds Escape held");
        return;
    }
    // Press reports nothing back, so a change in this counter is how Back learns that a key map
    // really pressed a control.
    const unsigned before = keyMapPresses;
    Press("Escape");
    // Lifting at once completes the click, since a system Back has no key up of its own to wait
    // for.
    Lift("Escape");
    if (keyMapPresses != before) {
        engine.Trace("back " + lastKeyMapTarget);
    } else if (!engine.homeScene.empty() && engine.ActiveSceneName() == engine.homeScene) {
        engine.Trace("back leaves the game");
        if (engine.leaveGame) {
            engine.leaveGame();
        }
    } else {
        engine.Trace("back finds nothing to close");
    }
}

void EventSystem::Press(std::string_view key) {
    // Held keys repeat on some platforms; a repeat moves the selection but presses nothing.
    bool repeat = std::find(keysHeld.begin(), keysHeld.end(), key) != keysHeld.end();
    if (!repeat) {
        keysHeld.emplace_back(key);
    }
    // A bound key stops here even when its target could not be pressed, so a binding under a
    // pop-up does not turn into navigation.
    if (PressFromKeyMaps(key, repeat)) {
        return;
    }
    // Comes before navigation, so while a vertical list is reachable the up and down arrows scroll
    // it and do not move the selection.
    if (ScrollFromKeys(key)) {
        return;
    }
    if (key == "ArrowUp") {
        Navigate({0, -1});
    } else if (key == "ArrowDown") {
        Navigate({0, 1});
    } else if (key == "ArrowLeft") {
        Navigate({-1, 0});
    } else if (key == "ArrowRight") {
        Navigate({1, 0});
    } else if (key == "Tab") {
        // Shift is found here because every new key goes into keysHeld above, whether or not it
        // does anything by itself.
        bool shift = std::any_of(keysHeld.begin(), keysHeld.end(), [](const std::string& k) {
            return k == "ShiftLeft" || k == "ShiftRight";
        });
        NavigateTab(shift);
    } else if (IsSubmitKey(key) && !repeat) {
        Submit();
    }
}

void EventSystem::Lift(std::string_view key) {
    keysHeld.erase(std::remove(keysHeld.begin(), keysHeld.end(), key), keysHeld.end());
    // One key can hold several presses, one per binding. All are taken off the list before the
    // first release, because handlers may change the list.
    std::vector<Pointer> released;
    for (auto it = pointers.begin(); it != pointers.end();) {
        if (!it->key.empty() && it->key == key) {
            released.push_back(*it);
            it = pointers.erase(it);
        } else {
            ++it;
        }
    }
    for (const Pointer& p : released) {
        Release(p, true, {});
    }
}

int EventSystem::NextKeyPointerId() const {
    // Gives the lowest free id: with 1000 and 1001 held the next is 1002, and once 1000 is lifted
    // it is handed out again.
    int id = FirstKeyPointerId;
    while (std::any_of(pointers.begin(), pointers.end(),
                       [&](const Pointer& p) { return p.id == id; })) {
        ++id;
    }
    return id;
}

bool EventSystem::PressFromKeyMaps(std::string_view key, bool repeat) {
    bool bound = false;
    for (KeyMap* map : engine.FindAll<KeyMap>()) {
        if (!map->IsActiveAndEnabled()) {
            continue;
        }
        for (const KeyBinding& b : map->bindings) {
            if (b.key != key) {
                continue;
            }
            // Set before the checks below, so the result says that a binding exists, not that
            // something was pressed.
            bound = true;
            if (repeat) {
                continue;
            }
            Object* target = b.target.Get();
            if (!target) {
                Log("KeyMap at '" + map->GetObject()->Path() + "': key '" + b.key + "' targets '" +
                    b.path + "', which no longer exists; bind it to a live control");
                continue;
            }
            if (!target->ActiveInHierarchy()) {
                continue; // a hidden control has nothing to press
            }
            PointerHandler* h = PressHandlerFor(target);
            if (!h) {
                // Logs only when the target has no active handler at all; one that merely refuses
                // presses at the moment is a normal state and stays silent.
                if (!NearestHandler(target, [](const PointerHandler&) { return true; })) {
                    Log("KeyMap at '" + map->GetObject()->Path() + "': key '" + b.key +
                        "' targets '" + target->Path() +
                        "', which has no control to press; add a Button or bind another object");
                }
                continue;
            }
            if (!Reachable(target, h)) {
                continue; // under a pop-up, a curtain or a blocker: a tap would not get there
            }
            Pointer p;
            p.id = NextKeyPointerId();
            p.key = b.key;
            p.position = p.pressPosition = ScreenCentre(target);
            // The drag reference stays empty, so a key press cannot become a drag. It is not
            // entered in pressedThisFrame either, which keeps PressedOnThisFrame to fingers and
            // mouse buttons.
            p.press = HandlerRef(h);
            pointers.push_back(p);
            ++keyMapPresses;
            lastKeyMapTarget = target->Path();
            h->OnPointerDown(Data(p, {}));
        }
    }
    return bound;
}

void EventSystem::Navigate(Vec2 direction) {
    std::vector<Selectable*> all = ReachableSelectables();
    Object* selected = CurrentSelected();
    auto cur = std::find_if(all.begin(), all.end(),
                            [&](Selectable* s) { return s->GetObject() == selected; });
    // With nothing selected, or a selection that can no longer be reached, the first control in
    // scene order is taken whatever the direction.
    if (cur == all.end()) {
        if (!all.empty()) {
            SelectFromKeyboard(all.front()->GetObject());
        }
        return;
    }
    // Closer and better aligned wins: the projection on the direction over the squared
    // distance.
    Vec2 from = ScreenCentre((*cur)->GetObject());
    Selectable* best = nullptr;
    float bestScore = 0;
    for (Selectable* s : all) {
        if (s == *cur) {
            continue;
        }
        Vec2 v = ScreenCentre(s->GetObject()) - from;
        float along = v.x * direction.x + v.y * direction.y;
        float distance2 = v.x * v.x + v.y * v.y;
        // Drops controls behind or exactly sideways, and those with the same centre, which would
        // divide by zero below.
        if (along <= 0 || distance2 <= 0) {
            continue;
        }
        // Going right, a control at offset (100,0) scores 100/10000 = 0.01 and one at (60,60)
        // scores 60/7200, about 0.0083, so the aligned one wins although it is farther away.
        float score = along / distance2;
        // Strictly greater, so on a tie the control earlier in scene order is kept.
        if (score > bestScore) {
            bestScore = score;
            best = s;
        }
    }
    if (best) {
        SelectFromKeyboard(best->GetObject());
    } else {
        SelectFromKeyboard(selected); // nowhere further: the focus still shows where it is
    }
}

std::vector<Selectable*> EventSystem::ReachableSelectables() {
    std::vector<Selectable*> all;
    for (Selectable* s : engine.FindAll<Selectable>()) {
        if (s->IsActiveAndEnabled() && s->IsInteractable() &&
            Reachable(s->GetObject(), PressHandlerFor(s->GetObject()))) {
            all.push_back(s);
        }
    }
    return all;
}

void EventSystem::NavigateTab(bool backwards) {
    std::vector<Selectable*> all = ReachableSelectables();
    if (all.empty()) {
        return;
    }
    Object* selected = CurrentSelected();
    auto cur = std::find_if(all.begin(), all.end(),
                            [&](Selectable* s) { return s->GetObject() == selected; });
    // Signed, and n is added before the modulo, so stepping back wraps: with four controls, index
    // 0 goes to (0 + 4 - 1) % 4 = 3, and forwards index 3 goes to 0.
    auto n = static_cast<long>(all.size());
    long next = 0;
    if (cur == all.end()) {
        next = backwards ? n - 1 : 0;
    } else {
        long i = cur - all.begin();
        next = backwards ? (i + n - 1) % n : (i + 1) % n;
    }
    SelectFromKeyboard(all[static_cast<size_t>(next)]->GetObject());
}

void EventSystem::SelectFromKeyboard(Object* o) {
    SetSelected(o);
    // Set after SetSelected, which clears it. The refresh below is needed because SetSelected
    // refreshed the control while the flag was still false, or not at all if the selection was
    // unchanged.
    selectedByKeyboard = true;
    if (Selectable* s = o ? o->GetComponent<Selectable>() : nullptr) {
        s->RefreshState();
    }
}

void EventSystem::Submit() {
    Object* o = CurrentSelected();
    if (!o || !o->ActiveInHierarchy()) {
        return;
    }
    Selectable* s = o->GetComponent<Selectable>();
    // Checked again at the moment of submitting, since a pop-up may have covered the control, or
    // it may have been disabled, after it was selected.
    if (s && s->IsActiveAndEnabled() && s->IsInteractable() && Reachable(o, PressHandlerFor(o))) {
        s->OnSubmit();
    }
}

} // namespace engine
