#pragma once
// Drawing a DrawList without a window: a software renderer on a memory surface. The headless
// build's --screenshot and the desktop's screenshot key both use it, so neither depends on
// reading back a window's buffer (undefined after a present on most drivers).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/draw.hpp"

namespace engine {

// Renders `list` letterboxed into width x height pixels and returns them as tightly packed
// RGBA rows (width * 4 bytes each) in `rgba`. Needs no display. False, with a log line, when
// SDL cannot make the surface or renderer.
bool RenderDrawListToPixels(const DrawList& list, int width, int height,
                            std::vector<uint8_t>& rgba);

// The same, written to a PNG file.
bool RenderDrawListToPng(const DrawList& list, const std::string& path, int width = 540,
                         int height = 960);

} // namespace engine
