#pragma once
// rapidjson, configured once: no exceptions, std::string support, comments and trailing
// commas allowed in scene files. The parser is the iterative one, so that a file nested
// however deeply is an error message, never a stack overflow.
#define RAPIDJSON_HAS_STDSTRING 1
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstddef>
#include <string_view>

namespace engine {

using JsonValue = rapidjson::Value;
using JsonDocument = rapidjson::Document;
constexpr unsigned JsonParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseCommentsFlag |
                                    rapidjson::kParseTrailingCommasFlag |
                                    rapidjson::kParseNanAndInfFlag;

// 1-based line and column of a byte offset, for parse error messages.
inline void LineColumn(std::string_view text, size_t offset, int& line, int& column) {
    line = 1;
    column = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
}

} // namespace engine
