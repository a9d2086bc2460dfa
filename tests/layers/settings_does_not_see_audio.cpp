// Folders on the same level do not see each other.
#include "engine/audio/mixer.hpp"
