#pragma once
// The synthesizer: every cue and every music loop is built here, in code, at start-up, so the
// game ships no sound files. Sounds are described as data (layers of oscillators with an
// envelope and a filter; songs as step patterns) and rendered once into AudioClips. Rendering
// is deterministic: the same description always gives the same samples, noise included.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/clip.hpp"

namespace engine::synth {

enum class Wave {
    Sine,
    Square, // with a duty cycle
    Saw,
    Triangle,
    Noise, // white; the frequency is ignored, colour it with the filter
};

// Attack, decay and release in seconds; sustain is a level from 0 to 1. Decay and release
// fall along a curve that lands on the target with zero slope, which sounds like a natural
// decay and ends a layer without a click. Attack and release are never shorter than a couple
// of milliseconds for the same reason.
struct Envelope {
    float attack = 0.002f;
    float decay = 0.1f;
    float sustain = 0.6f;
    float release = 0.05f;
};

enum class FilterKind { None, LowPass, HighPass };

// A resonant two-pole filter whose cutoff can sweep exponentially over the layer.
struct Filter {
    FilterKind kind = FilterKind::None;
    float cutoffStart = 2000.0f; // Hz
    float cutoffEnd = 0.0f;      // Hz at the layer's end; 0 holds cutoffStart
    float resonance = 0.707f;    // Q: 0.707 is flat, higher rings at the cutoff
};

// One layer of a sound: oscillator (plus optional noise) -> filter -> envelope -> gain.
struct Layer {
    Wave wave = Wave::Sine;
    float freqStart = 440.0f; // Hz
    float freqEnd = 0.0f;     // Hz at the layer's end, reached exponentially; 0 holds freqStart
    float duty = 0.5f;        // square only: the fraction of each period spent high
    float seconds = 0.2f;     // the layer's whole length, release included
    float delay = 0.0f;       // seconds from the clip's start to this layer's start
    Envelope env;
    Filter filter;
    float vibratoHz = 0.0f;
    float vibratoSemitones = 0.0f; // depth either side of the pitch
    float noiseMix = 0.0f;         // 0..1: share of white noise blended into the oscillator
    float gain = 1.0f;
    uint32_t seed = 1; // for the noise
};

// Sums the layers into one clip as long as the longest layer (delay included). A sum that
// would pass full scale is scaled down as a whole rather than clipped. Bad values get a log
// line naming the clip and a safe default; a layer with no length is skipped.
AudioClip Render(std::string name, const std::vector<Layer>& layers, int sampleRate = 48000);

// Render a few layers at a time, for a host that cannot spare the whole time at once (the
// page makes its sounds between frames). The samples are the ones Render gives.
class LayerRenderer {
  public:
    LayerRenderer(std::string name, const std::vector<Layer>& layers, int sampleRate = 48000);
    ~LayerRenderer();
    LayerRenderer(const LayerRenderer&) = delete;
    LayerRenderer& operator=(const LayerRenderer&) = delete;

    // Renders up to `layers` more layers; true once the clip is complete.
    bool Step(int layers);
    // Completes the clip if need be and hands it over; call it once.
    AudioClip Finish();

  private:
    struct State;
    std::unique_ptr<State> state;
};

// One instrument playing one pattern. The pattern is one token per step, separated by
// spaces, and repeats until the song ends:
//   "C4", "F#3", "Bb2"  a note (C4 = MIDI 60, A4 = 440 Hz)
//   "60"                a MIDI note number
//   "x"                 a hit at the instrument's own freqStart (drums)
//   "."                 a rest
//   "-"                 holds the note before it one more step
// A note replaces the instrument's pitch; a pitch sweep keeps its ratio, so a kick's drop
// follows the note. The instrument's `seconds` is ignored (the note's length decides: the
// held steps plus the release), its delay shifts every note (a flam or a lazy feel).
struct Track {
    std::string name; // for log lines
    Layer instrument;
    std::string pattern;
};

struct Song {
    float bpm = 120.0f;
    int stepsPerBeat = 4;
    int beatsPerBar = 4;
    int bars = 4;
    std::vector<Track> tracks;
};

// Renders the song into a clip exactly `bars` bars long (SongFrames). Release tails that run
// past the end wrap around onto the start, so the clip loops without a seam.
AudioClip Sequence(std::string name, const Song& song, int sampleRate = 48000);

// Sequence a few notes at a time, as LayerRenderer does for Render. The samples are the ones
// Sequence gives.
class SongRenderer {
  public:
    SongRenderer(std::string name, Song song, int sampleRate = 48000);
    ~SongRenderer();
    SongRenderer(const SongRenderer&) = delete;
    SongRenderer& operator=(const SongRenderer&) = delete;

    // Renders up to `notes` more notes; true once the song is complete.
    bool Step(int notes);
    // Completes the song if need be and hands over the clip; call it once.
    AudioClip Finish();

  private:
    struct State;
    std::unique_ptr<State> state;
};

// The exact length in samples of the clip Sequence builds.
int64_t SongFrames(const Song& song, int sampleRate = 48000);

// "C4" -> 60, "A4" -> 69, "F#3" -> 54, "Bb2" -> 46, "60" -> 60; octaves from -1; nothing for
// anything that is not a note from 0 to 127.
std::optional<int> ParseNote(std::string_view token);

// Equal temperament, A4 (69) = 440 Hz.
float MidiToHz(float note);

} // namespace engine::synth
