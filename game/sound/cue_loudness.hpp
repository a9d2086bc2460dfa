#pragma once
// How loud each cue of the sound manager is as the game plays it: its clip at the level the
// scene gives its audio source, measured by the loudest 50 ms (full band and through the
// phone's 400 Hz high-pass). The cue table in docs/sound.md is made from this.
#include <string>
#include <vector>

#include "engine/audio/loudness.hpp"

namespace game {

class SoundManager;

struct CueLoudness {
    std::string cue;
    float sceneVolume = 1;
    float seconds = 0;
    engine::loudness::Figures played; // the clip at the scene's volume
};

std::vector<CueLoudness> MeasureCues(const SoundManager& manager);
// A Markdown table, loudest on the phone first.
std::string LoudnessTable(std::vector<CueLoudness> cues);

} // namespace game
