#pragma once
// An audio source: plays one clip through the engine's mixer. Clips are built by the
// synthesizer at start-up and kept by name in the clip bank for the whole process.
#include <map>
#include <memory>
#include <string>

#include "engine/audio/clip.hpp"
#include "engine/audio/mixer.hpp"
#include "engine/core/component.hpp"

namespace engine {

class Registry;

class ClipBank {
  public:
    static ClipBank& Global();
    void Add(std::shared_ptr<const AudioClip> clip);
    std::shared_ptr<const AudioClip> Get(const std::string& name) const;
    bool Has(const std::string& name) const { return clips.count(name) != 0; }

  private:
    std::map<std::string, std::shared_ptr<const AudioClip>> clips;
};

class AudioSource : public Component {
    FLINCH_COMPONENT(AudioSource, Component)
  public:
    std::string clipName; // scene field "clip": a name in the clip bank
    float volume = 1;
    bool mute = false;
    bool loop = false;
    bool playOnAwake = false;

    void SetClip(std::shared_ptr<const AudioClip> c);
    bool HasClip() const { return Resolve() != nullptr; }
    void Play();
    void Stop();
    bool IsPlaying() const;
    void SetVolume(float v);
    void SetMute(bool m);

    void OnEnable() override;
    void OnDisable() override;
    void Update() override; // carries volume and mute changes made to the fields

  private:
    std::shared_ptr<const AudioClip> Resolve() const;
    void ApplyVolume();
    mutable std::shared_ptr<const AudioClip> clip;
    VoiceHandle voice = 0;
    float appliedVolume = -1;
};

void RegisterAudio(Registry& registry);

} // namespace engine
