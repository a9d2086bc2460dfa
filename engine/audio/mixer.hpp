#pragma once
// The mixer: voices of synthesized clips summed on the audio thread. The main thread talks to
// it only through a lock-free single-producer/single-consumer command queue, so game state is
// never touched off the main thread and the audio callback never takes a lock or allocates.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/clip.hpp"

namespace engine {

using VoiceHandle = uint32_t; // 0 is "no voice"

// Hears every command the main thread gives the mixer, as it is given: for a host whose sound
// is mixed somewhere else from copies of the clips (the page's audio worklet), while this mixer
// keeps the voices' count on the main thread.
class MixerListener {
  public:
    virtual ~MixerListener() = default;
    virtual void OnPlay(VoiceHandle voice, const std::shared_ptr<const AudioClip>& clip,
                        float volume, bool loop) = 0;
    // Also for a voice this mixer has already let go of: another mixer may run a little behind.
    virtual void OnStop(VoiceHandle voice) = 0;
    virtual void OnVolume(VoiceHandle voice, float volume) = 0;
    virtual void OnMasterVolume(float volume) = 0;
};

// What one voice is doing, to carry on from there in another mixer.
struct VoiceState {
    VoiceHandle handle = 0;
    std::shared_ptr<const AudioClip> clip;
    double position = 0.0; // in clip samples
    float gain = 0.0f;
    float target = 0.0f;
    bool loop = false;
    bool stopping = false;
};

struct MixState {
    std::vector<VoiceState> voices; // oldest first
    float master = 1.0f;
    float masterTarget = 1.0f;
};

class Mixer {
  public:
    // Voices mixed at once. A play beyond that takes over a voice: one already fading out
    // first, then the oldest one-shot, and only when every voice loops the oldest loop, so a
    // burst of cues cannot silence the music.
    static constexpr int VoiceCount = 32;
    // Commands that can wait for the audio thread; a play, stop or volume change beyond that
    // is dropped with a log line (the audio thread has stalled if this ever fills).
    static constexpr int CommandCapacity = 1024;
    // Length of the volume ramp for volume changes, stops and the master volume, in seconds:
    // long enough to avoid a click, short enough to feel instant.
    static constexpr float RampSeconds = 0.005f;

    // The audio thread must have stopped calling Render before the mixer is destroyed.
    explicit Mixer(int sampleRate = 48000);
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    int SampleRate() const { return sampleRate; }

    // Main thread. The clip must stay alive while it may be playing (clips live for the whole
    // process once built). Returns a handle for the later calls.
    // The mixer holds its own reference until the audio thread has let go of the clip, so the
    // last reference is never dropped on the audio thread. Returns 0 (with a log line) for a
    // missing or empty clip or when the command queue is full. Volumes are clamped to 0..1.
    VoiceHandle Play(std::shared_ptr<const AudioClip> clip, float volume, bool loop);
    void Stop(VoiceHandle voice);
    void SetVolume(VoiceHandle voice, float volume); // 0 mutes without stopping
    void SetMasterVolume(float volume);
    // Whether the voice is still sounding, as last reported by the audio thread (a one-shot
    // that ran out reports false after the next rendered block).
    // A voice reports false from the moment Stop is called, though it fades out over the ramp.
    bool IsPlaying(VoiceHandle voice) const;
    // Voices the audio thread is mixing right now, fading ones included (main thread; for
    // tests and the debug overlay).
    int SoundingVoices() const;

    // Audio thread: mixes `frames` interleaved frames of `channels` channels into `out`
    // (overwrites). Also used by the headless backend to "play into nothing".
    void Render(float* out, int frames, int channels);
    // Headless: advances playback by `frames` without producing output.
    void RenderDiscard(int frames);

    // Main thread. Null for none; the listener must outlive its time here.
    void SetListener(MixerListener* listener);
    // Only where the thread that gives the commands also renders (headless, the page): takes
    // the waiting commands and says what every voice and the master volume are doing now.
    MixState State();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    int sampleRate;
};

} // namespace engine
