#include "game/sound/sound_bank.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/audio_source.hpp"
#include "engine/audio/loudness.hpp"
#include "engine/audio/synth.hpp"

namespace game {

namespace {

using engine::AudioClip;
using engine::synth::Envelope;
using engine::synth::Filter;
using engine::synth::FilterKind;
using engine::synth::Layer;
using engine::synth::Song;
using engine::synth::Track;
using engine::synth::Wave;

// Levels on a phone (the loudest 50 ms through a 400 Hz high-pass, dBFS, before the scene's
// own volume): the slap above everything, the other match cues under it, the menu's clicks
// and swishes under those, the music well below all of them. docs/sound.md has the table.
constexpr float SlapDb = -7.0f;
constexpr float MatchCueDb = -14.0f;
constexpr float MenuCueDb = -16.0f;
constexpr float MusicDb = -24.0f;

float Hz(const char* note) {
    return engine::synth::MidiToHz(static_cast<float>(engine::synth::ParseNote(note).value_or(69)));
}

// A layer that strikes and dies away: no sustain, so `decay` is how long it rings.
Layer Hit(Wave wave, float from, float to, float seconds, float decay, float gain) {
    Layer l;
    l.wave = wave;
    l.freqStart = from;
    l.freqEnd = to;
    l.seconds = seconds;
    l.env = Envelope{.attack = 0.001f, .decay = decay, .sustain = 0.0f, .release = 0.01f};
    l.gain = gain;
    return l;
}

Layer Noise(float seconds, float decay, float gain, Filter filter, uint32_t seed) {
    Layer l = Hit(Wave::Noise, 440.0f, 0.0f, seconds, decay, gain);
    l.filter = filter;
    l.seed = seed;
    return l;
}

Filter LowPass(float from, float to = 0.0f, float q = 0.707f) {
    return Filter{FilterKind::LowPass, from, to, q};
}

Filter HighPass(float from, float to = 0.0f, float q = 0.707f) {
    return Filter{FilterKind::HighPass, from, to, q};
}

Layer At(Layer l, float delay) {
    l.delay = delay;
    return l;
}

// One note of a tune: a short attack, held, then released.
Layer Note(Wave wave, float hz, float seconds, float gain, float delay) {
    Layer l;
    l.wave = wave;
    l.freqStart = hz;
    l.seconds = seconds;
    l.delay = delay;
    l.env = Envelope{.attack = 0.005f, .decay = 0.08f, .sustain = 0.55f, .release = 0.12f};
    l.gain = gain;
    return l;
}

// A cue's description: rendered into its clip a layer at a time.
struct Sound {
    Sound(std::string soundName, std::vector<Layer> soundLayers)
        : name(std::move(soundName)), layers(std::move(soundLayers)) {}
    std::string name;
    std::vector<Layer> layers;
};

// Cues are balanced by how loud they sound on a phone, not by their peaks: each is scaled so
// that its loudest 50 ms through a 400 Hz high-pass (what a small speaker gives) meets the
// cue's level, without its peak passing the ceiling. A cue with drive is saturated first
// (tanh), which packs more of it under the ceiling: the slap, which must cut through
// everything, is pushed that way.
constexpr float PeakCeiling = 0.97f;
// A cue may be this much louder full band (on good speakers) than its phone level; more, and
// a low-heavy cue would stand over the slap on headphones while meeting its phone level.
constexpr float FullBandAllowanceDb = 2.0f;
// Music has its bass line and kick below the phone's band by nature; it only must stay under
// the cues.
constexpr float MusicFullBandAllowanceDb = 9.0f;

void Balance(AudioClip& clip, float phoneDb, float drive, float fullBandAllowanceDb) {
    float top = 0.0f;
    for (float s : clip.samples) {
        const float level = std::fabs(s); // not std::max: a call per sample in the page build
        if (level > top) {
            top = level;
        }
    }
    if (!(top > 0.0f)) {
        return;
    }
    if (drive > 0.0f) {
        const float norm = 1.0f / std::tanh(drive);
        for (float& s : clip.samples) {
            s = std::tanh(drive * s / top) * norm;
        }
        top = 1.0f;
    }
    const engine::loudness::Figures measured = engine::loudness::Measure(clip);
    float scale =
        std::min(std::pow(10.0f, (phoneDb - measured.phoneDb) / 20.0f),
                 std::pow(10.0f, (phoneDb + fullBandAllowanceDb - measured.loudestDb) / 20.0f));
    if (scale * top > PeakCeiling) {
        scale = PeakCeiling / top;
    }
    for (float& s : clip.samples) {
        s *= scale;
    }
}

Sound ButtonClick() {
    return Sound("buttonClick", {Hit(Wave::Square, 2200.0f, 1400.0f, 0.035f, 0.018f, 0.5f),
                                 Noise(0.02f, 0.008f, 0.6f, HighPass(4000.0f), 11)});
}

Sound ShowPopup() {
    Layer body = Hit(Wave::Triangle, 420.0f, 980.0f, 0.14f, 0.11f, 0.8f);
    Layer edge = Hit(Wave::Square, 840.0f, 1960.0f, 0.1f, 0.06f, 0.15f);
    edge.duty = 0.25f;
    return Sound("showPopup", {body, edge});
}

Sound HidePopup() {
    Layer body = Hit(Wave::Triangle, 980.0f, 420.0f, 0.14f, 0.11f, 0.8f);
    Layer edge = Hit(Wave::Square, 1960.0f, 840.0f, 0.1f, 0.06f, 0.15f);
    edge.duty = 0.25f;
    return Sound("hidePopup", {body, edge});
}

Sound HandSelected() {
    // A bell: the fundamental with a quiet octave and twelfth on top, rung twice a fourth up.
    std::vector<Layer> layers;
    const float notes[] = {Hz("G5"), Hz("C6")};
    for (int i = 0; i < 2; ++i) {
        const float delay = 0.11f * static_cast<float>(i);
        const float ring = i == 0 ? 0.22f : 0.4f;
        layers.push_back(At(Hit(Wave::Sine, notes[i], 0.0f, ring + 0.05f, ring, 0.7f), delay));
        layers.push_back(
            At(Hit(Wave::Sine, notes[i] * 2.0f, 0.0f, ring * 0.6f, ring * 0.5f, 0.2f), delay));
        layers.push_back(
            At(Hit(Wave::Triangle, notes[i] * 3.0f, 0.0f, ring * 0.4f, ring * 0.3f, 0.08f), delay));
    }
    return Sound("handSelected", layers);
}

// The curtain: a broad noise sweep that swells as it closes, with a soft landing thud.
Sound LoadingArrive() {
    Layer sweep = Noise(0.62f, 0.0f, 0.8f, LowPass(250.0f, 5000.0f, 1.6f), 21);
    sweep.env = Envelope{.attack = 0.42f, .decay = 0.0f, .sustain = 1.0f, .release = 0.18f};
    Layer thud = At(Hit(Wave::Sine, 130.0f, 55.0f, 0.22f, 0.16f, 0.8f), 0.44f);
    return Sound("loadingArrive", {sweep, thud});
}

Sound LoadingDepart() {
    Layer sweep = Noise(0.62f, 0.0f, 0.8f, LowPass(5000.0f, 250.0f, 1.6f), 22);
    sweep.env = Envelope{.attack = 0.02f, .decay = 0.5f, .sustain = 0.0f, .release = 0.1f};
    Layer lift = Hit(Wave::Sine, 70.0f, 140.0f, 0.2f, 0.15f, 0.4f);
    return Sound("loadingDepart", {sweep, lift});
}

// Two quick swishes, across and back, with a small rising tone: the hands trade places.
Sound ChangeSides() {
    Layer there = Noise(0.2f, 0.0f, 0.7f, HighPass(900.0f, 4500.0f, 3.0f), 31);
    there.env = Envelope{.attack = 0.08f, .decay = 0.0f, .sustain = 1.0f, .release = 0.1f};
    Layer back = At(Noise(0.22f, 0.0f, 0.7f, HighPass(4500.0f, 900.0f, 3.0f), 32), 0.16f);
    back.env = there.env;
    Layer tone = Hit(Wave::Triangle, 500.0f, 1000.0f, 0.34f, 0.3f, 0.18f);
    tone.env.attack = 0.05f;
    return Sound("changeSides", {there, back, tone});
}

// A fast whip of air: a resonant band that rushes upward.
Sound Dodge() {
    Layer whoosh = Noise(0.26f, 0.0f, 0.9f, LowPass(500.0f, 4200.0f, 5.0f), 41);
    whoosh.env = Envelope{.attack = 0.06f, .decay = 0.16f, .sustain = 0.0f, .release = 0.04f};
    Layer air = Noise(0.2f, 0.0f, 0.3f, HighPass(3000.0f), 42);
    air.env = Envelope{.attack = 0.05f, .decay = 0.12f, .sustain = 0.0f, .release = 0.03f};
    return Sound("dodge", {whoosh, air});
}

// "Not now": two short, dull buzzes falling a little, quiet enough to sit under the match.
Sound Refused() {
    Layer first = Hit(Wave::Square, 190.0f, 170.0f, 0.07f, 0.05f, 0.5f);
    first.duty = 0.3f;
    Layer second = At(Hit(Wave::Square, 160.0f, 140.0f, 0.09f, 0.07f, 0.5f), 0.1f);
    second.duty = 0.3f;
    Layer body = Hit(Wave::Triangle, 95.0f, 80.0f, 0.2f, 0.12f, 0.6f);
    return Sound("refused", {first, second, body});
}

// Skin on skin: a bright crack, a broad splat and a low thump of the hand underneath.
// The splat carries the slap on a phone, so it sits in the band a small speaker gives; the
// thump underneath is kept light, as it only spends headroom there.
std::vector<Layer> SlapHit(float delay, float brightness, float gain, uint32_t seed) {
    return {
        At(Noise(0.05f, 0.016f, 1.0f * gain, HighPass(2500.0f * brightness), seed), delay),
        At(Noise(0.16f, 0.06f, 1.0f * gain, LowPass(4500.0f * brightness, 1400.0f, 1.0f), seed + 1),
           delay),
        At(Hit(Wave::Sine, 240.0f, 90.0f, 0.12f, 0.06f, 0.35f * gain), delay)};
}

Sound Slap() {
    return Sound("slap", SlapHit(0.0f, 1.0f, 1.0f, 51));
}

Sound SlapDouble() {
    std::vector<Layer> layers = SlapHit(0.0f, 1.3f, 0.8f, 61);
    for (const Layer& l : SlapHit(0.085f, 1.6f, 1.0f, 64)) {
        layers.push_back(l);
    }
    // A ring on the second hit makes it sting harder than a single slap.
    layers.push_back(At(Noise(0.12f, 0.07f, 0.35f, HighPass(6000.0f, 0.0f, 2.0f), 67), 0.085f));
    return Sound("slapDouble", layers);
}

// Powering up: a filtered saw that climbs and opens, a climbing octave and a sparkle on top.
Sound DoubleSlapActivate() {
    Layer rise = Hit(Wave::Saw, 260.0f, 1040.0f, 0.36f, 0.0f, 0.6f);
    rise.env = Envelope{.attack = 0.01f, .decay = 0.0f, .sustain = 1.0f, .release = 0.08f};
    rise.filter = LowPass(1200.0f, 6500.0f, 2.0f);
    Layer octave = rise;
    octave.wave = Wave::Square;
    octave.freqStart = 520.0f;
    octave.freqEnd = 2080.0f;
    octave.duty = 0.25f;
    octave.gain = 0.2f;
    Layer sparkle = At(Hit(Wave::Sine, 2093.0f, 0.0f, 0.25f, 0.2f, 0.45f), 0.3f);
    Layer sparkleHigh = At(Hit(Wave::Sine, 3136.0f, 0.0f, 0.2f, 0.15f, 0.2f), 0.34f);
    return Sound("doubleSlapActivate", {rise, octave, sparkle, sparkleHigh});
}

Sound MinusPoint() {
    Layer down = Hit(Wave::Square, 880.0f, 220.0f, 0.3f, 0.0f, 0.5f);
    down.env = Envelope{.attack = 0.004f, .decay = 0.0f, .sustain = 1.0f, .release = 0.06f};
    down.filter = LowPass(3000.0f, 900.0f);
    Layer under = down;
    under.wave = Wave::Triangle;
    under.freqStart = 440.0f;
    under.freqEnd = 110.0f;
    under.gain = 0.4f;
    under.filter = {};
    return Sound("minusPoint", {down, under});
}

// A steady force field: a low hum that wavers slowly, a fifth above for body.
Sound ShieldActivate() {
    Layer hum;
    hum.wave = Wave::Sine;
    hum.freqStart = 330.0f; // a phone gives next to nothing of the octaves below
    hum.seconds = 0.5f;
    hum.env = Envelope{.attack = 0.06f, .decay = 0.1f, .sustain = 0.8f, .release = 0.16f};
    hum.vibratoHz = 4.0f;
    hum.vibratoSemitones = 0.35f;
    hum.gain = 0.8f;
    Layer body = hum;
    body.wave = Wave::Triangle;
    body.freqStart = 495.0f;
    body.gain = 0.4f;
    Layer shimmer = hum;
    shimmer.freqStart = 1320.0f;
    shimmer.vibratoHz = 6.0f;
    shimmer.gain = 0.3f;
    return Sound("shieldActivate", {hum, body, shimmer});
}

// Glass giving way: a high ping with an inharmonic partial and a tiny crack.
Sound ShieldPop() {
    return Sound("shieldPop", {Hit(Wave::Sine, 2400.0f, 2300.0f, 0.2f, 0.12f, 0.8f),
                               Hit(Wave::Sine, 3720.0f, 3600.0f, 0.14f, 0.07f, 0.35f),
                               Hit(Wave::Sine, 5150.0f, 0.0f, 0.08f, 0.04f, 0.2f),
                               Noise(0.03f, 0.01f, 0.5f, HighPass(5000.0f), 71)});
}

// Chain links: inharmonic square partials that die fast, plus a gritty scrape, twice.
Sound TrapActivate() {
    std::vector<Layer> layers;
    const float partials[] = {523.0f, 741.0f, 1187.0f, 1563.0f, 2213.0f};
    for (int clank = 0; clank < 2; ++clank) {
        const float delay = 0.1f * static_cast<float>(clank);
        const float detune = clank == 0 ? 1.0f : 1.06f;
        for (float p : partials) {
            Layer l = Hit(Wave::Square, p * detune, p * detune * 0.985f, 0.16f, 0.07f, 0.18f);
            l.duty = 0.3f;
            layers.push_back(At(l, delay));
        }
        layers.push_back(At(Noise(0.07f, 0.03f, 0.5f, HighPass(2500.0f, 0.0f, 1.5f),
                                  81 + static_cast<uint32_t>(clank)),
                            delay));
    }
    return Sound("trapActivate", layers);
}

// "buk buk buk-BAWK": short nasal blips that drop in pitch, then a long wavering squawk.
Sound Chickeeen() {
    std::vector<Layer> layers;
    const float buks[] = {620.0f, 660.0f, 600.0f};
    for (int i = 0; i < 3; ++i) {
        Layer buk = Hit(Wave::Square, buks[i], buks[i] * 0.7f, 0.08f, 0.05f, 0.6f);
        buk.duty = 0.3f;
        buk.filter = LowPass(2600.0f, 1200.0f, 3.0f);
        buk.vibratoHz = 28.0f;
        buk.vibratoSemitones = 0.8f;
        buk.noiseMix = 0.08f;
        layers.push_back(At(buk, 0.13f * static_cast<float>(i)));
    }
    Layer bawk = Hit(Wave::Saw, 980.0f, 700.0f, 0.32f, 0.0f, 0.55f);
    bawk.env = Envelope{.attack = 0.02f, .decay = 0.05f, .sustain = 0.8f, .release = 0.1f};
    bawk.filter = LowPass(3200.0f, 1400.0f, 4.0f);
    bawk.vibratoHz = 14.0f;
    bawk.vibratoSemitones = 1.0f;
    bawk.noiseMix = 0.06f;
    layers.push_back(At(bawk, 0.42f));
    return Sound("chickeeen", layers);
}

// A brass-like voice: a pulse with a bright saw an octave down, softened by a filter.
void Brass(std::vector<Layer>& out, float hz, float seconds, float delay, float gain) {
    Layer pulse = Note(Wave::Square, hz, seconds, 0.5f * gain, delay);
    pulse.duty = 0.25f;
    pulse.filter = LowPass(4200.0f, 2400.0f);
    Layer saw = Note(Wave::Saw, hz * 0.5f, seconds, 0.35f * gain, delay);
    saw.filter = LowPass(2400.0f);
    out.push_back(pulse);
    out.push_back(saw);
}

Sound WinnerSound() {
    std::vector<Layer> layers;
    const char* arpeggio[] = {"C5", "E5", "G5"};
    for (int i = 0; i < 3; ++i) {
        Brass(layers, Hz(arpeggio[i]), 0.16f, 0.13f * static_cast<float>(i), 1.0f);
    }
    // The top note lands on a full chord and rings out.
    Brass(layers, Hz("C6"), 0.8f, 0.39f, 1.0f);
    Brass(layers, Hz("G5"), 0.8f, 0.39f, 0.5f);
    Brass(layers, Hz("E5"), 0.8f, 0.39f, 0.45f);
    layers.back().vibratoHz = 5.5f;
    layers.back().vibratoSemitones = 0.15f;
    layers.push_back(At(Hit(Wave::Sine, Hz("C7"), 0.0f, 0.5f, 0.4f, 0.12f), 0.39f));
    return Sound("winnerSound", layers);
}

Sound LoserSound() {
    std::vector<Layer> layers;
    const char* line[] = {"G4", "Eb4", "D4"};
    for (int i = 0; i < 3; ++i) {
        Layer n = Note(Wave::Triangle, Hz(line[i]), 0.26f, 0.8f, 0.24f * static_cast<float>(i));
        Layer buzz = n;
        buzz.wave = Wave::Square;
        buzz.duty = 0.4f;
        buzz.gain = 0.15f;
        buzz.filter = LowPass(1400.0f);
        layers.push_back(n);
        layers.push_back(buzz);
    }
    // The last note sags and wobbles: a sad trombone in miniature.
    Layer last = Note(Wave::Triangle, Hz("C4"), 0.5f, 0.85f, 0.72f);
    last.freqEnd = Hz("C4") * 0.94f;
    last.vibratoHz = 5.0f;
    last.vibratoSemitones = 0.3f;
    last.env.release = 0.25f;
    Layer lastBuzz = last;
    lastBuzz.wave = Wave::Square;
    lastBuzz.duty = 0.4f;
    lastBuzz.gain = 0.15f;
    lastBuzz.filter = LowPass(1200.0f);
    layers.push_back(last);
    layers.push_back(lastBuzz);
    return Sound("loserSound", layers);
}

// Drum kit shared by both tunes.
Track Kick(const char* pattern, float gain) {
    Layer l = Hit(Wave::Sine, 130.0f, 45.0f, 0.2f, 0.13f, gain);
    return Track{"kick", l, pattern};
}

Track HiHat(const char* pattern, float gain, uint32_t seed) {
    Layer l = Noise(0.05f, 0.03f, gain, HighPass(7500.0f), seed);
    l.env.release = 0.02f;
    return Track{"hat", l, pattern};
}

Track Snare(const char* pattern, float gain, uint32_t seed) {
    Layer l = Hit(Wave::Triangle, 190.0f, 150.0f, 0.2f, 0.09f, gain);
    l.noiseMix = 0.7f;
    l.filter = LowPass(6000.0f);
    l.seed = seed;
    return Track{"snare", l, pattern};
}

Track Bass(const char* pattern, float gain) {
    Layer l;
    l.wave = Wave::Square;
    l.env = Envelope{.attack = 0.004f, .decay = 0.12f, .sustain = 0.45f, .release = 0.05f};
    l.filter = LowPass(850.0f, 0.0f, 1.1f);
    l.gain = gain;
    return Track{"bass", l, pattern};
}

Track Lead(const char* pattern, float gain) {
    Layer l;
    l.wave = Wave::Square;
    l.duty = 0.25f;
    l.env = Envelope{.attack = 0.005f, .decay = 0.1f, .sustain = 0.6f, .release = 0.07f};
    l.filter = LowPass(3800.0f);
    l.vibratoHz = 5.0f;
    l.vibratoSemitones = 0.08f;
    l.gain = gain;
    return Track{"lead", l, pattern};
}

// A bright pluck that doubles the chords in sixteenths, quietly, for sparkle.
Track Arp(const char* pattern, float gain) {
    Layer l;
    l.wave = Wave::Triangle;
    l.env = Envelope{.attack = 0.002f, .decay = 0.07f, .sustain = 0.0f, .release = 0.03f};
    l.gain = gain;
    return Track{"arp", l, pattern};
}

// I-vi-IV-V in C, easy-going: the menu.
Song MenuMusic() {
    Song song;
    song.bpm = 104.0f;
    song.stepsPerBeat = 4;
    song.beatsPerBar = 4;
    song.bars = 4;
    song.tracks = {
        Lead("E5 - G5 - C6 - G5 - E5 - D5 - C5 - D5 - "
             "E5 - - - A5 - G5 - E5 - - - C5 - D5 - "
             "F5 - A5 - C6 - A5 - G5 - F5 - E5 - F5 - "
             "G5 - - - D5 - E5 - F5 - E5 - D5 - B4 - ",
             0.32f),
        Bass("C3 - . C3 G2 - . G2 C3 - . C3 E3 - G2 - "
             "A2 - . A2 E2 - . E2 A2 - . A2 C3 - E2 - "
             "F2 - . F2 C3 - . C3 F2 - . F2 A2 - C3 - "
             "G2 - . G2 D3 - . D3 G2 - . G2 B2 - D3 - ",
             0.5f),
        Arp("C5 E5 G5 E5 C5 E5 G5 E5 C5 E5 G5 E5 C5 E5 G5 E5 "
            "A4 C5 E5 C5 A4 C5 E5 C5 A4 C5 E5 C5 A4 C5 E5 C5 "
            "F4 A4 C5 A4 F4 A4 C5 A4 F4 A4 C5 A4 F4 A4 C5 A4 "
            "G4 B4 D5 B4 G4 B4 D5 B4 G4 B4 D5 B4 G4 B4 D5 B4",
            0.09f),
        Kick("x . . . . . . . x . . . . . . .", 0.7f),
        Snare(". . . . x . . . . . . . x . . .", 0.25f, 91),
        HiHat(". . x . . . x . . . x . . . x .", 0.18f, 93),
    };
    return song;
}

// Am-F-C-G, fast and driving, eight bars so the match does not hear the same phrase too often.
Song GameplayMusic() {
    Song song;
    song.bpm = 140.0f;
    song.stepsPerBeat = 4;
    song.beatsPerBar = 4;
    song.bars = 8;
    song.tracks = {
        Lead("A4 . C5 . E5 . A5 . G5 . E5 . C5 . E5 . "
             "F5 . A5 . C6 . A5 . G5 . F5 . E5 . C5 . "
             "E5 . G5 . C6 . G5 . E5 . G5 . C6 - - . "
             "D6 . B5 . G5 . D5 . G5 . B5 . D6 - - . "
             "A5 - - . G5 . E5 . A5 - - . C6 . B5 . "
             "A5 - - . F5 . C5 . F5 . A5 . C6 . A5 . "
             "G5 - - . E5 . C5 . E5 . G5 . C6 . E6 . "
             "D6 - C6 - B5 - A5 - G5 - . . B4 . D5 . ",
             0.3f),
        Bass("A2 . A2 . A3 . A2 . A2 . A2 . A3 . G2 . "
             "F2 . F2 . F3 . F2 . F2 . F2 . F3 . E2 . "
             "C3 . C3 . C4 . C3 . C3 . C3 . C4 . B2 . "
             "G2 . G2 . G3 . G2 . G2 . G2 . G3 . E2 . ",
             0.5f),
        Kick("x . . . x . . . x . . . x . . .", 0.75f),
        Snare(". . . . x . . . . . . . x . . x", 0.3f, 95),
        HiHat("x . x . x . x . x . x . x x x .", 0.14f, 97),
    };
    return song;
}

// A cue is a sound or a song (a few of its notes at a time).
struct CueBuilder {
    const char* cue;
    Sound (*sound)();
    float phoneDb;
    Song (*song)() = nullptr;
    float drive = 0.0f;
    float fullBandAllowanceDb = FullBandAllowanceDb;
};

const CueBuilder Builders[] = {
    {"buttonClick", ButtonClick, MenuCueDb},
    {"menuMusic", nullptr, MusicDb, MenuMusic, 0.0f, MusicFullBandAllowanceDb},
    {"gameplayMusic", nullptr, MusicDb, GameplayMusic, 0.0f, MusicFullBandAllowanceDb},
    {"showPopup", ShowPopup, MenuCueDb},
    {"hidePopup", HidePopup, MenuCueDb},
    {"handSelected", HandSelected, MenuCueDb + 2.0f},
    {"loadingArrive", LoadingArrive, MenuCueDb + 1.0f},
    {"loadingDepart", LoadingDepart, MenuCueDb + 1.0f},
    {"changeSides", ChangeSides, MatchCueDb - 1.0f},
    {"dodge", Dodge, MatchCueDb + 1.0f},
    {"slap", Slap, SlapDb, nullptr, 6.0f},
    {"slapDouble", SlapDouble, SlapDb - 1.5f, nullptr, 4.0f},
    {"doubleSlapActivate", DoubleSlapActivate, MatchCueDb},
    {"minusPoint", MinusPoint, MatchCueDb},
    {"shieldActivate", ShieldActivate, MatchCueDb},
    {"shieldPop", ShieldPop, MatchCueDb + 2.0f},
    {"trapActivate", TrapActivate, MatchCueDb, nullptr, 1.5f},
    {"chickeeen", Chickeeen, MatchCueDb + 1.0f},
    {"winnerSound", WinnerSound, MatchCueDb + 1.0f},
    {"loserSound", LoserSound, MatchCueDb + 1.0f},
    // Under the match like a menu cue; its buzz is low by nature.
    {"refused", Refused, MenuCueDb, nullptr, 0.0f, 6.0f},
};

// Each step of a pending clip renders one layer of a sound or a couple of notes of a song:
// about a millisecond, so that the page can make its sounds between frames without missing
// one. The clips are the same as those made in one go.
constexpr int NotesPerStep = 2;

template <typename Renderer, typename Make>
engine::ClipBank::ClipStep Steps(const CueBuilder& b, int piecesPerStep, Make make) {
    std::shared_ptr<Renderer> renderer;
    return [&b, piecesPerStep, make, renderer](AudioClip& out) mutable {
        if (!renderer) {
            renderer = make();
        }
        if (!renderer->Step(piecesPerStep)) {
            return false;
        }
        out = renderer->Finish();
        renderer.reset();
        Balance(out, b.phoneDb, b.drive, b.fullBandAllowanceDb);
        return true;
    };
}

engine::ClipBank::ClipStep StepsOf(const CueBuilder& b) {
    if (b.song != nullptr) {
        return Steps<engine::synth::SongRenderer>(b, NotesPerStep, [&b] {
            return std::make_shared<engine::synth::SongRenderer>(b.cue, b.song());
        });
    }
    return Steps<engine::synth::LayerRenderer>(b, 1, [&b] {
        Sound sound = b.sound();
        return std::make_shared<engine::synth::LayerRenderer>(sound.name, sound.layers);
    });
}

} // namespace

void QueueSoundClips() {
    static std::once_flag queued;
    std::call_once(queued, [] {
        for (const CueBuilder& b : Builders) {
            engine::ClipBank::Global().AddPending(SoundClipName(b.cue), StepsOf(b));
        }
    });
}

void BuildSoundClips() {
    QueueSoundClips();
    for (const CueBuilder& b : Builders) {
        engine::ClipBank::Global().Get(SoundClipName(b.cue));
    }
}

} // namespace game
