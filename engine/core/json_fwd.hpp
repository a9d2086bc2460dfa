#pragma once
// rapidjson's value type by name only, for declarations that do not read JSON themselves.
// engine/scene/json.hpp is the full configuration (the same string support).
#ifndef RAPIDJSON_HAS_STDSTRING
#define RAPIDJSON_HAS_STDSTRING 1
#endif
#include <rapidjson/fwd.h>

namespace engine {

using JsonValue = rapidjson::Value;

} // namespace engine
