// The page's audio worklet (web/sound_worklet.js) mixes the game's sound from what the page's
// link (web_audio.hpp) passes on from the engine's mixer: the same plays give the same samples
// there as in Mixer::Render. Each case is played by both, the worklet under Node
// (worklet_mix.mjs).

#include "engine/platform/web/web_audio.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/audio/mixer.hpp"
#include "engine/core/log.hpp"

namespace engine {
namespace {

// Plays each case through the engine's Mixer and through the worklet under Node, and compares the
// two outputs frame by frame. A Session joins a Mixer to a WebAudioLink whose ScriptSink turns the
// link's calls into lines of text; Session::Render adds its own render lines and keeps the mixer's
// samples. The test saves that text, runs Node on it and reads back one number a line. Until
// Connect raises the shared live flag, rendering moves the mixer on but adds nothing to the script
// or the expected samples.
constexpr int Rate = 48000;
constexpr int Quantum = 128; // the browser's render quantum

// A sine starting at phase 0. The angle is worked out in double, so that long clips keep their
// precision. The rate is the clip's own and may differ from the mixer's, which makes the mixer
// resample.
std::shared_ptr<const AudioClip> Tone(float hz, float level, size_t frames, int rate = Rate) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = "tone";
    clip->sampleRate = rate;
    for (size_t i = 0; i < frames; ++i) {
        clip->samples.push_back(
            level *
            static_cast<float>(std::sin(6.283185307179586 * hz * static_cast<double>(i) / rate)));
    }
    return clip;
}

// The link's words written as worklet_mix.mjs reads them; renders of the engine's mixer kept
// for the comparison from the moment the worklet listens.
class ScriptSink : public VoiceSink {
  public:
    // Both references point into the Session, which has to outlive the sink. The flag is read
    // afresh on each Live call, so raising it later takes effect here.
    explicit ScriptSink(std::ostringstream& out, bool& live) : script(out), listening(live) {}
    bool Live() override { return listening; }
    void Clip(int id, const float* samples, int count, int rate) override {
        // The samples run to the end of the line without a count ahead of them.
        script << "clip " << id << " " << rate;
        for (int i = 0; i < count; ++i) {
            script << " " << Number(samples[i]);
        }
        script << "\n";
    }
    void Forget(int id) override { script << "forget " << id << "\n"; }
    void Play(VoiceHandle voice, int clip, float volume, bool loop) override {
        script << "play " << voice << " " << clip << " " << Number(volume) << " " << (loop ? 1 : 0)
               << "\n";
    }
    void Stop(VoiceHandle voice) override { script << "stop " << voice << "\n"; }
    void Volume(VoiceHandle voice, float volume) override {
        script << "volume " << voice << " " << Number(volume) << "\n";
    }
    void Master(float volume) override { script << "master " << Number(volume) << "\n"; }
    void State(const std::vector<Voice>& voices, float master, float masterTarget) override {
        // A snapshot of several lines: the master's gain and target, one line a voice, then "end",
        // since the number of voices is not given. Position, gain and target travel together so
        // that a ramp under way can be carried on.
        script << "state " << Number(master) << " " << Number(masterTarget) << "\n";
        for (const Voice& v : voices) {
            script << "voice " << v.handle << " " << v.clip << " " << Number(v.position) << " "
                   << Number(v.gain) << " " << Number(v.target) << " " << (v.loop ? 1 : 0) << " "
                   << (v.stopping ? 1 : 0) << "\n";
        }
        script << "end\n";
    }

  private:
    static std::string Number(double v) {
        // Seventeen significant digits bring a double, and so a float, back exactly; fewer would
        // add an error of the text's own to the comparison.
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", v);
        return text;
    }
    std::ostringstream& script;
    bool& listening;
};

// A mixer with the page's link on it, as the page has them.
struct Session {
    Session() {
        script << "rate " << Rate << "\n";
        link.Attach(mixer);
    }
    // The members are destroyed after this body, so the mixer and the link are both still whole
    // when they part.
    ~Session() { link.Detach(mixer); }

    // The worklet is made: commands before this were for nobody.
    void Connect() {
        // The flag goes up first, so the sink already answers as live while the link connects.
        live = true;
        link.Connect(mixer);
    }

    void Render(int frames) {
        if (live) {
            // Written in step with the mixer's calls, so a command given between two renders lands
            // between the same frames on both sides.
            script << "render " << frames << "\n";
        }
        std::vector<float> stereo(static_cast<size_t>(Quantum) * 2);
        // The mixer runs in whole quanta, so frames has to be a multiple of 128 for the script's
        // count to match: 1280 is ten passes.
        for (int done = 0; done < frames; done += Quantum) {
            mixer.Render(stereo.data(), Quantum, 2);
            for (int i = 0; live && i < Quantum; ++i) {
                // The left sample of each interleaved pair, giving one expected value a frame.
                expected.push_back(stereo[static_cast<size_t>(2 * i)]);
            }
        }
    }

    // Members are built in this order: script, live and mixer come before the link, whose sink
    // takes references to the first two.
    std::ostringstream script;
    bool live = false;
    Mixer mixer{Rate};
    WebAudioLink link{std::make_unique<ScriptSink>(script, live)};
    std::vector<float> expected;
};

struct Case {
    const char* label;
    std::function<void(Session&)> play;
};

const Case Cases[] = {
    {"one-shots at their volumes, ending inside a quantum",
     [](Session& s) {
         s.Connect();
         // 300 frames end 44 into the third quantum and 1000 end 104 into the eighth. Rendering
         // 1280 also compares the silence after both.
         s.mixer.Play(Tone(440, 0.6f, 300), 0.7f, false);
         s.mixer.Play(Tone(97, 0.3f, 1000), 1.0f, false);
         s.Render(1280);
     }},
    {"a loop at another rate wraps without a seam",
     [](Session& s) {
         s.Connect();
         // Each output frame moves 44100 / 48000 = 0.91875 of a sample, so 2048 frames cover about
         // 1881 samples and pass the end of the 157-sample loop 11 times, mostly between two
         // samples.
         s.mixer.Play(Tone(330, 0.5f, 157, 44100), 0.9f, true);
         s.Render(2048);
     }},
    {"volume changes and stops ramp; a stop after the end is harmless",
     [](Session& s) {
         s.Connect();
         const VoiceHandle loop = s.mixer.Play(Tone(220, 0.5f, 480), 1.0f, true);
         const VoiceHandle shot = s.mixer.Play(Tone(880, 0.4f, 200), 1.0f, false);
         // 256 frames outlast the shot's 200, so its handle is stale by the time it is stopped
         // below.
         s.Render(256);
         s.mixer.SetVolume(loop, 0.2f);
         s.mixer.Stop(shot); // ended already
         s.Render(512);
         s.mixer.SetVolume(loop, std::nanf("")); // arrives as 0
         s.Render(384);
         s.mixer.SetVolume(loop, 3.0f); // arrives as 1
         s.Render(384);
         s.mixer.Stop(loop);
         s.Render(512);
     }},
    {"the master volume ramps and a loud sum is limited",
     [](Session& s) {
         s.Connect();
         for (int i = 0; i < 6; ++i) {
             // Six tones of level 0.9 can add up to 5.4, far beyond full scale, which brings the
             // limiter in while the master volume moves.
             s.mixer.Play(Tone(100.0f + 37.0f * i, 0.9f, 4800), 1.0f, true);
         }
         s.Render(512);
         s.mixer.SetMasterVolume(0.3f);
         s.Render(512);
         s.mixer.SetMasterVolume(1.0f);
         s.Render(512);
     }},
    {"plays beyond the pool take over the oldest one-shot and spare the loop",
     [](Session& s) {
         s.Connect();
         s.mixer.Play(Tone(60, 0.2f, 960), 1.0f, true);
         // With the loop this makes VoiceCount + 10 plays. Rendering one quantum at every eighth
         // play mixes takeovers between renders with takeovers inside a run of plays.
         for (int i = 0; i < Mixer::VoiceCount + 9; ++i) {
             s.mixer.Play(Tone(200.0f + 11.0f * i, 0.05f, 20000), 0.5f, false);
             if (i % 8 == 0) {
                 s.Render(Quantum);
             }
         }
         s.Render(1024);
     }},
    {"connecting mid-play carries on every voice where the mixer has got to",
     [](Session& s) {
         s.mixer.Play(Tone(150, 0.5f, 1200), 0.8f, true);
         const VoiceHandle fading = s.mixer.Play(Tone(500, 0.5f, 48000), 1.0f, false);
         const VoiceHandle quieter = s.mixer.Play(Tone(700, 0.5f, 48000), 1.0f, false);
         s.mixer.Play(Tone(900, 0.5f, 300), 1.0f, false); // over before the link connects
         s.mixer.SetMasterVolume(0.5f);
         // Moves the voices on without keeping samples; the 300-frame tone ends in here and should
         // be absent after connecting.
         s.mixer.RenderDiscard(1000);
         s.mixer.Stop(fading);
         s.mixer.SetVolume(quieter, 0.25f);
         s.mixer.RenderDiscard(100); // both ramps half way
         // The loop stands 1100 frames into its 1200, so it wraps 100 frames later, inside the
         // first quantum compared. A wrong starting position would show at once.
         s.Connect();
         s.Render(1024);
     }},
};

// Looks in two fixed folders and does not consult PATH. An empty result makes the test skip.
std::string NodePath() {
    for (const char* dir : {"/usr/bin", "/usr/local/bin"}) {
        const std::string path = std::string(dir) + "/node";
        if (access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return "";
}

TEST(WorkletMixer, MixesLikeTheEngineMixer) {
    const std::string node = NodePath();
    if (node.empty()) {
        GTEST_SKIP() << "no node to run the worklet under";
    }
    const std::string root = std::string(FLINCH_SCENES_DIR) + "/..";
    // The process id keeps test processes running at the same time from overwriting each other's
    // script.
    const std::string scriptFile =
        testing::TempDir() + "flinch_worklet_mix_" + std::to_string(getpid()) + ".txt";
    for (const Case& c : Cases) {
        LogCapture quiet; // the bad volumes are logged by the mixer
        Session session;
        c.play(session);
        {
            // The inner scope closes the stream, so the whole script is on disk before Node opens
            // it.
            std::ofstream file(scriptFile);
            file << session.script.str();
        }
        const std::string command = node + " " + root +
                                    "/tests/engine/platform/web/worklet_mix.mjs " + root +
                                    "/web/sound_worklet.js " + scriptFile;
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr) << c.label;
        std::vector<float> got;
        char line[64];
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            got.push_back(std::strtof(line, nullptr));
        }
        EXPECT_EQ(pclose(pipe), 0) << c.label;
        // Stops here on a mismatch, because the loop below indexes both vectors by one length.
        ASSERT_EQ(got.size(), session.expected.size()) << c.label;
        float peak = 0.0f;
        // Stays -1 while no difference is found. The failure message that indexes with it is built
        // only when the check on worstError fails, and by then a frame has been recorded.
        int worst = -1;
        float worstError = 0.0f;
        for (size_t i = 0; i < got.size(); ++i) {
            peak = std::max(peak, std::fabs(session.expected[i]));
            const float error = std::fabs(got[i] - session.expected[i]);
            if (error > worstError) {
                worstError = error;
                worst = static_cast<int>(i);
            }
        }
        // Two silent outputs would agree perfectly, so a case has to be heard to count.
        EXPECT_GT(peak, 0.01f) << c.label << ": the case should make some sound";
        EXPECT_LT(worstError, 1e-5f)
            << c.label << ": frame " << worst << " is " << got[static_cast<size_t>(worst)]
            << " in the worklet, " << session.expected[static_cast<size_t>(worst)]
            << " in the engine's mixer";
    }
    std::remove(scriptFile.c_str());
}

} // namespace
} // namespace engine
