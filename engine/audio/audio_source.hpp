#pragma once
// An audio source: plays one clip through the engine's mixer. Clips are built by the
// synthesizer (at start-up, or left pending for the host's spare time) and kept by name in
// the clip bank for the whole process.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/clip.hpp"
#include "engine/audio/mixer.hpp"
#include "engine/core/component.hpp"

namespace engine {

class Registry;

class ClipBank {
  public:
    static ClipBank& Global();
    void Add(std::shared_ptr<const AudioClip> clip);
    // A clip that is made later: each call of `step` does a piece of the work and returns
    // true once it has put the finished clip in `out` (it keeps its own state in between).
    // Has sees the clip at once; the first Get finishes it there and then, BuildPending makes
    // it in the host's spare time. It is kept under `name`.
    using ClipStep = std::function<bool(AudioClip& out)>;
    void AddPending(std::string name, ClipStep step);
    // Works on the pending clips, oldest first, for about `seconds` (at least one step);
    // false once none is left.
    bool BuildPending(double seconds);
    bool HasPending() const { return !pending.empty(); }
    std::shared_ptr<const AudioClip> Get(const std::string& name);
    bool Has(const std::string& name) const;

  private:
    struct Pending {
        std::string name;
        ClipStep step;
    };
    void Finish(size_t index);
    std::map<std::string, std::shared_ptr<const AudioClip>> clips;
    std::vector<Pending> pending;
};

class AudioSource : public Component {
    FLINCH_COMPONENT(AudioSource, Component)
  public:
    std::string clipName; // scene field "clip": a name in the clip bank
    float volume = 1;
    bool mute = false;
    bool loop = false;
    bool playOnAwake = false;
    // A second factor on `volume` for the player's own volume settings, kept apart from the
    // scene's level (and from fades, which work on `volume`). 0..1.
    float gain = 1;

    void SetClip(std::shared_ptr<const AudioClip> c);
    bool HasClip() const { return Resolve() != nullptr; }
    void Play();
    void Stop();
    bool IsPlaying() const;
    void SetVolume(float v);
    void SetMute(bool m);
    void SetGain(float g);
    // What the mixer is given: volume times gain, 0 while muted.
    float EffectiveVolume() const;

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
