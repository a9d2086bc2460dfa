#pragma once
// A control's event: listeners bound in the scene file (object path + operation name +
// argument) and listeners added in code.
#include <functional>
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
    void AddListener(std::function<void()> fn) { listeners.push_back(std::move(fn)); }
    void RemoveAllListeners() { listeners.clear(); }
    size_t ListenerCount() const { return listeners.size() + persistent.size(); }
    // Persistent calls first, in file order, then code listeners in the order added.
    void Invoke() const;

    std::vector<PersistentCall> persistent;

  private:
    std::vector<std::function<void()>> listeners;
};

// Calls `op` on the right component of `target` (or SetActive on the object itself).
// False when nothing there has it.
bool CallOperation(Object* target, const std::string& component, const std::string& op,
                   const Value& arg);

} // namespace engine
