#include "engine/core/number_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace engine {

namespace {

// A whole number of any size, little end first, enough to compare a decimal number with a
// point halfway between two floating-point numbers exactly.
class Big {
  public:
    explicit Big(std::uint64_t v) {
        while (v != 0) {
            limbs.push_back(static_cast<std::uint32_t>(v));
            v >>= 32;
        }
    }
    void MulAdd(std::uint32_t m, std::uint32_t add) {
        std::uint64_t carry = add;
        for (std::uint32_t& l : limbs) {
            const std::uint64_t p = std::uint64_t{l} * m + carry;
            l = static_cast<std::uint32_t>(p);
            carry = p >> 32;
        }
        if (carry != 0) {
            limbs.push_back(static_cast<std::uint32_t>(carry));
        }
    }
    void MulPow5(int n) {
        static constexpr std::uint32_t Pow5[] = {1,       5,        25,        125,       625,
                                                 3125,    15625,    78125,     390625,    1953125,
                                                 9765625, 48828125, 244140625, 1220703125};
        for (; n >= 13; n -= 13) {
            MulAdd(Pow5[13], 0);
        }
        MulAdd(Pow5[n], 0);
    }
    void ShiftLeft(int bits) {
        if (limbs.empty()) {
            return;
        }
        const int words = bits / 32;
        const int rest = bits % 32;
        if (rest != 0) {
            std::uint32_t carry = 0;
            for (std::uint32_t& l : limbs) {
                const std::uint32_t next = l >> (32 - rest);
                l = (l << rest) | carry;
                carry = next;
            }
            if (carry != 0) {
                limbs.push_back(carry);
            }
        }
        limbs.insert(limbs.begin(), static_cast<std::size_t>(words), 0u);
    }
    // -1, 0 or 1 as this is below, equal to or above `o`.
    int Compare(const Big& o) const {
        if (limbs.size() != o.limbs.size()) {
            return limbs.size() < o.limbs.size() ? -1 : 1;
        }
        for (std::size_t i = limbs.size(); i-- > 0;) {
            if (limbs[i] != o.limbs[i]) {
                return limbs[i] < o.limbs[i] ? -1 : 1;
            }
        }
        return 0;
    }

  private:
    std::vector<std::uint32_t> limbs; // no leading zero limbs
};

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
int HexValue(char c) {
    if (IsDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
// Whether `text` at `i` starts with `word` (lower case), in any case.
bool StartsWithWord(std::string_view text, std::size_t i, std::string_view word) {
    if (text.size() - i < word.size()) {
        return false;
    }
    for (std::size_t k = 0; k < word.size(); ++k) {
        if (Lower(text[i + k]) != word[k]) {
            return false;
        }
    }
    return true;
}

// An exponent's digits from `i`, kept within a range no number reaches, so that a long run of
// digits cannot overflow it. Leaves `i` after them.
int ReadExponentDigits(std::string_view text, std::size_t& i) {
    int e = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        if (e < 1000000) {
            e = e * 10 + (text[i] - '0');
        }
    }
    return e;
}

// An optional exponent from `i` ("e-12", "P+3"): read only when it has digits, as strtod does.
int ReadExponent(std::string_view text, std::size_t& i, char letter) {
    if (i >= text.size() || Lower(text[i]) != letter) {
        return 0;
    }
    std::size_t j = i + 1;
    bool negative = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
        negative = text[j] == '-';
        ++j;
    }
    if (j >= text.size() || !IsDigit(text[j])) {
        return 0;
    }
    const int e = ReadExponentDigits(text, j);
    i = j;
    return negative ? -e : e;
}

// The numbers of a floating-point type, worked on in double (which holds every float): the
// reader runs once for both types rather than once per type.
struct Grid {
    int bits;         // 24 or 53
    int minQ;         // the exponent of the smallest subnormal's spacing: -149, -1074
    double max;       // the largest finite number
    double minNormal; // the smallest normal number
    int maxPoint;     // a decimal 0.d * 10^point with a larger point is beyond max
    int minPoint;     // and with a smaller one below half the smallest subnormal
    bool narrow;      // float: a double is rounded to the grid by a cast
    template <class T> static constexpr Grid Of() {
        using L = std::numeric_limits<T>;
        return {L::digits,
                L::min_exponent - L::digits,
                L::max(),
                L::min(),
                L::max_exponent10 + 1,
                L::min_exponent10 - L::digits / 3 - 2,
                sizeof(T) < sizeof(double)};
    }
};

// A finite non-negative number of the grid as m * 2^q, m < 2^bits, with the q of its own
// spacing.
void Decompose(const Grid& g, double a, std::uint64_t& m, int& q) {
    if (a == 0) {
        m = 0;
        q = g.minQ;
        return;
    }
    int e = 0;
    std::frexp(a, &e);
    q = std::max(e - g.bits, g.minQ);
    m = static_cast<std::uint64_t>(std::ldexp(a, -q));
}

// The decimal D * 10^e10 (a little more when `sticky`: digits beyond those kept were not all
// zero) against H * 2^f.
int CompareExact(const Big& d, int e10, bool sticky, std::uint64_t h, int f) {
    Big left = d;
    Big right(h);
    if (e10 >= 0) {
        left.MulPow5(e10);
    } else {
        right.MulPow5(-e10);
    }
    const int p2 = e10 - f;
    if (p2 >= 0) {
        left.ShiftLeft(p2);
    } else {
        right.ShiftLeft(-p2);
    }
    const int c = left.Compare(right);
    return c == 0 && sticky ? 1 : c;
}

// The nearest number of the grid (ties to even) to the decimal `digits` * 10^e10, from a guess
// a few steps away at most: each step compares the decimal with the halfway points around the
// guess.
double NearestToDecimal(const Grid& g, const std::string& digits, int e10, bool sticky,
                        bool& outOfRange) {
    Big d(0);
    for (char c : digits) {
        d.MulAdd(10, static_cast<std::uint32_t>(c - '0'));
    }
    // The guess: the first 19 digits, scaled in double.
    std::uint64_t lead = 0;
    const std::size_t leadDigits = std::min<std::size_t>(digits.size(), 19);
    for (std::size_t k = 0; k < leadDigits; ++k) {
        lead = lead * 10 + static_cast<std::uint64_t>(digits[k] - '0');
    }
    static constexpr double Pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    double guess = static_cast<double>(lead);
    for (int e = e10 + static_cast<int>(digits.size() - leadDigits); e != 0;) {
        const int step = e > 0 ? std::min(e, 22) : std::max(e, -22);
        guess = step > 0 ? guess * Pow10[step] : guess / Pow10[-step];
        e -= step;
    }
    double a = !(guess < g.max) ? g.max : g.narrow ? static_cast<float>(guess) : guess;

    bool exact = false;
    for (int guard = 0; guard < 400; ++guard) {
        std::uint64_t m = 0;
        int q = 0;
        Decompose(g, a, m, q);
        const int up = CompareExact(d, e10, sticky, 2 * m + 1, q - 1);
        if (up > 0 || (up == 0 && (m & 1) != 0)) {
            if (a == g.max) {
                outOfRange = true;
                return std::numeric_limits<double>::infinity();
            }
            a += std::ldexp(1.0, q);
            continue;
        }
        if (m != 0) {
            // Below a power of two the spacing is half as wide.
            const bool widerBelow = m == (std::uint64_t{1} << (g.bits - 1)) && q > g.minQ;
            const int down = widerBelow ? CompareExact(d, e10, sticky, 4 * m - 1, q - 2)
                                        : CompareExact(d, e10, sticky, 2 * m - 1, q - 1);
            if (down < 0 || (down == 0 && (m & 1) != 0)) {
                a -= std::ldexp(1.0, widerBelow ? q - 1 : q);
                continue;
            }
        }
        exact = a < g.minNormal && CompareExact(d, e10, sticky, m, q) == 0;
        break;
    }
    if (a < g.minNormal && !exact) {
        outOfRange = true;
    }
    return a;
}

// The nearest number of the grid (ties to even) to mantissa * 2^e2, a little more when
// `sticky`.
double NearestToBinary(const Grid& g, std::uint64_t mantissa, int e2, bool sticky,
                       bool& outOfRange) {
    if (mantissa == 0) {
        return 0;
    }
    int length = 0;
    while (length < 64 && (mantissa >> length) != 0) {
        ++length;
    }
    int q = std::max(e2 + length - g.bits, g.minQ);
    const int shift = q - e2;
    std::uint64_t r = mantissa;
    bool inexact = sticky;
    if (shift <= 0) {
        q = e2; // every bit fits
    } else {
        const std::uint64_t dropped =
            shift >= 64 ? mantissa : mantissa & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = shift > 64 ? 0 : std::uint64_t{1} << (shift - 1);
        r = shift >= 64 ? 0 : mantissa >> shift;
        inexact = inexact || dropped != 0;
        if (shift <= 64 && (dropped > half || (dropped == half && (sticky || (r & 1) != 0)))) {
            ++r;
        }
    }
    const double value = std::ldexp(static_cast<double>(r), q);
    if (value > g.max) {
        outOfRange = true;
        return std::numeric_limits<double>::infinity();
    }
    if (value < g.minNormal && inexact) {
        outOfRange = true;
    }
    return value;
}

NumberRead Read(std::string_view text, const Grid& g, double& out) {
    NumberRead read;
    out = 0; // what strtod gives back for a text that is not a number
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    auto finish = [&](double magnitude, std::size_t end) {
        out = negative ? -magnitude : magnitude;
        read.used = end;
        return read;
    };
    if (StartsWithWord(text, i, "inf")) {
        const std::size_t end = StartsWithWord(text, i, "infinity") ? i + 8 : i + 3;
        return finish(std::numeric_limits<double>::infinity(), end);
    }
    if (StartsWithWord(text, i, "nan")) {
        std::size_t end = i + 3;
        if (end < text.size() && text[end] == '(') {
            std::size_t j = end + 1;
            while (j < text.size() && (IsDigit(text[j]) || text[j] == '_' ||
                                       (Lower(text[j]) >= 'a' && Lower(text[j]) <= 'z'))) {
                ++j;
            }
            if (j < text.size() && text[j] == ')') {
                end = j + 1;
            }
        }
        return finish(std::numeric_limits<double>::quiet_NaN(), end);
    }
    if (i + 1 < text.size() && text[i] == '0' && Lower(text[i + 1]) == 'x') {
        std::size_t j = i + 2;
        std::uint64_t mantissa = 0;
        int e2 = 0;
        bool sticky = false;
        bool any = false;
        bool point = false;
        int kept = 0; // significant hex digits in the mantissa
        for (; j < text.size(); ++j) {
            if (text[j] == '.' && !point) {
                point = true;
                continue;
            }
            const int h = HexValue(text[j]);
            if (h < 0) {
                break;
            }
            any = true;
            if (kept < 15) {
                mantissa = mantissa * 16 + static_cast<std::uint64_t>(h);
                kept += mantissa != 0 ? 1 : 0;
                e2 -= point ? 4 : 0;
            } else {
                sticky = sticky || h != 0;
                e2 += point ? 0 : 4;
            }
        }
        if (any) {
            const int e = ReadExponent(text, j, 'p');
            return finish(NearestToBinary(g, mantissa, e2 + e, sticky, read.outOfRange), j);
        }
        // "0x" with no digit after it: the number is the 0.
        return finish(0, i + 1);
    }
    // Decimal: the significant digits (the first 800 are enough to decide any rounding) and
    // where the point is, as the number 0.d1d2d3... * 10^point.
    std::string digits;
    bool sticky = false;
    bool any = false;
    bool seenPoint = false;
    int point = 0;
    std::size_t j = i;
    for (; j < text.size(); ++j) {
        const char c = text[j];
        if (c == '.' && !seenPoint) {
            seenPoint = true;
            continue;
        }
        if (!IsDigit(c)) {
            break;
        }
        any = true;
        if (digits.empty() && c == '0') {
            point -= seenPoint ? 1 : 0;
            continue;
        }
        if (digits.size() < 800) {
            digits.push_back(c);
        } else {
            sticky = sticky || c != '0';
        }
        point += seenPoint ? 0 : 1;
    }
    if (!any) {
        return read; // nothing read, not even the sign
    }
    const int e = ReadExponent(text, j, 'e');
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
    }
    if (digits.empty()) {
        return finish(0, j);
    }
    point += e;
    // Far beyond either end of the type's range, whatever the digits are.
    if (point > g.maxPoint) {
        read.outOfRange = true;
        return finish(std::numeric_limits<double>::infinity(), j);
    }
    if (point < g.minPoint) {
        read.outOfRange = true;
        return finish(0, j);
    }
    const int e10 = point - static_cast<int>(digits.size());
    return finish(NearestToDecimal(g, digits, e10, sticky, read.outOfRange), j);
}

} // namespace

NumberRead ReadNumber(std::string_view text, double& out) {
    static constexpr Grid Doubles = Grid::Of<double>();
    return Read(text, Doubles, out);
}

NumberRead ReadNumber(std::string_view text, float& out) {
    static constexpr Grid Floats = Grid::Of<float>();
    double wide = 0;
    const NumberRead read = Read(text, Floats, wide);
    out = static_cast<float>(wide); // a number of the float grid, an infinity or a NaN
    return read;
}

} // namespace engine
