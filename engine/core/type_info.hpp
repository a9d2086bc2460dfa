#pragma once
// Component type identity without RTTI: each component class names itself and its base once
// with FLINCH_COMPONENT, which gives it a static TypeInfo and an IsA chain.
namespace engine {

struct TypeInfo {
    const char* name;
    const TypeInfo* base;
    bool IsA(const TypeInfo* other) const {
        for (const TypeInfo* t = this; t != nullptr; t = t->base) {
            if (t == other) {
                return true;
            }
        }
        return false;
    }
};

} // namespace engine

#define FLINCH_COMPONENT(Type, Base)                                                               \
  public:                                                                                          \
    static const ::engine::TypeInfo* StaticType() {                                                \
        static const ::engine::TypeInfo info{#Type, Base::StaticType()};                           \
        return &info;                                                                              \
    }                                                                                              \
    const ::engine::TypeInfo* GetType() const override {                                           \
        return StaticType();                                                                       \
    }
