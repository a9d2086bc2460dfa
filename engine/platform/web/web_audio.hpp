#pragma once
// The page's sound mixed on the browser's audio thread (web/sound_worklet.js): the engine's
// mixer keeps its voices on the main thread, advanced by the frames' time, and every play,
// stop and volume change it is given is passed on to the worklet, which mixes copies of the
// clips itself, so that a slow frame never leaves the speaker without samples. Each clip is
// copied over once, the first time it plays.
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/audio/mixer.hpp"

namespace engine {

// Where the link's words go: the page's worklet (audio.js), or a test's record of them.
class VoiceSink {
  public:
    struct Voice {
        VoiceHandle handle = 0;
        int clip = 0;
        double position = 0.0;
        float gain = 0.0f;
        float target = 0.0f;
        bool loop = false;
        bool stopping = false;
    };
    virtual ~VoiceSink() = default;
    // Whether a worklet listens; nothing is sent while none does.
    virtual bool Live() = 0;
    virtual void Clip(int id, const float* samples, int count, int rate) = 0;
    virtual void Forget(int id) = 0;
    virtual void Play(VoiceHandle voice, int clip, float volume, bool loop) = 0;
    virtual void Stop(VoiceHandle voice) = 0;
    virtual void Volume(VoiceHandle voice, float volume) = 0;
    virtual void Master(float volume) = 0;
    // Replaces whatever the worklet was mixing.
    virtual void State(const std::vector<Voice>& voices, float master, float masterTarget) = 0;
};

// The page's worklet, through audio.js (the page build only).
std::unique_ptr<VoiceSink> MakePageVoiceSink();

class WebAudioLink : public MixerListener {
  public:
    explicit WebAudioLink(std::unique_ptr<VoiceSink> sink);
    ~WebAudioLink() override;
    WebAudioLink(const WebAudioLink&) = delete;
    WebAudioLink& operator=(const WebAudioLink&) = delete;

    // Listens to the mixer from now on.
    void Attach(Mixer& mixer);
    void Detach(Mixer& mixer);
    // The worklet has just been made: it holds no clips, and hears the voices sounding now
    // (with the clips they need) so that it carries on from where the mixer is.
    void Connect(Mixer& mixer);

    void OnPlay(VoiceHandle voice, const std::shared_ptr<const AudioClip>& clip, float volume,
                bool loop) override;
    void OnStop(VoiceHandle voice) override;
    void OnVolume(VoiceHandle voice, float volume) override;
    void OnMasterVolume(float volume) override;

  private:
    // The worklet's id for the clip, sending it over the first time (0 when it has no samples).
    int ClipId(const std::shared_ptr<const AudioClip>& clip);

    struct Sent {
        std::weak_ptr<const AudioClip> clip;
        int id = 0;
    };
    std::unique_ptr<VoiceSink> sink;
    std::unordered_map<const AudioClip*, Sent> sent;
    int nextId = 1;
    int mixerRate = 48000;
};

} // namespace engine
