#pragma once
// One draw command as the page reads it: `DrawWord::Count` 32-bit words, floats except the
// text's address and length (raw bits). WebBackend::Present packs them and js/canvas.js reads
// them by these names: tools/web/draw_words.mjs turns this header's enums, and the kind, shape,
// fill and alignment enums of engine/core/draw.hpp, into the page's DrawWord, DrawFlag,
// DrawKind, DrawShape, ... objects at build time. Keep each enum a plain list of names, with
// an `= value` where it is not the one after the last.
#include <cstdint>

namespace engine {

enum class DrawWord : uint8_t {
    Kind,    // DrawCmd::Kind
    Shape,   // engine::Shape
    Fill,    // FillMethod
    Flags,   // DrawFlag bits
    HAlign,  // text alignment across the box
    VAlign,  // and down it
    MatrixA, // the command's box to canvas pixels, in the order of canvas setTransform
    MatrixB,
    MatrixC,
    MatrixD,
    MatrixE,
    MatrixF,
    Width, // the box, local units
    Height,
    Red, // straight alpha, 0..1
    Green,
    Blue,
    Alpha,
    Radius,     // rounded rectangle corner, local units
    FillAmount, // 0..1
    FontSize,   // local units
    Text,       // address of the UTF-8 text (bits)
    TextBytes,  // its length in bytes (bits)
    PolyStart,  // Polygon: first point in the list's points
    PolyCount,
    Count
};

enum class DrawFlag : uint8_t {
    FillFromEnd = 1,
    Bold = 2,
    Italic = 4,
    Rich = 8,
};

} // namespace engine
