#include "engine/audio/audio_source.hpp"

#include <cmath>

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
        clips[c->name] = std::move(c);
    }
}

std::shared_ptr<const AudioClip> ClipBank::Get(const std::string& name) const {
    auto it = clips.find(name);
    return it == clips.end() ? nullptr : it->second;
}

std::shared_ptr<const AudioClip> AudioSource::Resolve() const {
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
    if (voice) {
        mixer->Stop(voice);
    }
    float v = std::isfinite(volume) ? Clamp01(volume) : 0.0f;
    appliedVolume = mute ? 0.0f : v;
    voice = mixer->Play(c, appliedVolume, loop);
}

void AudioSource::Stop() {
    if (voice) {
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

void AudioSource::ApplyVolume() {
    Mixer* mixer = GetEngine().GetMixer();
    float v = mute ? 0.0f : (std::isfinite(volume) ? Clamp01(volume) : 0.0f);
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

void AudioSource::OnDisable() { Stop(); }

void AudioSource::Update() { ApplyVolume(); }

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
