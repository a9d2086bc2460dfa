#pragma once
// A control's event: listeners bound in the scene file (object path + operation name +
// argument) and listeners added in code.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.hpp"
#include "engine/core/value.hpp"

namespace engine {

struct PersistentCall {
    Ref<Object> target;
    std::string component; // type name; empty: the first component that has the operation
    std::string op;
    Value arg;
};

class Event {
  public:
    void AddListener(std::function<void()> fn);
    void RemoveAllListeners() { listeners.reset(); }
    size_t ListenerCount() const { return (listeners ? listeners->size() : 0) + persistent.size(); }
    // Persistent calls first, in file order, then code listeners in the order added. A
    // listener that changes the event changes what the next Invoke calls, not this one.
    void Invoke() const;

    std::vector<PersistentCall> persistent;

  private:
    using Listeners = std::vector<std::function<void()>>;
    // Shared with an Invoke under way, which keeps calling the list it began with: a change
    // while it is shared makes a new list (copy on write), so invoking copies nothing.
    std::shared_ptr<Listeners> listeners;
};

// Calls `op` on the right component of `target` (or SetActive on the object itself).
// False when nothing there has it.
bool CallOperation(Object* target, const std::string& component, const std::string& op,
                   const Value& arg);

} // namespace engine
