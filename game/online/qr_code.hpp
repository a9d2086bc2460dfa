#pragma once
// A QR code of a short text (the link that joins a friend's duel), for a phone's camera to
// read off the screen: byte mode, error correction level M (about 15% of the symbol may be
// damaged), versions 1 to 10 (up to 213 bytes), the mask of least penalty unless one is asked
// for. The symbol is a square of modules, dark or light, without its quiet zone.
#include <string>
#include <string_view>
#include <vector>

namespace game::online {

class QrCode {
  public:
    static constexpr int MaxVersion = 10;
    static constexpr int MaxBytes = 213; // what version 10 at level M holds in byte mode

    // Encodes `text` in the smallest version it fits (at least `minVersion`); mask -1 picks
    // the one of least penalty, 0..7 forces one. False, leaving the code empty, for a text
    // longer than MaxBytes.
    bool Encode(std::string_view text, int mask = -1, int minVersion = 1);

    int Version() const { return version; }
    int Mask() const { return mask; }
    // Modules per side (17 + 4 * version); 0 when nothing is encoded.
    int Size() const { return size; }
    bool Dark(int x, int y) const { return modules[static_cast<size_t>(y * size + x)] != 0; }
    // Rows top to bottom, '#' dark and '.' light, each row ended by '\n'.
    std::string Rows() const;

  private:
    void DrawFunctionPatterns();
    void DrawFormat(int withMask);
    void DrawVersion();
    void DrawCodewords(const std::vector<unsigned char>& codewords);
    void ApplyMask(int withMask);
    long Penalty() const;
    void Set(int x, int y, bool dark, bool function);

    int version = 0;
    int mask = -1;
    int size = 0;
    std::vector<unsigned char> modules;    // size * size, row by row
    std::vector<unsigned char> isFunction; // the fixed patterns and format areas
};

} // namespace game::online
