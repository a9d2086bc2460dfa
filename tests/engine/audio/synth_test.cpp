/*
 * Renders short sounds and whole songs at one sample rate and judges the samples by measurement
 * rather than against stored audio. Tests build a layer from a steady tone, change the one or two
 * fields under test, render it, then look at loudness (RMS), zero crossings or peaks inside chosen
 * windows. Song tests wrap such a layer in a track with a step pattern and check where on the time
 * grid it sounds. The last two tests render piece by piece and demand the samples of the one-call
 * render, so the one-call functions serve as their reference.
 */
#include "engine/audio/synth.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/log.hpp"

namespace engine::synth {
namespace {

constexpr int Rate = 48000;

// Covers samples from `from` up to but not including `to`, and `to` must not pass the end of s.
// The sum is kept in double so that many tiny squares added to a large total are not lost.
float Rms(const std::vector<float>& s, size_t from, size_t to) {
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) {
        sum += static_cast<double>(s[i]) * s[i];
    }
    // An empty window counts as silence instead of dividing zero by zero, so a clip without
    // samples compares as 0.
    return to > from ? static_cast<float>(std::sqrt(sum / static_cast<double>(to - from))) : 0.0f;
}

float Rms(const std::vector<float>& s) {
    return Rms(s, 0, s.size());
}

// Counts sign changes between neighbours inside the window, two per cycle of a sine. Zero counts
// as positive, so -1, 0, 1 is one crossing and silence has none.
int ZeroCrossings(const std::vector<float>& s, size_t from, size_t to) {
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if ((s[i - 1] < 0.0f) != (s[i] < 0.0f)) {
            ++crossings;
        }
    }
    return crossings;
}

// A steady tone: full level almost at once and held, so measurements see the oscillator.
Layer Steady(Wave wave, float hz, float seconds) {
    Layer l;
    l.wave = wave;
    l.freqStart = hz;
    l.seconds = seconds;
    // At 48000 Hz the attack takes 96 samples and the release 480. No decay and a sustain of 1
    // keep the level flat in between.
    l.env = {.attack = 0.002f, .decay = 0.0f, .sustain = 1.0f, .release = 0.01f};
    l.gain = 0.5f;
    return l;
}

struct WaveCase {
    const char* label;
    Wave wave;
    float duty;
};

TEST(Synth, EveryWaveSoundsForItsLengthAndEndsAtZero) {
    // Square appears twice because its duty changes the waveform: high for half of the cycle, or
    // for an eighth.
    const WaveCase cases[] = {
        {"sine", Wave::Sine, 0.5f},         {"square", Wave::Square, 0.5f},
        {"pulse", Wave::Square, 0.125f},    {"saw", Wave::Saw, 0.5f},
        {"triangle", Wave::Triangle, 0.5f}, {"noise", Wave::Noise, 0.5f},
    };
    for (const auto& c : cases) {
        Layer layer = Steady(c.wave, 330.0f, 0.25f);
        layer.duty = c.duty;
        // 3840 samples of release, so the last 48 checked below are its final eightieth. A
        // straight ramp would leave a square of level 0.5 at about 0.0036 RMS there, over the
        // 0.001 limit, so the release has to flatten out as it ends.
        layer.env.release = 0.08f;
        layer.delay = 0.05f;
        const AudioClip clip = Render(c.label, {layer}, Rate);
        EXPECT_EQ(clip.name, c.label);
        EXPECT_EQ(clip.sampleRate, Rate);
        // Delay plus length: 0.05 s + 0.25 s = 0.30 s, or 14400 samples. The release lies inside
        // the layer's length and adds nothing to it.
        EXPECT_EQ(clip.samples.size(), static_cast<size_t>(0.30 * Rate)) << c.label;
        const auto& s = clip.samples;
        // Exactly zero, not merely quiet: the 2400 delay samples must hold no trace of the
        // oscillator.
        EXPECT_EQ(Rms(s, 0, static_cast<size_t>(0.05 * Rate)), 0.0f) << c.label << " delay";
        EXPECT_GT(Rms(s), 0.08f) << c.label;
        EXPECT_LE(*std::max_element(s.begin(), s.end()), 1.0f) << c.label;
        // The release lands softly: the last millisecond is nearly silent, the very end is.
        EXPECT_LT(Rms(s, s.size() - 48, s.size()), 1e-3f) << c.label;
        EXPECT_LT(std::fabs(s.back()), 1e-5f) << c.label;
    }
}

TEST(Synth, PitchSweepsInTheGivenDirection) {
    struct Sweep {
        float from, to;
    };
    for (const Sweep sweep : {Sweep{200.0f, 2000.0f}, Sweep{2000.0f, 200.0f}}) {
        Layer layer = Steady(Wave::Sine, sweep.from, 0.4f);
        layer.freqEnd = sweep.to;
        const auto s = Render("sweep", {layer}, Rate).samples;
        // A quarter is about 0.1 s. Even a straight sweep from 200 to 2000 Hz averages 425 Hz in
        // the first quarter and 1775 Hz in the last, about 85 crossings against 355, so a factor
        // of 3 leaves room for other curves.
        const size_t quarter = s.size() / 4;
        const int early = ZeroCrossings(s, 0, quarter);
        const int late = ZeroCrossings(s, s.size() - quarter, s.size());
        if (sweep.to > sweep.from) {
            EXPECT_GT(late, 3 * early) << sweep.from << " -> " << sweep.to;
        } else {
            EXPECT_GT(early, 3 * late) << sweep.from << " -> " << sweep.to;
        }
    }
}

TEST(Synth, FiltersPassTheirBandAndCutTheOther) {
    struct FilterCase {
        const char* label;
        FilterKind kind;
        float toneHz;
        float cutoff;
        bool passes;
    };
    // Each tone sits far from its cutoff, so the exact slope of the filter does not matter: passed
    // tones are 8 or 10 times inside the band, cut tones 16 or 20 times outside it.
    const FilterCase cases[] = {
        {"low-pass keeps a low tone", FilterKind::LowPass, 200.0f, 2000.0f, true},
        {"low-pass cuts a high tone", FilterKind::LowPass, 8000.0f, 500.0f, false},
        {"high-pass keeps a high tone", FilterKind::HighPass, 8000.0f, 1000.0f, true},
        {"high-pass cuts a low tone", FilterKind::HighPass, 100.0f, 2000.0f, false},
    };
    for (const auto& c : cases) {
        Layer plain = Steady(Wave::Sine, c.toneHz, 0.3f);
        Layer filtered = plain;
        filtered.filter = {.kind = c.kind, .cutoffStart = c.cutoff};
        // The same layer without the filter is the yardstick, so gain and envelope cancel out of
        // the comparison.
        const float before = Rms(Render("plain", {plain}, Rate).samples);
        const float after = Rms(Render("filtered", {filtered}, Rate).samples);
        if (c.passes) {
            EXPECT_GT(after, 0.8f * before) << c.label;
        } else {
            EXPECT_LT(after, 0.1f * before) << c.label;
        }
    }
}

TEST(Synth, LowPassTakesTheHissOutOfNoise) {
    // The sample-to-sample difference of a signal is its high-frequency content.
    auto roughness = [](const std::vector<float>& s) {
        // Needs at least one sample, since size() - 1 would wrap round on an empty signal.
        std::vector<float> diff(s.size() - 1);
        for (size_t i = 1; i < s.size(); ++i) {
            diff[i - 1] = s[i] - s[i - 1];
        }
        // Dividing by the level makes the figure independent of loudness. Independent random
        // samples give about 1.41 (the root of 2), while a sine at 800 Hz gives about 0.10, which
        // is why the limits of 1.0 and 0.2 tell hiss from rumble.
        return Rms(diff) / Rms(s);
    };
    Layer noise = Steady(Wave::Noise, 0.0f, 0.3f);
    Layer dark = noise;
    dark.filter = {.kind = FilterKind::LowPass, .cutoffStart = 800.0f};
    EXPECT_GT(roughness(Render("hiss", {noise}, Rate).samples), 1.0f);
    EXPECT_LT(roughness(Render("rumble", {dark}, Rate).samples), 0.2f);
}

TEST(Synth, SameDescriptionGivesTheSameSamples) {
    Layer hat = Steady(Wave::Noise, 0.0f, 0.1f);
    hat.seed = 42;
    Layer tone = Steady(Wave::Square, 660.0f, 0.1f);
    tone.noiseMix = 0.3f;
    tone.vibratoHz = 6.0f;
    tone.vibratoSemitones = 0.5f;
    const auto a = Render("a", {hat, tone}, Rate).samples;
    // Exact equality under another clip name: neither the name nor anything left over from the
    // first render may reach the samples.
    EXPECT_EQ(a, Render("b", {hat, tone}, Rate).samples);
    // The seed of one layer is the only difference now, so the changed samples must come from it.
    hat.seed = 43;
    EXPECT_NE(a, Render("c", {hat, tone}, Rate).samples);
}

TEST(Synth, StackedLayersAreScaledIntoFullScale) {
    // Six identical layers run in step, so at gain 1 their sum would reach about 6 without
    // scaling.
    std::vector<Layer> layers(6, Steady(Wave::Square, 110.0f, 0.1f));
    for (auto& l : layers) {
        l.gain = 1.0f;
    }
    const auto s = Render("wall", layers, Rate).samples;
    float peak = 0.0f;
    for (float v : s) {
        peak = std::max(peak, std::fabs(v));
    }
    EXPECT_LE(peak, 1.0f);
    // The lower bound catches a mix that avoids clipping by turning everything down too far.
    EXPECT_GT(peak, 0.9f);
}

TEST(Synth, BadValuesAreLoggedAndReplaced) {
    struct BadCase {
        const char* label;
        Layer layer;
        int rate;
        const char* logged;
        bool sounds;
    };
    // A layer of no length has nothing to play, so it is the one case expected to be silent. The
    // others get a usable value in place of the bad one and still sound.
    Layer noLength = Steady(Wave::Sine, 440.0f, 0.0f);
    Layer badPitch = Steady(Wave::Sine, std::nanf(""), 0.1f);
    Layer badDuty = Steady(Wave::Square, 440.0f, 0.1f);
    badDuty.duty = 1.5f;
    Layer badCutoff = Steady(Wave::Saw, 440.0f, 0.1f);
    badCutoff.filter = {.kind = FilterKind::LowPass, .cutoffStart = -5.0f};
    const BadCase cases[] = {
        {"no length", noLength, Rate, "skipped", false},
        {"NaN pitch", badPitch, Rate, "freqStart", true},
        {"duty", badDuty, Rate, "duty", true},
        {"cutoff", badCutoff, Rate, "cutoffStart", true},
        {"rate", Steady(Wave::Sine, 440.0f, 0.1f), 0, "sample rate", true},
    };
    for (const auto& c : cases) {
        // Created before the render, and anew for each case, so that a message from an earlier
        // case cannot satisfy a later one.
        LogCapture log;
        const AudioClip clip = Render("cue", {c.layer}, c.rate);
        EXPECT_TRUE(log.Contains("clip 'cue'")) << c.label;
        EXPECT_TRUE(log.Contains(c.logged)) << c.label;
        // Comparing the two bools checks both directions: the skipped layer must be silent and the
        // repaired ones audible.
        EXPECT_EQ(Rms(clip.samples) > 0.05f, c.sounds) << c.label;
        // Matters for the case that passes a rate of 0: the clip must carry the rate used instead.
        EXPECT_GT(clip.sampleRate, 0) << c.label;
    }
}

TEST(Synth, NoteNames) {
    struct NoteCase {
        const char* token;
        int note; // -1: not a note
    };
    // A note is 12 * (octave + 1) plus its place in the octave: F#3 is 48 + 6 = 54 and C-1 is 0.
    // G#9 would be 128 and Cb-1 would be -1, both just outside the range 0 to 127, so they are
    // refused although their spelling is fine.
    const NoteCase cases[] = {
        {"C4", 60},  {"A4", 69}, {"F#3", 54}, {"Bb2", 46},  {"bb2", 46}, {"c-1", 0},
        {"G9", 127}, {"60", 60}, {"0", 0},    {"127", 127}, {"128", -1}, {"G#9", -1},
        {"H4", -1},  {"C", -1},  {"", -1},    {"x", -1},    {"C4x", -1}, {"Cb-1", -1},
    };
    for (const auto& c : cases) {
        const auto note = ParseNote(c.token);
        EXPECT_EQ(note.value_or(-1), c.note) << "'" << c.token << "'";
    }
    // Note 69 is 440 Hz and twelve notes double it. Note 60 lies nine below: 440 * 2^(-9/12) =
    // 261.626.
    EXPECT_FLOAT_EQ(MidiToHz(69.0f), 440.0f);
    EXPECT_FLOAT_EQ(MidiToHz(81.0f), 880.0f);
    EXPECT_NEAR(MidiToHz(60.0f), 261.626f, 1e-3f);
}

Track Lead(std::string pattern, float release = 0.01f) {
    Track t;
    t.name = "lead";
    // One second is far longer than a grid step. How long a note sounds in a song follows from its
    // pattern, not from this length.
    t.instrument = Steady(Wave::Triangle, 440.0f, 1.0f);
    t.instrument.env.release = release;
    t.pattern = std::move(pattern);
    return t;
}

TEST(Sequencer, LoopIsExactlyTheSongsBars) {
    struct Tempo {
        float bpm;
        int stepsPerBeat, beatsPerBar, bars;
        double seconds;
    };
    const Tempo cases[] = {
        {120.0f, 4, 4, 2, 4.0},
        {130.0f, 4, 4, 2, 8 * 60.0 / 130.0},
        {96.0f, 3, 3, 5, 15 * 60.0 / 96.0},
    };
    for (const auto& c : cases) {
        Song song;
        song.bpm = c.bpm;
        song.stepsPerBeat = c.stepsPerBeat;
        song.beatsPerBar = c.beatsPerBar;
        song.bars = c.bars;
        song.tracks = {Lead("C4 E4 G4 -")};
        const AudioClip clip = Sequence("loop", song, Rate);
        // The length is rounded once for the whole loop. At 130 bpm a step is 5538.46 samples;
        // cutting each of the 32 steps to 5538 would give 177216, 15 short of the expected 177231,
        // and the loop would drift against the tempo.
        const auto expected = static_cast<size_t>(std::llround(c.seconds * Rate));
        EXPECT_EQ(clip.samples.size(), expected) << c.bpm << " bpm";
        EXPECT_EQ(SongFrames(song, Rate), static_cast<int64_t>(expected)) << c.bpm << " bpm";
        EXPECT_GT(Rms(clip.samples), 0.05f) << c.bpm << " bpm";
    }
}

TEST(Sequencer, StepsRestsAndHoldsLandOnTheGrid) {
    // One bar of 16 steps at 120 bpm: 6000 samples a step.
    constexpr size_t Step = 6000;
    struct GridCase {
        const char* pattern;
        bool soundsInStep2;
    };
    // A dash holds the note before it and a dot is a rest. "C4 - - ." therefore still sounds in
    // step 2, while "C4 . . ." ended after step 0.
    const GridCase cases[] = {
        {"C4 . . .", false},
        {"C4 - - .", true},
        {". . C4 .", true},
        {"x . . .", false},
    };
    for (const auto& c : cases) {
        Song song;
        song.bars = 1;
        song.tracks = {Lead(c.pattern)};
        const auto s = Sequence("grid", song, Rate).samples;
        // Stops the test here on a wrong length, because the windows below index into these
        // samples.
        ASSERT_EQ(s.size(), 16 * Step);
        // Without this, a render that is silent throughout would pass the cases that expect
        // silence in step 2.
        EXPECT_GT(Rms(s, 0, 4 * Step), 0.05f) << c.pattern;
        // Skip the first part of the step, where an earlier note may still be releasing.
        const float step2 = Rms(s, 2 * Step + 1000, 3 * Step);
        EXPECT_EQ(step2 > 0.05f, c.soundsInStep2) << c.pattern << ": " << step2;
    }
}

TEST(Sequencer, TailOfTheLastNoteWrapsOntoTheStart) {
    Song song;
    song.bars = 1;
    // C5 starts in step 14 and is held through step 15, the last one. Its release of 0.3 s, 14400
    // samples, then runs past the end of the loop.
    song.tracks = {Lead(". . . . . . . . . . . . . . C5 -", 0.3f)};
    const auto s = Sequence("seam", song, Rate).samples;
    // Step 0 is a rest, yet the release of the note held over the loop point sounds there.
    EXPECT_GT(Rms(s, 0, 2400), 0.05f);
    // Across the seam the wave moves no more than a triangle at 523 Hz moves in one sample.
    const float seamJump = std::fabs(s.front() - s.back());
    // A triangle travels four times its amplitude per cycle. With amplitude 0.5 that is 4 * 523.3
    // / 48000 * 0.5, about 0.022 a sample.
    const float maxStep = 4.0f * 523.3f / Rate * 0.5f;
    EXPECT_LT(seamJump, 1.5f * maxStep);
}

TEST(Sequencer, BadSongIsLoggedAndStillLoops) {
    LogCapture log;
    Song song;
    song.bpm = -10.0f;
    song.bars = 0;
    // One unreadable token and one empty pattern: each is reported, and neither keeps the song
    // from sounding.
    song.tracks = {Lead("C4 Q9 E4"), Lead("")};
    const AudioClip clip = Sequence("broken", song, Rate);
    EXPECT_TRUE(log.Contains("tempo"));
    EXPECT_TRUE(log.Contains("bars"));
    EXPECT_TRUE(log.Contains("'Q9' is not a note"));
    EXPECT_TRUE(log.Contains("empty pattern"));
    EXPECT_EQ(clip.samples.size(), static_cast<size_t>(2 * Rate)); // 1 bar at 120 bpm
    EXPECT_GT(Rms(clip.samples), 0.05f);
}

TEST(Synth, RenderedALayerAtATimeGivesTheSameSamples) {
    Layer low = Steady(Wave::Saw, 110.0f, 0.3f);
    low.filter = {FilterKind::LowPass, 900.0f, 200.0f, 2.0f};
    Layer hiss = Steady(Wave::Noise, 440.0f, 0.2f);
    hiss.delay = 0.15f;
    hiss.seed = 5;
    Layer high = Steady(Wave::Square, 1760.0f, 0.1f);
    high.delay = 0.05f;
    high.gain = 0.9f; // together they pass full scale: the scaling comes last
    // The layers start and end at different times, the latest end being 0.15 + 0.2 = 0.35 s.
    const std::vector<Layer> layers = {low, hiss, high};
    const AudioClip whole = Render("cue", layers, Rate);
    LayerRenderer renderer("cue", layers, Rate);
    // Starts at 1 because the call that returns true is not counted in the loop. Step reports the
    // end in the same call that renders the last layer, so three layers take three calls.
    int steps = 1;
    while (!renderer.Step(1)) {
        ++steps;
    }
    EXPECT_EQ(steps, 3);
    const AudioClip pieces = renderer.Finish();
    EXPECT_EQ(pieces.name, "cue");
    // Float sums depend on their order, so exact equality requires the layers to be added as in
    // the one-call render.
    EXPECT_TRUE(pieces.samples == whole.samples);
}

TEST(Sequencer, RenderedAFewNotesAtATimeGivesTheSameSamples) {
    LogCapture log; // the bad track complains
    Song song;
    song.bars = 2;
    Track bass = Lead("C3 - . G2 x . E3 -", 0.4f);
    bass.instrument.wave = Wave::Saw;
    bass.instrument.filter = {FilterKind::LowPass, 1800.0f, 400.0f, 1.2f};
    Track hats = Lead(". x . x", 0.2f);
    hats.instrument.wave = Wave::Noise;
    hats.instrument.seed = 17;
    // The empty track sits between playable ones, so stepping has to get past it without ending
    // early or losing its place.
    song.tracks = {Lead("C4 E4 G4 - . C5 - -"), Track{"empty", Layer{}, ""}, bass, hats};
    const AudioClip whole = Sequence("song", song, Rate);
    // One note a call, a few, and more than the song holds. Only the last may finish in the first
    // call.
    for (int notes : {1, 3, 1000}) {
        SCOPED_TRACE(notes);
        SongRenderer renderer("song", song, Rate);
        bool done = renderer.Step(notes);
        bool waited = !done;
        while (!done) {
            done = renderer.Step(notes);
        }
        if (notes < 1000) {
            EXPECT_TRUE(waited) << "a song of many notes takes more than one step";
        }
        const AudioClip pieces = renderer.Finish();
        EXPECT_EQ(pieces.name, "song");
        EXPECT_EQ(pieces.sampleRate, whole.sampleRate);
        EXPECT_TRUE(pieces.samples == whole.samples);
    }
    // Finishing at once is the same too.
    SongRenderer renderer("song", song, Rate);
    // The result of Step is ignored on purpose: Finish must render whatever notes are left.
    renderer.Step(2);
    EXPECT_TRUE(renderer.Finish().samples == whole.samples);
}

} // namespace
} // namespace engine::synth
