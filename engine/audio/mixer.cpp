#include "engine/audio/mixer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/audio/spsc_queue.hpp"
#include "engine/core/log.hpp"

namespace engine {

namespace {

struct Command {
    enum class Kind : uint8_t { Play, Stop, SetVolume };
    Kind kind = Kind::Stop;
    bool loop = false;
    VoiceHandle handle = 0;
    float volume = 0.0f;
    // The audio thread only ever sees the raw samples; the shared_ptr stays on the main side.
    const float* samples = nullptr;
    size_t length = 0;
    double step = 1.0; // clip samples per output frame, so clips at other rates keep their pitch
};

// Audio-thread state of one voice.
struct Voice {
    VoiceHandle handle = 0; // 0: free
    const float* samples = nullptr;
    size_t length = 0;
    double position = 0.0;
    double step = 1.0;
    float gain = 0.0f;
    float target = 0.0f;
    bool loop = false;
    bool stopping = false;
};

// Main-thread record that keeps a clip alive until the audio thread has let go of it.
struct Owned {
    VoiceHandle handle = 0;
    std::shared_ptr<const AudioClip> clip;
    bool stopped = false;
};

// Linear below the knee so ordinary mixes pass untouched; above it a tanh shoulder that meets
// the straight part with the same slope and never reaches past 1.
float SoftClip(float x) {
    constexpr float Knee = 0.8f;
    constexpr float Room = 1.0f - Knee;
    const float magnitude = std::fabs(x);
    if (magnitude <= Knee) {
        return x;
    }
    if (!(magnitude < 1e30f)) {
        // A NaN or infinity from a broken clip must not reach the speakers.
        return std::isnan(x) ? 0.0f : std::copysign(1.0f, x);
    }
    const float shaped = Knee + Room * std::tanh((magnitude - Knee) / Room);
    return std::copysign(shaped, x);
}

float RampToward(float value, float target, float step) {
    if (value < target) {
        return std::min(value + step, target);
    }
    return std::max(value - step, target);
}

float SanitizeVolume(float volume, const char* operation) {
    if (!std::isfinite(volume)) {
        char line[160];
        std::snprintf(line, sizeof line, "Mixer::%s got a volume that is not a number; using 0",
                      operation);
        Log(line);
        return 0.0f;
    }
    // Fades computed by lerp can overshoot by a rounding error; only real mistakes get a line.
    constexpr float Slack = 1e-3f;
    if (volume < -Slack || volume > 1.0f + Slack) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "Mixer::%s got volume %g; volumes run from 0 to 1, clamped to that",
                      operation, static_cast<double>(volume));
        Log(line);
    }
    return std::clamp(volume, 0.0f, 1.0f);
}

} // namespace

struct Mixer::Impl {
    // Shared between the threads.
    SpscQueue<Command, CommandCapacity> commands;
    // Handle each voice is sounding (0: free), published by the audio thread.
    std::array<std::atomic<VoiceHandle>, VoiceCount> published{};
    // Newest handle whose play command the audio thread has taken. Commands are taken in
    // order, so every smaller handle has been taken too.
    std::atomic<VoiceHandle> lastTaken{0};
    // A setting rather than an event: kept outside the queue so a full queue cannot lose it.
    std::atomic<float> masterTarget{1.0f};
    std::atomic<bool> badRenderCall{false};

    // Audio thread only.
    std::array<Voice, VoiceCount> voices{};
    float master = 1.0f;
    float rampStep = 1.0f;

    // Main thread only.
    VoiceHandle nextHandle = 1;
    std::vector<Owned> owned;
    bool queueFullLogged = false;
    bool badRenderLogged = false;
    MixerListener* listener = nullptr;

    // ---- main thread ----

    bool Push(const Command& command, const char* operation) {
        if (commands.TryPush(command)) {
            queueFullLogged = false;
            return true;
        }
        if (!queueFullLogged) {
            char line[200];
            std::snprintf(line, sizeof line,
                          "Mixer::%s dropped: the command queue is full, so the audio thread is "
                          "not calling Render (check that the audio device started)",
                          operation);
            Log(line);
            queueFullLogged = true;
        }
        return false;
    }

    void ReportAudioThreadProblems() {
        if (!badRenderLogged && badRenderCall.load(std::memory_order_relaxed)) {
            Log("Mixer::Render was called without an output buffer or channels; that audio was "
                "discarded (check the audio device's channel count)");
            badRenderLogged = true;
        }
    }

    // Whether the audio thread may still read this handle's samples. Reading `lastTaken`
    // before the voices matters: once a play has been taken, its voice slot was published
    // before `lastTaken`, so a slot showing anything else means the voice has moved on.
    bool AudioThreadHolds(VoiceHandle handle, VoiceHandle taken,
                          const std::array<VoiceHandle, VoiceCount>& sounding) const {
        if (handle > taken) {
            return true;
        }
        return std::find(sounding.begin(), sounding.end(), handle) != sounding.end();
    }

    std::array<VoiceHandle, VoiceCount> Snapshot() const {
        std::array<VoiceHandle, VoiceCount> sounding{};
        for (int i = 0; i < VoiceCount; ++i) {
            sounding[i] = published[i].load(std::memory_order_acquire);
        }
        return sounding;
    }

    void ReleaseFinished() {
        const VoiceHandle taken = lastTaken.load(std::memory_order_acquire);
        const auto sounding = Snapshot();
        std::erase_if(owned, [&](const Owned& entry) {
            return !AudioThreadHolds(entry.handle, taken, sounding);
        });
    }

    Owned* Find(VoiceHandle handle) {
        for (auto& entry : owned) {
            if (entry.handle == handle) {
                return &entry;
            }
        }
        return nullptr;
    }

    // ---- audio thread ----

    void Free(int index) {
        voices[index] = Voice{};
        published[index].store(0, std::memory_order_release);
    }

    int FindVoice(VoiceHandle handle) const {
        for (int i = 0; i < VoiceCount; ++i) {
            if (voices[i].handle == handle) {
                return i;
            }
        }
        return -1;
    }

    int ChooseVoice() const {
        int fading = -1;
        int oneShot = -1;
        int any = -1;
        for (int i = 0; i < VoiceCount; ++i) {
            const Voice& v = voices[i];
            if (v.handle == 0) {
                return i;
            }
            // Handles grow with every play, so the smallest one is the oldest voice.
            auto older = [&](int current) {
                return current < 0 || v.handle < voices[current].handle;
            };
            if (v.stopping && older(fading)) {
                fading = i;
            }
            if (!v.loop && older(oneShot)) {
                oneShot = i;
            }
            if (older(any)) {
                any = i;
            }
        }
        if (fading >= 0) {
            return fading;
        }
        return oneShot >= 0 ? oneShot : any;
    }

    void Start(const Command& command) {
        const int index = ChooseVoice();
        Voice& v = voices[index];
        v = Voice{};
        v.handle = command.handle;
        v.samples = command.samples;
        v.length = command.length;
        v.step = command.step;
        // No fade-in: the synthesizer shapes every attack, and a ramp would blunt the hits.
        v.gain = command.volume;
        v.target = command.volume;
        v.loop = command.loop;
        published[index].store(command.handle, std::memory_order_release);
    }

    void TakeCommands() {
        Command command;
        while (commands.TryPop(command)) {
            switch (command.kind) {
            case Command::Kind::Play:
                Start(command);
                lastTaken.store(command.handle, std::memory_order_release);
                break;
            case Command::Kind::Stop: {
                const int index = FindVoice(command.handle);
                if (index >= 0) {
                    voices[index].stopping = true;
                    voices[index].target = 0.0f;
                }
                break;
            }
            case Command::Kind::SetVolume: {
                const int index = FindVoice(command.handle);
                if (index >= 0 && !voices[index].stopping) {
                    voices[index].target = command.volume;
                }
                break;
            }
            }
        }
    }

    void MixVoice(int index, float* out, int frames, int channels) {
        Voice& v = voices[index];
        const float* samples = v.samples;
        const size_t length = v.length;
        const double clipLength = static_cast<double>(length);
        double position = v.position;
        float gain = v.gain;
        for (int frame = 0; frame < frames; ++frame) {
            if (position >= clipLength) {
                if (!v.loop) {
                    Free(index);
                    return;
                }
                position = std::fmod(position, clipLength);
            }
            if (gain != v.target) {
                gain = RampToward(gain, v.target, rampStep);
            }
            if (v.stopping && gain <= 0.0f) {
                Free(index);
                return;
            }
            const size_t i = static_cast<size_t>(position);
            const float frac = static_cast<float>(position - static_cast<double>(i));
            const float a = samples[i];
            // Interpolating toward the first sample keeps a resampled loop seamless.
            const float b = i + 1 < length ? samples[i + 1] : (v.loop ? samples[0] : 0.0f);
            const float value = (a + (b - a) * frac) * gain;
            float* frameOut = out + static_cast<size_t>(frame) * channels;
            for (int c = 0; c < channels; ++c) {
                frameOut[c] += value;
            }
            position += v.step;
        }
        v.position = position;
        v.gain = gain;
    }

    void AdvanceVoice(int index, int frames) {
        Voice& v = voices[index];
        const float rampTotal = rampStep * static_cast<float>(frames);
        if (v.stopping && v.gain <= rampTotal) {
            Free(index);
            return;
        }
        v.gain = RampToward(v.gain, v.target, rampTotal);
        v.position += v.step * frames;
        const double clipLength = static_cast<double>(v.length);
        if (v.position >= clipLength) {
            if (!v.loop) {
                Free(index);
                return;
            }
            v.position = std::fmod(v.position, clipLength);
        }
    }
};

Mixer::Mixer(int sampleRate_) : impl(std::make_unique<Impl>()), sampleRate(sampleRate_) {
    if (sampleRate <= 0) {
        Log("Mixer: sample rate " + std::to_string(sampleRate) +
            " is not positive; using 48000 (pass the audio device's rate)");
        sampleRate = 48000;
    }
    impl->rampStep = 1.0f / std::max(1.0f, RampSeconds * static_cast<float>(sampleRate));
    impl->owned.reserve(VoiceCount * 2);
}

Mixer::~Mixer() = default;

VoiceHandle Mixer::Play(std::shared_ptr<const AudioClip> clip, float volume, bool loop) {
    impl->ReportAudioThreadProblems();
    if (!clip) {
        Log("Mixer::Play got no clip; nothing plays (give the audio source a synthesized clip)");
        return 0;
    }
    if (clip->samples.empty()) {
        Log("Mixer::Play: clip '" + clip->name +
            "' has no samples; nothing plays (check how the synthesizer built it)");
        return 0;
    }
    int clipRate = clip->sampleRate;
    if (clipRate <= 0) {
        Log("Mixer::Play: clip '" + clip->name + "' has sample rate " + std::to_string(clipRate) +
            "; playing it at the mixer's rate");
        clipRate = sampleRate;
    }
    volume = SanitizeVolume(volume, "Play");
    impl->ReleaseFinished();

    VoiceHandle handle = impl->nextHandle++;
    if (handle == 0) {
        // After four billion plays the counter wraps; 0 stays reserved for "no voice".
        handle = impl->nextHandle++;
    }
    Command command;
    command.kind = Command::Kind::Play;
    command.handle = handle;
    command.loop = loop;
    command.volume = volume;
    command.samples = clip->samples.data();
    command.length = clip->samples.size();
    command.step = static_cast<double>(clipRate) / static_cast<double>(sampleRate);
    if (!impl->Push(command, "Play")) {
        return 0;
    }
    if (impl->listener != nullptr) {
        impl->listener->OnPlay(handle, clip, volume, loop);
    }
    impl->owned.push_back(Owned{handle, std::move(clip), false});
    return handle;
}

void Mixer::Stop(VoiceHandle voice) {
    impl->ReportAudioThreadProblems();
    Owned* entry = impl->Find(voice);
    if (impl->listener != nullptr && voice != 0 && (entry == nullptr || !entry->stopped)) {
        impl->listener->OnStop(voice);
    }
    if (entry == nullptr || entry->stopped) {
        // Stopping a voice that already ended (or never started) is an ordinary no-op.
        return;
    }
    Command command;
    command.kind = Command::Kind::Stop;
    command.handle = voice;
    if (impl->Push(command, "Stop")) {
        entry->stopped = true;
    }
}

void Mixer::SetVolume(VoiceHandle voice, float volume) {
    impl->ReportAudioThreadProblems();
    volume = SanitizeVolume(volume, "SetVolume");
    Owned* entry = impl->Find(voice);
    if (impl->listener != nullptr && voice != 0 && (entry == nullptr || !entry->stopped)) {
        impl->listener->OnVolume(voice, volume);
    }
    if (entry == nullptr || entry->stopped) {
        return;
    }
    Command command;
    command.kind = Command::Kind::SetVolume;
    command.handle = voice;
    command.volume = volume;
    impl->Push(command, "SetVolume");
}

void Mixer::SetMasterVolume(float volume) {
    impl->ReportAudioThreadProblems();
    volume = SanitizeVolume(volume, "SetMasterVolume");
    impl->masterTarget.store(volume, std::memory_order_relaxed);
    if (impl->listener != nullptr) {
        impl->listener->OnMasterVolume(volume);
    }
}

bool Mixer::IsPlaying(VoiceHandle voice) const {
    if (voice == 0) {
        return false;
    }
    const Owned* entry = nullptr;
    for (const auto& e : impl->owned) {
        if (e.handle == voice) {
            entry = &e;
            break;
        }
    }
    if (entry == nullptr || entry->stopped) {
        return false;
    }
    // A play the audio thread has not taken yet counts as playing: the caller just asked for it.
    const VoiceHandle taken = impl->lastTaken.load(std::memory_order_acquire);
    return impl->AudioThreadHolds(voice, taken, impl->Snapshot());
}

int Mixer::SoundingVoices() const {
    const auto sounding = impl->Snapshot();
    return static_cast<int>(
        std::count_if(sounding.begin(), sounding.end(), [](VoiceHandle h) { return h != 0; }));
}

void Mixer::Render(float* out, int frames, int channels) {
    if (frames <= 0) {
        return;
    }
    if (out == nullptr || channels <= 0) {
        // No logging here: the audio thread must not allocate. The main thread reports it.
        impl->badRenderCall.store(true, std::memory_order_relaxed);
        RenderDiscard(frames);
        return;
    }
    const size_t total = static_cast<size_t>(frames) * static_cast<size_t>(channels);
    std::memset(out, 0, total * sizeof(float));
    impl->TakeCommands();
    for (int i = 0; i < VoiceCount; ++i) {
        if (impl->voices[i].handle != 0) {
            impl->MixVoice(i, out, frames, channels);
        }
    }
    const float target = impl->masterTarget.load(std::memory_order_relaxed);
    float master = impl->master;
    for (int frame = 0; frame < frames; ++frame) {
        if (master != target) {
            master = RampToward(master, target, impl->rampStep);
        }
        float* frameOut = out + static_cast<size_t>(frame) * channels;
        for (int c = 0; c < channels; ++c) {
            frameOut[c] = SoftClip(frameOut[c] * master);
        }
    }
    impl->master = master;
}

void Mixer::RenderDiscard(int frames) {
    if (frames <= 0) {
        return;
    }
    impl->TakeCommands();
    for (int i = 0; i < VoiceCount; ++i) {
        if (impl->voices[i].handle != 0) {
            impl->AdvanceVoice(i, frames);
        }
    }
    impl->master = RampToward(impl->master, impl->masterTarget.load(std::memory_order_relaxed),
                              impl->rampStep * static_cast<float>(frames));
}

void Mixer::SetListener(MixerListener* listener) {
    impl->listener = listener;
}

MixState Mixer::State() {
    impl->TakeCommands();
    MixState state;
    state.master = impl->master;
    state.masterTarget = impl->masterTarget.load(std::memory_order_relaxed);
    for (const Voice& v : impl->voices) {
        if (v.handle == 0) {
            continue;
        }
        const Owned* entry = impl->Find(v.handle);
        if (entry == nullptr) {
            continue; // cannot happen while the voice sounds; nothing to carry on with
        }
        VoiceState s;
        s.handle = v.handle;
        s.clip = entry->clip;
        s.position = v.position;
        s.gain = v.gain;
        s.target = v.target;
        s.loop = v.loop;
        s.stopping = v.stopping;
        state.voices.push_back(std::move(s));
    }
    std::sort(state.voices.begin(), state.voices.end(),
              [](const VoiceState& a, const VoiceState& b) { return a.handle < b.handle; });
    return state;
}

} // namespace engine
