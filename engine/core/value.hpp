/*
 * Holds one loosely typed argument and converts it on reading, so a caller need not know which
 * type was stored; a kind with no conversion yields 0, false, an empty string or null instead of
 * failing.
 */
#pragma once
// The argument of an operation called by name (button and animation-event bindings).
#include <string>
#include <variant>

namespace engine {

class Object;

struct Value {
    std::variant<std::monostate, bool, int, float, std::string, Object*> v;
    Value() = default;
    Value(bool b) : v(b) {}
    Value(int i) : v(i) {}
    Value(float f) : v(f) {}
    // Without this overload a string literal would turn into a bool, because the built-in pointer
    // conversion beats building a std::string.
    Value(const char* s) : v(std::string(s)) {}
    Value(std::string s) : v(std::move(s)) {}
    Value(Object* o) : v(o) {}
    bool IsEmpty() const { return v.index() == 0; }
    int AsInt() const {
        if (auto* i = std::get_if<int>(&v)) {
            return *i;
        }
        if (auto* f = std::get_if<float>(&v)) {
            return static_cast<int>(*f);
        }
        if (auto* b = std::get_if<bool>(&v)) {
            return *b ? 1 : 0;
        }
        return 0;
    }
    float AsFloat() const {
        if (auto* f = std::get_if<float>(&v)) {
            return *f;
        }
        // Whatever is not a float goes through AsInt: true gives 1.0, a string 0.0.
        return static_cast<float>(AsInt());
    }
    bool AsBool() const { return AsInt() != 0; }
    std::string AsString() const {
        if (auto* s = std::get_if<std::string>(&v)) {
            return *s;
        }
        return {};
    }
    Object* AsObject() const {
        if (auto* o = std::get_if<Object*>(&v)) {
            return *o;
        }
        return nullptr;
    }
};

} // namespace engine
