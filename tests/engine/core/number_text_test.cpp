// ReadNumber against the C library's strtod and strtof, which the engine used to call: the
// same value to the bit, the same number of characters taken, and the same out-of-range
// verdict (errno ERANGE), for a table of texts, for points exactly halfway between two
// neighbouring floating-point numbers (and just either side of them), and for a seeded
// sweep of random texts.
#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/number_text.hpp"
#include "engine/core/random.hpp"

namespace engine {
namespace {

template <class T> std::uint64_t Bits(T v) {
    if constexpr (sizeof(T) == 4) {
        std::uint32_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        return b;
    } else {
        std::uint64_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        return b;
    }
}

// One text through both readers; a gtest failure naming the text when they differ.
template <class T> void ExpectSameAsLibrary(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    T wanted{};
    if constexpr (sizeof(T) == 4) {
        wanted = std::strtof(text.c_str(), &end);
    } else {
        wanted = std::strtod(text.c_str(), &end);
    }
    const bool wantedRange = errno == ERANGE;
    const auto wantedUsed = static_cast<std::size_t>(end - text.c_str());

    T got{};
    const NumberRead read = ReadNumber(text, got);
    const char* type = sizeof(T) == 4 ? "float" : "double";
    EXPECT_EQ(read.used, wantedUsed) << type << " '" << text << "'";
    if (std::isnan(wanted)) {
        EXPECT_TRUE(std::isnan(got)) << type << " '" << text << "'";
        EXPECT_EQ(std::signbit(got), std::signbit(wanted)) << type << " '" << text << "'";
    } else {
        EXPECT_EQ(Bits(got), Bits(wanted))
            << type << " '" << text << "': " << static_cast<double>(got) << " against "
            << static_cast<double>(wanted);
    }
    // Whether a text just under the smallest normal number, rounding up to it, is out of range
    // is each C library's choice (x86 detects tininess after rounding, ARM before); the value
    // is what is compared there.
    if (std::fabs(wanted) != std::numeric_limits<T>::min()) {
        EXPECT_EQ(read.outOfRange, wantedRange) << type << " '" << text << "'";
    }
}

void ExpectBoth(const std::string& text) {
    ExpectSameAsLibrary<float>(text);
    ExpectSameAsLibrary<double>(text);
}

TEST(ReadNumber, ReadsEveryTextAsTheCLibraryDoes) {
    const std::vector<std::string> texts = {
        // what scripts, options and text tags write
        "0",
        "1",
        "-1",
        "+1",
        "0.5",
        ".5",
        "5.",
        "1.25",
        "-0",
        "-0.0",
        "007",
        "3.3",
        "0.1",
        "1080",
        "1920",
        "12.75",
        "0.016666666666666666",
        "60",
        "86400",
        "1e3",
        "1E3",
        "2.5e-3",
        "1e+2",
        "150%",
        "12px",
        "1.5,2",
        " 42",
        "\t\n 7",
        "1.0.0",
        "1..2",
        "--1",
        "+-1",
        "-",
        "+",
        ".",
        "",
        "e5",
        ".e5",
        "1e",
        "1e+",
        "1e-",
        "1ex",
        "1e5x",
        "0x",
        "0x1",
        "0X1A",
        "0x1p4",
        "0x.8",
        "0x1.8p1",
        "0x1p-1074",
        "0x1p-1075",
        "0x1p-149",
        "0x1p-150",
        "0x1.fffffffffffffp1023",
        "0x1p1024",
        "0x1p128",
        "0xg",
        "-0x10",
        "0x1P+3q",
        "0x123456789abcdef0123p0",
        "0x0.00000000000000001p0",
        // infinities and NaNs, which the callers refuse after reading
        "inf",
        "-inf",
        "INF",
        "infinity",
        "Infinity",
        "infinit",
        "infx",
        "nan",
        "-nan",
        "NaN",
        "nan()",
        "nan(123abc_)",
        "nan(",
        "nan(x",
        "in",
        "na",
        // near the ends of each type's range
        "3.4028234663852886e38",
        "3.4028235677973366e38",
        "3.402823669e38",
        "1e38",
        "1e39",
        "1.7976931348623157e308",
        "1.7976931348623158e308",
        "1.797693134862316e308",
        "1e308",
        "1e309",
        "1e400",
        "-1e400",
        "1.1754943508222875e-38",
        "1.17549421e-38",
        "1e-38",
        "1.4e-45",
        "7e-46",
        "7.1e-46",
        "1e-46",
        "1e-50",
        "2.2250738585072014e-308",
        "2.2250738585072011e-308",
        "4.9406564584124654e-324",
        "2.4703282292062328e-324",
        "2.4703282292062327e-324",
        "1e-320",
        "1e-324",
        "1e-400",
        "0e999999999",
        "1e-999999999",
        "1e999999999",
        "0.0000000000000000000000000000000000000000000001",
        // many digits, and texts whose rounding only the last of them decides
        "9007199254740993",
        "9007199254740992.5",
        "9007199254740993.0000000000000000001",
        "16777217",
        "16777217.000000001",
        "33554435",
        "123456789012345678901234567890",
        "0.30000000000000004",
        "0.3000000000000000444089209850062616169452667236328125",
        "0.30000000000000001665334536937734810635447502136230468749",
        "0.30000000000000001665334536937734810635447502136230468751",
        std::string(900, '1'),
        "0." + std::string(850, '0') + "1",
        std::string(850, '9') + "e-850",
    };
    for (const std::string& text : texts) {
        ExpectBoth(text);
    }
}

// The decimal expansion of a value, exactly (the host's printf prints it so).
template <class Wide> std::string Exact(Wide v) {
    char buffer[1200];
    if constexpr (std::is_same_v<Wide, long double>) {
        std::snprintf(buffer, sizeof buffer, "%.800Le", v);
    } else {
        std::snprintf(buffer, sizeof buffer, "%.800e", v);
    }
    std::string s = buffer;
    const std::size_t e = s.find('e');
    std::size_t last = s.find_last_not_of('0', e - 1);
    return s.substr(0, last + 1) + s.substr(e);
}

// A text just above the number written (one more digit far down).
std::string JustAbove(const std::string& exact) {
    const std::size_t e = exact.find('e');
    std::string mantissa = exact.substr(0, e);
    if (mantissa.find('.') == std::string::npos) {
        mantissa += ".";
    }
    return mantissa + "000000000000000000001" + exact.substr(e);
}

TEST(ReadNumber, RoundsPointsHalfwayBetweenNeighboursToEvenAndPointsBesideThemToTheNearer) {
    // A double's halfway point is exact only in a long double wider than it: not on 32-bit ARM,
    // where the doubles are left to the random texts below.
    constexpr bool wideLongDouble = LDBL_MANT_DIG >= 64;
    Random random(11);
    for (int i = 0; i < 300; ++i) {
        // Floats: the halfway point is exact in double.
        const std::uint32_t fb = random.NextU32() & 0x7fffffffu;
        float f = 0;
        std::memcpy(&f, &fb, sizeof f);
        if (!(f < FLT_MAX)) {
            continue;
        }
        const double fm =
            (static_cast<double>(f) + static_cast<double>(std::nextafter(f, FLT_MAX))) / 2;
        ExpectSameAsLibrary<float>(Exact(fm));
        ExpectSameAsLibrary<float>(JustAbove(Exact(fm)));
        ExpectSameAsLibrary<float>("-" + Exact(fm));
        // Doubles: exact in the host's long double.
        const std::uint64_t db =
            (std::uint64_t{random.NextU32()} << 32 | random.NextU32()) & 0x7fffffffffffffffull;
        double d = 0;
        std::memcpy(&d, &db, sizeof d);
        if (!wideLongDouble || !(d < DBL_MAX)) {
            continue;
        }
        const long double dm =
            (static_cast<long double>(d) + static_cast<long double>(std::nextafter(d, DBL_MAX))) /
            2;
        ExpectSameAsLibrary<double>(Exact(dm));
        ExpectSameAsLibrary<double>(JustAbove(Exact(dm)));
    }
}

TEST(ReadNumber, ReadsRandomTextsAsTheCLibraryDoes) {
    Random random(5);
    const std::string alphabet = "0123456789.eE+-x";
    for (int i = 0; i < 4000; ++i) {
        // Mostly well-formed numbers of every size, some of them broken at a random place.
        std::string text;
        if (random.NextU32() % 4 == 0) {
            text += random.NextU32() % 2 == 0 ? "-" : "+";
        }
        const int digits = 1 + static_cast<int>(random.NextU32() % 25);
        const int point = static_cast<int>(random.NextU32() % (digits + 1));
        for (int k = 0; k < digits; ++k) {
            if (k == point) {
                text += '.';
            }
            text += static_cast<char>('0' + random.NextU32() % 10);
        }
        if (random.NextU32() % 2 == 0) {
            text += "e" + std::to_string(static_cast<int>(random.NextU32() % 700) - 350);
        }
        if (random.NextU32() % 5 == 0) {
            text.insert(random.NextU32() % (text.size() + 1), 1,
                        alphabet[random.NextU32() % alphabet.size()]);
        }
        ExpectBoth(text);
    }
}

} // namespace
} // namespace engine
