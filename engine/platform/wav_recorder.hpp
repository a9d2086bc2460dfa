#pragma once
// --record-audio: the mixer's output as the backend hands it to the speaker, written as a
// 16-bit PCM WAV file. The samples go to a temp file created beside the target (never through
// a link or onto a device), which takes the target's name only once it is whole.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace engine {

class WavRecorder {
  public:
    WavRecorder() = default;
    ~WavRecorder(); // an unfinished recording is removed
    WavRecorder(const WavRecorder&) = delete;
    WavRecorder& operator=(const WavRecorder&) = delete;

    // False with `error` set when the temp file cannot be made.
    bool Open(const std::string& path, int sampleRate, int channels, std::string& error);
    bool IsOpen() const { return file != nullptr; }
    // `frames` interleaved frames of the channels given to Open, -1..1 (clipped beyond). Called
    // from the audio thread; Open and Finish never run at the same time as it.
    void Append(const float* samples, int frames);
    // Writes the header's sizes, flushes and renames onto the target. False with `error` set
    // when anything failed on the way (the target is then left as it was).
    bool Finish(std::string& error);
    uint64_t Frames() const { return frames; }

  private:
    void Abandon();

    std::FILE* file = nullptr;
    std::string target, temp;
    int channels = 2;
    uint64_t frames = 0;
    bool full = false;   // the format's 4 GiB are reached: the rest is dropped
    bool failed = false; // a write failed
    int writeError = 0;
    std::vector<int16_t> buffer;
};

} // namespace engine
