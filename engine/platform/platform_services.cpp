// Platform services every backend shares: they depend on nothing but the C library.
// (PlatformEvent::Key lives with the rest of the input types in engine/core/input.cpp.)
#include <cstring>
#include <ctime>
#include <string>

#include "engine/platform/backend.hpp"

namespace engine {

namespace {

// Longer addresses are refused: some browsers and xdg-open handlers truncate beyond this.
constexpr size_t MaxUrlLength = 2048;

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (s.size() < n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

#ifdef __GLIBC__
// The daily reward compares these dates: a clock that wraps to 1901 would stop it for good.
static_assert(sizeof(std::time_t) >= 8,
              "32-bit glibc builds need _TIME_BITS=64 for dates past 2038");
#endif

namespace {
std::function<std::string()>& DateTimeSource() {
    static std::function<std::string()> source;
    return source;
}
} // namespace

void SetLocalDateTimeSource(std::function<std::string()> source) {
    DateTimeSource() = std::move(source);
}

std::string LocalDateTimeText() {
    if (DateTimeSource()) {
        return DateTimeSource()();
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        return "1970-01-01 00:00:00";
    }
    return DateTimeText(local);
}

// The fields written out by hand as strftime's "%Y-%m-%d %H:%M:%S" writes them: the page's
// C library has strftime only in a large piece of JavaScript.
std::string DateTimeText(const std::tm& t) {
    std::string text = std::to_string(t.tm_year + 1900);
    auto field = [&text](char before, int value) {
        text += before;
        if (value >= 0 && value < 10) {
            text += '0';
        }
        text += std::to_string(value);
    };
    field('-', t.tm_mon + 1);
    field('-', t.tm_mday);
    field(' ', t.tm_hour);
    field(':', t.tm_min);
    field(':', t.tm_sec);
    return text;
}

bool IsOpenableUrl(const std::string& url) {
    if (url.empty() || url.size() > MaxUrlLength) {
        return false;
    }
    size_t schemeLength = 0;
    if (StartsWithNoCase(url, "https://")) {
        schemeLength = 8;
    } else if (StartsWithNoCase(url, "http://")) {
        schemeLength = 7;
    } else {
        return false;
    }
    if (url.size() == schemeLength || url[schemeLength] == '/') {
        return false; // no host
    }
    // Printable ASCII only: spaces, control bytes and raw UTF-8 (which hides C1 controls and
    // look-alike characters) must arrive percent-encoded.
    for (char ch : url) {
        auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F) {
            return false;
        }
    }
    return true;
}

} // namespace engine
