#pragma once
// How loud a clip sounds, not how high its peak is: the RMS of its loudest short window, in
// dB below full scale, measured as it is and through a high-pass filter (a phone's small
// speaker gives next to nothing below about 400 Hz, so what passes the filter is what a phone
// player hears). Used to balance the cues against each other.
#include <vector>

namespace engine {

struct AudioClip;

namespace loudness {

// The loudest window for a short cue: a slap is over in well under a tenth of a second.
inline constexpr float ShortWindowSeconds = 0.05f;
// Below this a phone speaker gives almost nothing.
inline constexpr float PhoneHighPassHz = 400.0f;
// What a window of silence measures.
inline constexpr float SilenceDb = -120.0f;

struct Figures {
    float peakDb = SilenceDb;    // the highest sample
    float loudestDb = SilenceDb; // RMS of the loudest window, full band
    float phoneDb = SilenceDb;   // the same through the phone's high-pass
};

// RMS in dBFS of the loudest window of `windowSeconds` (every position); the whole clip when
// it is shorter than the window.
float LoudestWindowDb(const std::vector<float>& samples, int sampleRate, float windowSeconds);
// Peak, loudest window and the phone's loudest window (through a second-order Butterworth
// high-pass at PhoneHighPassHz), each scaled by `gain` first (the level a scene plays the clip
// at). One pass over the clip, no copy of it.
Figures Measure(const AudioClip& clip, float gain = 1.0f, float windowSeconds = ShortWindowSeconds);

float ToDb(float amplitude);

} // namespace loudness
} // namespace engine
