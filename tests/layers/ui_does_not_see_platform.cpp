// The UI draws into the frame's list; it knows no backend, runtime or host.
#include "engine/platform/host.hpp"
