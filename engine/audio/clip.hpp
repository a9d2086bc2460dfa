#pragma once
// A clip: mono float samples built by the synthesizer at start-up. No sound files.
#include <string>
#include <vector>

namespace engine {

struct AudioClip {
    std::string name;
    int sampleRate = 48000;
    std::vector<float> samples; // mono, -1..1
    float Seconds() const {
        return sampleRate > 0 ? static_cast<float>(samples.size()) / sampleRate : 0.0f;
    }
};

} // namespace engine
