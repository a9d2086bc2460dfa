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
    RunStart, // Text: its first run in the frame's text runs (TextRunWord records)
    RunCount,
    TextLeft, // Text: what its lines cover, the box included, local units
    TextTop,
    TextRight,
    TextBottom,
    HashLow,  // Fingerprint(cmd, points): low 32 bits (bits)
    HashHigh, // and high
    // The same fingerprint with the command's transform left out: a command that only moved
    // keeps it (the page moves such a group as one bitmap)
    ContentLow,
    ContentHigh,
    // And with its size left out too: a rectangle that only grew or shrank where its edge is
    // off the screen paints the same pixels (a sleeve reaching past the screen's edge)
    ShapeLow,
    ShapeHigh,
    Count
};

enum class DrawFlag : uint8_t {
    FillFromEnd = 1,
    Bold = 2,
    Italic = 4,
    Rich = 8,
    OwnColor = 16, // a text run in a colour of its own rather than the command's
};

// One run of a laid-out text (engine/render/text_layout.hpp), in the command's local units:
// the page draws it with fillText at its baseline in the font it measured it with.
enum class TextRunWord : uint8_t {
    X,
    Baseline,
    Size,  // font size, local units
    Flags, // DrawFlag bits: Bold, Italic, OwnColor
    Red,   // the run's own colour, straight alpha, 0..1
    Green,
    Blue,
    Alpha,
    Text,      // address of the run's UTF-8 (bits)
    TextBytes, // its length in bytes (bits)
    Count
};

} // namespace engine
