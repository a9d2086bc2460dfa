#include "engine/core/file_io.hpp"

#include <cstdio>

namespace engine {

bool ReadWholeFile(const std::string& path, std::string& out, size_t limit) {
    out.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        return false;
    }
    char buffer[16384];
    bool ok = true;
    for (;;) {
        size_t n = std::fread(buffer, 1, sizeof buffer, f);
        out.append(buffer, n);
        if (out.size() > limit) {
            ok = false;
            break;
        }
        if (n < sizeof buffer) {
            ok = std::ferror(f) == 0;
            break;
        }
    }
    std::fclose(f);
    return ok;
}

} // namespace engine
