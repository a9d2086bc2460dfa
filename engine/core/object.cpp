#include "engine/core/object.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_set>

#include "engine/core/draw.hpp"
#include "engine/core/engine.hpp"

namespace engine {

namespace {
std::atomic<uint64_t> nextId{0};

// Live object ids, for weak references: one bit per id, in pages made when the ids reach
// them. Weak references are checked many times a frame, so a check is two loads and takes
// no lock. Only the main thread creates and destroys objects, but tests may run engines on
// several threads, so the bits are atomic. Ids past the pages (four billion objects into a
// process) go to a guarded set.
constexpr uint64_t IdsPerPage = uint64_t{1} << 16;
constexpr uint64_t PageCount = uint64_t{1} << 16;
struct AlivePage {
    std::atomic<uint64_t> words[IdsPerPage / 64];
};
std::atomic<AlivePage*> alivePages[PageCount];
std::mutex aliveMutex;
std::unordered_set<uint64_t>& FarAliveIds() {
    static std::unordered_set<uint64_t> ids;
    return ids;
}

std::atomic<uint64_t>* AliveWord(uint64_t id, bool make) {
    std::atomic<AlivePage*>& slot = alivePages[id / IdsPerPage];
    AlivePage* page = slot.load(std::memory_order_acquire);
    if (!page && make) {
        auto* fresh = new AlivePage();
        if (slot.compare_exchange_strong(page, fresh, std::memory_order_acq_rel)) {
            page = fresh;
        } else {
            delete fresh; // another thread made it first
        }
    }
    return page ? &page->words[(id % IdsPerPage) / 64] : nullptr;
}

void SetAlive(uint64_t id, bool alive) {
    if (id / IdsPerPage >= PageCount) {
        std::lock_guard<std::mutex> lock(aliveMutex);
        if (alive) {
            FarAliveIds().insert(id);
        } else {
            FarAliveIds().erase(id);
        }
        return;
    }
    const uint64_t bit = uint64_t{1} << (id % 64);
    std::atomic<uint64_t>* word = AliveWord(id, alive);
    if (!word) {
        return;
    }
    if (alive) {
        word->fetch_or(bit, std::memory_order_acq_rel);
    } else {
        word->fetch_and(~bit, std::memory_order_acq_rel);
    }
}
} // namespace

bool IsObjectAlive(uint64_t id) {
    if (id / IdsPerPage >= PageCount) {
        std::lock_guard<std::mutex> lock(aliveMutex);
        return FarAliveIds().count(id) != 0;
    }
    const std::atomic<uint64_t>* word = AliveWord(id, false);
    return word && (word->load(std::memory_order_acquire) & (uint64_t{1} << (id % 64))) != 0;
}

Object::Object(Engine& e, std::string n) : engine(&e), id(++nextId), name(std::move(n)) {
    SetAlive(id, true);
    engine->CountObject(true);
}

Object::~Object() {
    SetAlive(id, false);
    engine->CountObject(false);
    engine->TreeChanged();
    // Children first, then our own components, so that nothing outlives what it points up to.
    children.clear();
    components.clear();
}

std::string Object::Path() const {
    std::string p = name;
    for (const Object* o = parent; o != nullptr; o = o->parent) {
        p = o->name + "/" + p;
    }
    return p;
}

void Object::SetActive(bool active) {
    if (activeSelf == active) {
        return;
    }
    activeSelf = active;
    bool parentActive = parent ? parent->activeInHierarchy : (scene != nullptr || live);
    UpdateActiveInHierarchy(parentActive, live);
}

void Object::UpdateActiveInHierarchy(bool parentActive, bool firing) {
    // The whole subtree takes its new state first, then the hooks fire in scene order, so a
    // hook that looks around (a whole-scene look-up from OnEnable) sees the final picture.
    // A hook may switch other objects in turn, so each change under way has its own list;
    // the lists are kept, so an animation that blinks an object costs no allocation.
    thread_local std::vector<std::unique_ptr<std::vector<Object*>>> lists;
    thread_local size_t depth = 0;
    if (depth == lists.size()) {
        lists.push_back(std::make_unique<std::vector<Object*>>());
    }
    std::vector<Object*>& changed = *lists[depth];
    changed.clear();
    CollectActiveChanges(parentActive, changed);
    if (!firing) {
        changed.clear();
        return;
    }
    ++depth;
    for (Object* o : changed) {
        // A hook earlier in the walk may have switched this one back already.
        if (o->activeInHierarchy) {
            engine->ObjectActivated(o);
        } else {
            engine->ObjectDeactivated(o);
        }
    }
    --depth;
    changed.clear();
}

void Object::CollectActiveChanges(bool parentActive, std::vector<Object*>& changed) {
    bool now = parentActive && activeSelf && !destroyed;
    if (now == activeInHierarchy) {
        return;
    }
    activeInHierarchy = now;
    engine->TreeChanged();
    changed.push_back(this);
    for (auto& c : children) {
        c->CollectActiveChanges(now, changed);
    }
}

Object* Object::Child(int index) const {
    if (index < 0 || index >= ChildCount()) {
        return nullptr;
    }
    return children[static_cast<size_t>(index)].get();
}

std::vector<std::unique_ptr<Object>>& Object::SiblingStorage() const {
    if (parent) {
        return parent->children;
    }
    return scene->roots;
}

int Object::SiblingIndex() const {
    if (!parent && !scene) {
        return 0;
    }
    auto& list = SiblingStorage();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == this) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

void Object::SetSiblingIndex(int index) {
    if (!parent && !scene) {
        return;
    }
    auto& list = SiblingStorage();
    int from = SiblingIndex();
    index = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
    if (from == index) {
        return;
    }
    auto self = std::move(list[static_cast<size_t>(from)]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + index, std::move(self));
    engine->TreeChanged();
}

void Object::SetAsFirstSibling() {
    SetSiblingIndex(0);
}
void Object::SetAsLastSibling() {
    SetSiblingIndex(1 << 30);
}

bool Object::IsDescendantOf(const Object* other) const {
    for (const Object* o = this; o != nullptr; o = o->parent) {
        if (o == other) {
            return true;
        }
    }
    return false;
}

std::unique_ptr<Object> Object::Detach() {
    auto& list = SiblingStorage();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == this) {
            auto self = std::move(list[i]);
            list.erase(list.begin() + static_cast<long>(i));
            engine->TreeChanged();
            return self;
        }
    }
    return nullptr;
}

void Object::SetSceneRecursive(Scene* s) {
    scene = s;
    for (auto& c : children) {
        c->SetSceneRecursive(s);
    }
}

void Object::SetParent(Object* newParent) {
    if (newParent == parent || (newParent && newParent->IsDescendantOf(this))) {
        return;
    }
    if (!parent && !scene) {
        return; // not placed yet: the builder places it
    }
    auto self = Detach();
    Scene* targetScene = newParent ? newParent->scene : scene;
    parent = newParent;
    SetSceneRecursive(targetScene);
    if (newParent) {
        newParent->children.push_back(std::move(self));
    } else {
        targetScene->roots.push_back(std::move(self));
    }
    engine->TreeChanged();
    UpdateActiveInHierarchy(newParent ? newParent->activeInHierarchy : true, live);
}

Object* Object::Find(std::string_view path) const {
    const Object* at = this;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        std::string_view part = path.substr(
            pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
        if (!part.empty() && part != ".") {
            if (part == "..") {
                at = at->parent;
            } else {
                const Object* next = nullptr;
                for (auto& c : at->children) {
                    if (!c->destroyed && c->name == part) {
                        next = c.get();
                        break;
                    }
                }
                at = next;
            }
            if (!at) {
                return nullptr;
            }
        }
        if (slash == std::string_view::npos) {
            break;
        }
        pos = slash + 1;
    }
    return const_cast<Object*>(at);
}

// Layout ----------------------------------------------------------------------------------

Vec2 Object::OffsetMin() const {
    return AnchoredPosition() - rect.sizeDelta * rect.pivot;
}
Vec2 Object::OffsetMax() const {
    return AnchoredPosition() + rect.sizeDelta * (Vec2{1, 1} - rect.pivot);
}
void Object::SetOffsetMin(Vec2 v) {
    Vec2 offset = v - OffsetMin();
    rect.sizeDelta = rect.sizeDelta - offset;
    SetAnchoredPosition(AnchoredPosition() + offset * (Vec2{1, 1} - rect.pivot));
}
void Object::SetOffsetMax(Vec2 v) {
    Vec2 offset = v - OffsetMax();
    rect.sizeDelta = rect.sizeDelta + offset;
    SetAnchoredPosition(AnchoredPosition() + offset * rect.pivot);
}
void Object::Stretch() {
    rect.anchorMin = {0, 0};
    rect.anchorMax = {1, 1};
    rect.sizeDelta = {0, 0};
    SetAnchoredPosition({0, 0});
}

Vec2 Object::ParentSize() const {
    return parent ? parent->RectSize() : Vec2{ReferenceWidth, ReferenceHeight};
}

Vec2 Object::RectSizeIn(Vec2 parentSize) const {
    return (rect.anchorMax - rect.anchorMin) * parentSize + rect.sizeDelta;
}

Vec2 Object::RectSize() const {
    return RectSizeIn(ParentSize());
}

Affine Object::LocalTransform(Vec2 parentSize, Vec2 parentPivot) const {
    Vec2 parentMin = parentPivot * parentSize * -1.0f;
    Vec2 anchorRef = rect.anchorMin + (rect.anchorMax - rect.anchorMin) * rect.pivot;
    Vec2 pivotPos = parentMin + anchorRef * parentSize + AnchoredPosition();
    // Turning about x or y shows as a squash of the other axis (a half turn mirrors).
    // Most objects are not turned at all: no trigonometry for them (the same values exactly:
    // cos 0 is 1, and an unturned rotation is {1, 0, -0, 1}).
    constexpr float degToRad = 3.14159265358979f / 180.0f;
    Vec2 scale{
        localRotation.y == 0 ? localScale.x : localScale.x * std::cos(localRotation.y * degToRad),
        localRotation.x == 0 ? localScale.y : localScale.y * std::cos(localRotation.x * degToRad)};
    Affine turn =
        localRotation.z == 0 ? Affine{1, 0, -0.0f, 1, 0, 0} : Affine::Rotate(localRotation.z);
    // Translate(pivotPos) * turn * Scale(scale), written out.
    return {turn.a * scale.x, turn.b * scale.x, turn.c * scale.y,
            turn.d * scale.y, pivotPos.x,       pivotPos.y};
}

Affine Object::WorldTransform() const {
    if (!parent) {
        return LocalTransform({ReferenceWidth, ReferenceHeight}, {0, 0});
    }
    return parent->WorldTransform() * LocalTransform(parent->RectSize(), parent->rect.pivot);
}

Affine Object::BoxTransform() const {
    return WorldTransform() * Affine::Translate(rect.pivot * RectSize() * -1.0f);
}

bool Object::ContainsScreenPoint(Vec2 screen) const {
    Vec2 size = RectSize();
    Vec2 local = BoxTransform().Inverse().Apply(screen);
    return local.x >= 0 && local.y >= 0 && local.x <= size.x && local.y <= size.y;
}

// Components ------------------------------------------------------------------------------

Component* Object::GetComponent(const TypeInfo* type) const {
    for (auto& c : components) {
        if (!c->destroyed && c->IsA(type)) {
            return c.get();
        }
    }
    return nullptr;
}

Component* Object::AddComponent(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->object = this;
    raw->draws = raw->Draws();
    components.push_back(std::move(c));
    engine->TreeChanged();
    if (live) {
        engine->OnComponentAdded(raw);
    }
    return raw;
}

} // namespace engine
