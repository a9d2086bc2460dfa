// The scene files know components only through reflection, not the UI's own.
#include "engine/ui/text.hpp"
