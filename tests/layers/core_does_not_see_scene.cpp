// The frame loop stands below the scene files: it cannot include them.
#include "engine/scene/scene_library.hpp"
