// What backends draw with stands below the UI that fills the frame's list.
#include "engine/ui/text.hpp"
