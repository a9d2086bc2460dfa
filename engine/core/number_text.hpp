#pragma once
// Reading a number from text as the C library's strtod and strtof read it (leading white
// space, a sign, decimal digits with an exponent, hexadecimal with a binary exponent, "inf",
// "infinity", "nan", "nan(...)"), correctly rounded to the nearest float or double, ties to
// even. The C library's readers carry a long-double scanner the page's module would otherwise
// have to hold; this one works on a small big-number of its own.
#include <cstddef>
#include <string_view>

namespace engine {

struct NumberRead {
    // How many characters of the text the number took: 0 when the text does not start with
    // one (after white space), as strtod leaves `end` at the start.
    std::size_t used = 0;
    // The number is finite in the text but too large for the type (the value is then an
    // infinity) or so small that it is not a normal number (the value is then subnormal or 0):
    // where strtod sets errno to ERANGE.
    bool outOfRange = false;
};

NumberRead ReadNumber(std::string_view text, double& out);
NumberRead ReadNumber(std::string_view text, float& out);

} // namespace engine
