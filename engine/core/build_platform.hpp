#pragma once
// The system this build is for, by the names Engine::platform uses.
namespace engine {

inline const char* BuildPlatform() {
#if defined(__EMSCRIPTEN__)
    return "web";
#elif defined(__ANDROID__)
    return "android";
#elif defined(__APPLE__)
    return "mac";
#elif defined(_WIN32)
    return "windows";
#else
    return "linux";
#endif
}

} // namespace engine
