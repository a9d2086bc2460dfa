#pragma once
// Every sound of the game, synthesized once per process into the global clip bank. A cue's
// clip is named "Flinch.<cue field>", e.g. "Flinch.slap", which is what scenes give their
// audio sources.
#include <string>

namespace game {

// Hands every clip to the clip bank to be made later (engine::ClipBank::AddPending): when a
// sound first asks for it, or in the host's spare time. The first call in a process does
// it; later calls do nothing.
void QueueSoundClips();
// Queues the clips if that has not been done and makes every one not made yet.
void BuildSoundClips();

inline std::string SoundClipName(const std::string& cueField) {
    return "Flinch." + cueField;
}

} // namespace game
