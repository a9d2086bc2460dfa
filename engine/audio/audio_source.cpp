/*
 * Keeps audio clips by name and plays them through the engine's mixer. ClipBank holds finished
 * clips and a queue of step functions that make the others: BuildPending works through the queue
 * in time slices, while Get finishes a clip at once when it is asked for. AudioSource looks its
 * clip up in the global bank, caches it, and holds at most one voice, whose volume it updates when
 * the effective value changes.
 */
#include "engine/audio/audio_source.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/scene/registry.hpp"

namespace engine {

ClipBank& ClipBank::Global() {
    static ClipBank bank;
    return bank;
}

void ClipBank::Add(std::shared_ptr<const AudioClip> c) {
    if (c) {
        // A clip given outright replaces one still waiting to be made.
        for (size_t i = 0; i < pending.size(); ++i) {
            // Left in the queue, the old entry would later overwrite the clip added here.
            if (pending[i].name == c->name) {
                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        clips[c->name] = std::move(c);
    }
}

void ClipBank::AddPending(std::string name, ClipStep step) {
    if (!step) {
        Log("ClipBank: the pending clip '" + name + "' has nothing to make it; ignored");
        return;
    }
    if (clips.count(name) != 0) {
        return; // made already
    }
    for (Pending& p : pending) {
        // A second request replaces the step but keeps the entry's place in the queue.
        if (p.name == name) {
            p.step = std::move(step);
            return;
        }
    }
    pending.push_back(Pending{std::move(name), std::move(step)});
}

void ClipBank::Finish(size_t index) {
    // Moved out and erased before any step runs, so `p` stays valid even if the queue changes
    // meanwhile.
    Pending p = std::move(pending[index]);
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(index));
    AudioClip clip;
    // Runs to the end with no time limit, so the caller of Get waits for the whole clip.
    while (!p.step(clip)) {
    }
    clip.name = p.name;
    clips[p.name] = std::make_shared<const AudioClip>(std::move(clip));
}

bool ClipBank::BuildPending(double seconds) {
    using Clock = std::chrono::steady_clock;
    // At least one step (none asked for, or not a number), at most a day at a time.
    const double budget = seconds > 0 ? std::min(seconds, 86400.0) : 0.0;
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(budget));
    while (!pending.empty()) {
        // Each call gets an empty clip here, so a step must keep its progress itself and fill the
        // clip in the call that returns true.
        AudioClip clip;
        if (pending.front().step(clip)) {
            Pending done = std::move(pending.front());
            pending.erase(pending.begin());
            clip.name = done.name;
            clips[done.name] = std::make_shared<const AudioClip>(std::move(clip));
        }
        // The clock is read only after a step, so one long step can overrun the budget.
        if (Clock::now() >= end) {
            break;
        }
    }
    return !pending.empty();
}

std::shared_ptr<const AudioClip> ClipBank::Get(const std::string& name) {
    auto it = clips.find(name);
    if (it != clips.end()) {
        return it->second;
    }
    for (size_t i = 0; i < pending.size(); ++i) {
        if (pending[i].name == name) {
            Finish(i);
            return clips[name];
        }
    }
    return nullptr;
}

bool ClipBank::Has(const std::string& name) const {
    if (clips.count(name) != 0) {
        return true;
    }
    for (const Pending& p : pending) {
        if (p.name == name) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<const AudioClip> AudioSource::Resolve() const {
    // A failed lookup is not remembered, so a clip added to the bank later is still found. Once
    // cached, the clip wins over `clipName`.
    if (!clip && !clipName.empty()) {
        clip = ClipBank::Global().Get(clipName);
    }
    return clip;
}

void AudioSource::SetClip(std::shared_ptr<const AudioClip> c) {
    Stop();
    clip = std::move(c);
    clipName = clip ? clip->name : std::string();
}

void AudioSource::Play() {
    Mixer* mixer = GetEngine().GetMixer();
    auto c = Resolve();
    if (!c) {
        if (!clipName.empty()) {
            Log("AudioSource at '" + GetObject()->Path() + "' has no clip '" + clipName + "'");
        }
        return;
    }
    if (!mixer) {
        return;
    }
    // The old voice is stopped first; overwriting its handle would leave it playing with nothing
    // to stop it.
    if (voice) {
        mixer->Stop(voice);
    }
    appliedVolume = EffectiveVolume();
    voice = mixer->Play(c, appliedVolume, loop);
}

void AudioSource::Stop() {
    if (voice) {
        // A source without an object does not ask for the engine, but still forgets its voice.
        if (Mixer* mixer = GetObject() ? GetEngine().GetMixer() : nullptr) {
            mixer->Stop(voice);
        }
        voice = 0;
    }
}

bool AudioSource::IsPlaying() const {
    Mixer* mixer = GetEngine().GetMixer();
    return voice && mixer && mixer->IsPlaying(voice);
}

void AudioSource::SetVolume(float v) {
    volume = v;
    ApplyVolume();
}

void AudioSource::SetMute(bool m) {
    mute = m;
    ApplyVolume();
}

void AudioSource::SetGain(float g) {
    gain = g;
    ApplyVolume();
}

float AudioSource::EffectiveVolume() const {
    if (mute) {
        return 0.0f;
    }
    // Values that are not finite count as silence. NaN would also differ from `appliedVolume` on
    // every comparison and be sent again each time. Volume 0.5 with gain 0.5 gives 0.25.
    const float v = std::isfinite(volume) ? Clamp01(volume) : 0.0f;
    const float g = std::isfinite(gain) ? Clamp01(gain) : 0.0f;
    return v * g;
}

void AudioSource::ApplyVolume() {
    Mixer* mixer = GetEngine().GetMixer();
    const float v = EffectiveVolume();
    if (voice && mixer && v != appliedVolume) {
        mixer->SetVolume(voice, v);
    }
    appliedVolume = v;
}

void AudioSource::OnEnable() {
    if (playOnAwake) {
        Play();
    }
}

void AudioSource::OnDisable() {
    Stop();
}

// Volume and mute are registered fields that can change without their setters, so the result is
// compared again on each update.
void AudioSource::Update() {
    ApplyVolume();
}

// The "clip" field holds a name, which is looked up in the bank when the source first plays.
void RegisterAudio(Registry& registry) {
    registry.Register<AudioSource>("AudioSource")
        .Field("clip", &AudioSource::clipName)
        .Field("volume", &AudioSource::volume)
        .Field("mute", &AudioSource::mute)
        .Field("loop", &AudioSource::loop)
        .Field("playOnAwake", &AudioSource::playOnAwake)
        .Op("Play", &AudioSource::Play)
        .Op("Stop", &AudioSource::Stop);
}

} // namespace engine
