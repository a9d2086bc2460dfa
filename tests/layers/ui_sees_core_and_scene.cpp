// A library sees its own folder and every folder below it.
#include "engine/core/engine.hpp"
#include "engine/scene/registry.hpp"
#include "engine/ui/text.hpp"

int UiSeesCoreAndScene() {
    return engine::Text::MaxBytes > 0 ? 1 : 0;
}
