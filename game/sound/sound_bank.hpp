#pragma once
// Every sound of the game, synthesized once at start-up into the global clip bank. A cue's
// clip is named "Flinch.<cue field>", e.g. "Flinch.slap", which is what scenes give their
// audio sources.
#include <string>

namespace game {

// Builds all clips the first time it is called in a process; later calls do nothing.
void BuildSoundClips();

inline std::string SoundClipName(const std::string& cueField) {
    return "Flinch." + cueField;
}

} // namespace game
