/*
 * Checks the filter that decides whether an address may be opened, and two functions that write a
 * date and time as text. The filter runs over a table of addresses. DateTimeText is compared with
 * strftime on the same std::tm, while the local clock's text can only be checked for its shape and
 * ranges, since its value is not known beforehand.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <ctime>
#include <string>

#include "engine/platform/backend.hpp"

namespace engine {
namespace {

TEST(IsOpenableUrl, LetsOnlyPlainHttpAndHttpsAddressesOut) {
    struct Case {
        std::string url;
        bool openable;
    } cases[] = {
        {"https://example.com", true},
        {"http://example.com/path?q=1&r=2#frag", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"https://example.com/a%20b", true},
        {"", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"ftp://example.com", false},
        {"-x", false},
        {"--help https://example.com", false},
        {"https://a b", false},
        {"https://example.com/\n", false},
        {"https://example.com/\t", false},
        {std::string("https://exa\0mple.com", 20), false},
        {"https://example.com/\x7f", false},
        {"https://ex\xc3\xa4mple.com", false}, // raw UTF-8 must come percent-encoded
        {"https://", false},
        {"http:///path-without-host", false},
        {"https:example.com", false},
        {" https://example.com", false},
        {"https://example.com/" + std::string(2048 - 20, 'a'), true},
        {"https://example.com/" + std::string(2048 - 19, 'a'), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsOpenableUrl(c.url), c.openable) << '"' << c.url.substr(0, 60) << '"';
    }
}

TEST(DateTimeText, WritesWhatStrftimeWrites) {
    struct Case {
        int year, month, day, hour, minute, second;
    };
    const Case cases[] = {
        {2026, 12, 22, 19, 31, 25}, {2027, 1, 1, 0, 0, 0}, {2038, 1, 19, 3, 14, 8},
        {1970, 1, 1, 0, 0, 0},      {2099, 9, 9, 9, 9, 9}, {2026, 10, 10, 10, 10, 10},
        {2026, 6, 30, 23, 59, 60},  {999, 3, 4, 5, 6, 7},  {12345, 11, 30, 12, 0, 59},
    };
    for (const Case& c : cases) {
        std::tm t{};
        // std::tm counts years from 1900 and months from 0: December 2026 is stored as 126 and 11,
        // and the year 999 as -901.
        t.tm_year = c.year - 1900;
        t.tm_mon = c.month - 1;
        t.tm_mday = c.day;
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        t.tm_sec = c.second;
        char expected[64];
        // strftime returns 0 when the text does not fit and leaves the buffer's contents
        // unspecified, so this is asserted before the comparison.
        ASSERT_GT(std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M:%S", &t), 0u);
        EXPECT_EQ(DateTimeText(t), expected);
    }
}

TEST(LocalDateTimeText, HasTheStoredFormat) {
    std::string text = LocalDateTimeText();
    // Asserted first, because the loop and the substr calls below index fixed positions up to 18.
    ASSERT_EQ(text.size(), 19u) << text;
    const std::string shape = "dddd-dd-dd dd:dd:dd";
    for (size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == 'd') {
            // isdigit is undefined for a negative char, hence the cast.
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[i]))) << text;
        } else {
            EXPECT_EQ(text[i], shape[i]) << text;
        }
    }
    int month = std::stoi(text.substr(5, 2)), day = std::stoi(text.substr(8, 2));
    int hour = std::stoi(text.substr(11, 2)), minute = std::stoi(text.substr(14, 2));
    EXPECT_TRUE(month >= 1 && month <= 12) << text;
    EXPECT_TRUE(day >= 1 && day <= 31) << text;
    EXPECT_TRUE(hour >= 0 && hour <= 23) << text;
    EXPECT_TRUE(minute >= 0 && minute <= 59) << text;
}

} // namespace
} // namespace engine
