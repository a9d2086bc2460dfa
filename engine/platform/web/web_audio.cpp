/*
 * Passes a mixer's play, stop and volume calls on to a VoiceSink, which knows each clip by a small
 * number instead of a pointer. ClipId hands out those numbers and sends the samples first, and the
 * map it shares with Connect and Detach records which clips have gone over. Connect has to run for
 * each new listener, because it empties that map and replays the mixer's whole state. Under
 * Emscripten a second part supplies the sink that forwards each call to the page's JavaScript.
 */
#include "engine/platform/web/web_audio.hpp"

namespace engine {

WebAudioLink::WebAudioLink(std::unique_ptr<VoiceSink> s) : sink(std::move(s)) {}

WebAudioLink::~WebAudioLink() = default;

void WebAudioLink::Attach(Mixer& mixer) {
    // The rate is kept because ClipId falls back on it for clips that carry no positive rate of
    // their own.
    mixerRate = mixer.SampleRate();
    mixer.SetListener(this);
}

void WebAudioLink::Detach(Mixer& mixer) {
    mixer.SetListener(nullptr);
    sent.clear();
}

void WebAudioLink::Connect(Mixer& mixer) {
    Attach(mixer);
    // nextId is not reset, so numbers are not reused: if clips 1 and 2 had gone over, the first
    // one sent after this gets 3.
    sent.clear();
    if (!sink->Live()) {
        return;
    }
    const MixState state = mixer.State();
    std::vector<VoiceSink::Voice> voices;
    voices.reserve(state.voices.size());
    for (const VoiceState& v : state.voices) {
        VoiceSink::Voice out;
        // ClipId may call the sink's Clip here, so the samples arrive before the State call below
        // that names them.
        out.clip = ClipId(v.clip);
        // A voice without a clip or samples is left out of the state.
        if (out.clip == 0) {
            continue;
        }
        out.handle = v.handle;
        out.position = v.position;
        out.gain = v.gain;
        out.target = v.target;
        out.loop = v.loop;
        out.stopping = v.stopping;
        voices.push_back(out);
    }
    sink->State(voices, state.master, state.masterTarget);
}

int WebAudioLink::ClipId(const std::shared_ptr<const AudioClip>& clip) {
    if (!clip || clip->samples.empty()) {
        return 0;
    }
    auto it = sent.find(clip.get());
    if (it != sent.end()) {
        // The map is keyed by address, and a new clip can be allocated where a freed one was. The
        // weak pointer of the freed clip locks to null, which differs from the clip asked for, so
        // the old id is not mistaken for the new clip's.
        if (it->second.clip.lock() == clip) {
            return it->second.id;
        }
        // A new clip where a dropped one lived: the worklet lets the old samples go.
        sink->Forget(it->second.id);
        sent.erase(it);
    }
    // Counting starts at 1, which leaves 0 free to mean there is nothing to play.
    const int id = nextId++;
    const int rate = clip->sampleRate > 0 ? clip->sampleRate : mixerRate;
    sink->Clip(id, clip->samples.data(), static_cast<int>(clip->samples.size()), rate);
    // The entry holds the clip weakly, so the map does not keep samples alive.
    sent.emplace(clip.get(), Sent{clip, id});
    return id;
}

void WebAudioLink::OnPlay(VoiceHandle voice, const std::shared_ptr<const AudioClip>& clip,
                          float volume, bool loop) {
    if (!sink->Live()) {
        return;
    }
    const int id = ClipId(clip);
    if (id != 0) {
        sink->Play(voice, id, volume, loop);
    }
}

void WebAudioLink::OnStop(VoiceHandle voice) {
    if (sink->Live()) {
        sink->Stop(voice);
    }
}

void WebAudioLink::OnVolume(VoiceHandle voice, float volume) {
    if (sink->Live()) {
        sink->Volume(voice, volume);
    }
}

void WebAudioLink::OnMasterVolume(float volume) {
    if (sink->Live()) {
        sink->Master(volume);
    }
}

} // namespace engine

#ifdef __EMSCRIPTEN__

// audio.js.
extern "C" {
int flinch_web_voices_live();
void flinch_web_voice_clip(int id, const float* samples, int count, int rate);
void flinch_web_voice_forget(int id);
void flinch_web_voice_play(unsigned voice, int clip, float volume, int loop);
void flinch_web_voice_stop(unsigned voice);
void flinch_web_voice_volume(unsigned voice, float volume);
void flinch_web_voice_master(float volume);
// Seven numbers a voice: handle, clip id, position, gain, target, loop, stopping.
void flinch_web_voice_state(const double* voices, int count, float master, float masterTarget);
}

namespace engine {

namespace {

class PageVoiceSink : public VoiceSink {
  public:
    bool Live() override { return flinch_web_voices_live() != 0; }
    void Clip(int id, const float* samples, int count, int rate) override {
        flinch_web_voice_clip(id, samples, count, rate);
    }
    void Forget(int id) override { flinch_web_voice_forget(id); }
    void Play(VoiceHandle voice, int clip, float volume, bool loop) override {
        flinch_web_voice_play(voice, clip, volume, loop ? 1 : 0);
    }
    void Stop(VoiceHandle voice) override { flinch_web_voice_stop(voice); }
    void Volume(VoiceHandle voice, float volume) override {
        flinch_web_voice_volume(voice, volume);
    }
    void Master(float volume) override { flinch_web_voice_master(volume); }
    void State(const std::vector<Voice>& voices, float master, float masterTarget) override {
        std::vector<double> words;
        words.reserve(voices.size() * 7);
        for (const Voice& v : voices) {
            words.insert(words.end(),
                         {static_cast<double>(v.handle), static_cast<double>(v.clip), v.position,
                          v.gain, v.target, v.loop ? 1.0 : 0.0, v.stopping ? 1.0 : 0.0});
        }
        // The count is in voices, not numbers: two voices pass 14 doubles and a count of 2.
        flinch_web_voice_state(words.data(), static_cast<int>(voices.size()), master, masterTarget);
    }
};

} // namespace

std::unique_ptr<VoiceSink> MakePageVoiceSink() {
    return std::make_unique<PageVoiceSink>();
}

} // namespace engine

#endif
