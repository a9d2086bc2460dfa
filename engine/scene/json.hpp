#pragma once
// rapidjson, configured once: no exceptions, std::string support, comments and trailing
// commas allowed in scene files.
#define RAPIDJSON_HAS_STDSTRING 1
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

namespace engine {

using JsonValue = rapidjson::Value;
using JsonDocument = rapidjson::Document;
constexpr unsigned JsonParseFlags = rapidjson::kParseCommentsFlag |
                                    rapidjson::kParseTrailingCommasFlag |
                                    rapidjson::kParseNanAndInfFlag;

} // namespace engine
