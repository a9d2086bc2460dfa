#pragma once
// The scene tree: named objects with an own and an effective active flag, a child order,
// a local transform and a rect placement. Objects own their children and components.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.hpp"

namespace engine {

class Component;
class Engine;
class Scene;
struct TypeInfo;
struct ObjectDesc;

// Rect placement against the parent's rect. Screen space is y-down, so anchor (0, 0) is the
// parent's top-left corner. localPosition.xy and anchoredPosition are one and the same value.
struct RectPlacement {
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 sizeDelta{100, 100};
};

class Object {
  public:
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Engine& GetEngine() const { return *engine; }
    uint64_t Id() const { return id; }
    const std::string& Name() const { return name; }
    void SetName(std::string n) { name = std::move(n); }
    std::string Path() const; // "Canvas/Menu/Play", for messages

    // Active flags. Setting the own flag fires enable/disable hooks on every component whose
    // effective state changes and ends the routines of components that become inactive.
    bool ActiveSelf() const { return activeSelf; }
    bool ActiveInHierarchy() const { return activeInHierarchy; }
    void SetActive(bool active);

    // Hierarchy.
    Object* Parent() const { return parent; }
    int ChildCount() const { return static_cast<int>(children.size()); }
    Object* Child(int index) const; // nullptr when out of range
    int SiblingIndex() const;
    void SetAsFirstSibling();
    void SetAsLastSibling();
    void SetSiblingIndex(int index);
    // Moves this object under another parent (nullptr: a root of its scene) keeping its
    // local values.
    void SetParent(Object* newParent);
    bool IsDescendantOf(const Object* other) const;
    Scene* GetScene() const { return scene; }

    // Looks below this object by slash path ("AnimationHolder/HandInjury"); finds inactive
    // objects too. An empty path or "." is this object.
    Object* Find(std::string_view path) const;

    // Transform.
    Vec3 localPosition;
    Vec3 localRotation; // Euler degrees; z turns in the screen plane (clockwise, y-down)
    Vec3 localScale{1, 1, 1};
    RectPlacement rect;

    Vec2 AnchoredPosition() const { return {localPosition.x, localPosition.y}; }
    void SetAnchoredPosition(Vec2 p) {
        localPosition.x = p.x;
        localPosition.y = p.y;
    }
    Vec2 SizeDelta() const { return rect.sizeDelta; }
    void SetSizeDelta(Vec2 s) { rect.sizeDelta = s; }
    Vec2 OffsetMin() const;
    Vec2 OffsetMax() const;
    void SetOffsetMin(Vec2 v);
    void SetOffsetMax(Vec2 v);
    void Stretch(); // anchors 0..1, offsets 0: fills the parent

    // Resolved layout: the rect's size, and the transform from this object's pivot space to
    // the reference screen (computed from the ancestors on each call).
    Vec2 RectSize() const;
    Vec2 RectSizeIn(Vec2 parentSize) const;
    // This object's pivot space -> its parent's pivot space.
    Affine LocalTransform(Vec2 parentSize, Vec2 parentPivot) const;
    Affine WorldTransform() const;
    // From the rect's local box (top-left origin) to the reference screen.
    Affine BoxTransform() const;
    bool ContainsScreenPoint(Vec2 screen) const;

    // Components.
    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const;
    Component* GetComponent(const TypeInfo* type) const;
    template <class T, class... Args> T* AddComponent(Args&&... args);
    // Fires the component's Awake/OnEnable at once when the object is active.
    Component* AddComponent(std::unique_ptr<Component> c);
    const std::vector<std::unique_ptr<Component>>& Components() const { return components; }

    bool IsDestroyed() const { return destroyed; }
    const ObjectDesc* Source() const { return source; }

  private:
    friend class Engine;
    friend class Scene;
    friend class SceneBuilder;
    Object(Engine& e, std::string n);
    void UpdateActiveInHierarchy(bool parentActive, bool firing);
    void CollectActiveChanges(bool parentActive, std::vector<Object*>& changed);
    void SetSceneRecursive(Scene* s);
    std::vector<std::unique_ptr<Object>>& SiblingStorage() const;
    std::unique_ptr<Object> Detach();
    Vec2 ParentSize() const;

    Engine* engine;
    uint64_t id;
    std::string name;
    bool activeSelf = true;
    bool activeInHierarchy = true;
    bool destroyed = false;
    bool live = false; // hooks fire; false while a builder is still filling it in
    Object* parent = nullptr;
    Scene* scene = nullptr;
    const ObjectDesc* source = nullptr; // the description it was built from, for copies
    std::vector<std::unique_ptr<Object>> children;
    std::vector<std::unique_ptr<Component>> components;
    // The children the draw traversal visits (active, not destroyed), as of the engine's tree
    // version `visibleChildrenVersion`: a frame does not look at inactive subtrees at all.
    std::vector<Object*> visibleChildren;
    uint64_t visibleChildrenVersion = 0;

  public:
    // Hooks fire: false while the scene builder is still filling it in.
    bool Live() const { return live; }
};

// A weak reference that turns null when its object is destroyed. Statics that outlive a
// scene (the sound manager's instance, the current match controller) hold these.
template <class T> class Ref {
  public:
    Ref() = default;
    Ref(T* p); // NOLINT: implicit on purpose, like a pointer
    T* Get() const;
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const T* p) const { return Get() == p; }

  private:
    T* ptr = nullptr;
    uint64_t objectId = 0;
};

// Whether an object with this id is alive (created and not yet destroyed), in any engine.
bool IsObjectAlive(uint64_t id);

} // namespace engine
