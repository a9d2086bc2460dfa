/*
 * Walks the sound manager's cue fields, measures each cue's clip at its source's volume, and
 * prints the figures as Markdown. The first function yields rows in field order; the second takes
 * such rows and orders them by loudness.
 */
#include "game/sound/cue_loudness.hpp"

#include <algorithm>
#include <cstdio>

#include "engine/audio/audio_source.hpp"
#include "engine/audio/clip.hpp"
#include "game/sound/sound_bank.hpp"
#include "game/sound/sound_manager.hpp"

namespace game {

std::vector<CueLoudness> MeasureCues(const SoundManager& manager) {
    std::vector<CueLoudness> out;
    for (const SoundManager::CueField& field : SoundManager::CueFields()) {
        const engine::AudioSource* source = manager.*field.member;
        // A cue with no source, or below with no clip, gets no row, so the result can be shorter
        // than the field list.
        if (!source) {
            continue;
        }
        auto clip = engine::ClipBank::Global().Get(source->clipName);
        if (!clip) {
            continue;
        }
        CueLoudness c;
        c.cue = field.name;
        c.sceneVolume = source->volume;
        c.seconds = clip->Seconds();
        // Volume counts here: a clip at -14 dB with volume 0.5 reads about -20.
        c.played = engine::loudness::Measure(*clip, source->volume);
        out.push_back(c);
    }
    return out;
}

std::string LoudnessTable(std::vector<CueLoudness> cues) {
    // Equal levels keep their incoming order; the by-value parameter leaves the caller's vector
    // unsorted.
    std::stable_sort(cues.begin(), cues.end(), [](const CueLoudness& a, const CueLoudness& b) {
        return a.played.phoneDb > b.played.phoneDb;
    });
    std::string table =
        "| cue | length s | scene volume | peak dBFS | loudest 50 ms dBFS | through 400 Hz "
        "high-pass dBFS |\n|---|---:|---:|---:|---:|---:|\n";
    char line[160];
    for (const CueLoudness& c : cues) {
        // snprintf cuts a row at 159 characters plus the terminator.
        std::snprintf(line, sizeof line, "| %s | %.2f | %.2f | %.1f | %.1f | %.1f |\n",
                      c.cue.c_str(), static_cast<double>(c.seconds),
                      static_cast<double>(c.sceneVolume), static_cast<double>(c.played.peakDb),
                      static_cast<double>(c.played.loudestDb),
                      static_cast<double>(c.played.phoneDb));
        table += line;
    }
    return table;
}

} // namespace game
