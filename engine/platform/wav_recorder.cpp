/*
 * Records float audio as 16-bit PCM in a temp file, then moves it to its target name. Open writes
 * a header with zero sizes, Append converts and adds blocks, and Finish fills in the sizes and
 * does the move. A non-null file marks a recording in progress; a write error is remembered and
 * reported by Finish.
 */
#include "engine/platform/wav_recorder.hpp"

#include "engine/core/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

// 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header. Taking them off the data
// limit also keeps the RIFF size, 36 + data, within 32 bits.
constexpr uint32_t HeaderBytes = 44;
// The data chunk's size is a 32-bit field.
constexpr uint64_t MaxDataBytes = 0xFFFFFFFFull - HeaderBytes;

void Put16(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

// Low half first: 48000 (0xBB80) is stored as 80 BB 00 00.
void Put32(unsigned char* p, uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

// The RIFF size leaves out its own first 8 bytes, hence 36 rather than 44. Stereo at 48000 gives
// 192000 bytes a second and 4 bytes a frame.
void Header(unsigned char* h, int sampleRate, int channels, uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    Put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, 1); // PCM
    Put16(h + 22, static_cast<uint32_t>(channels));
    Put32(h + 24, static_cast<uint32_t>(sampleRate));
    Put32(h + 28, static_cast<uint32_t>(sampleRate * channels * 2));
    Put16(h + 32, static_cast<uint32_t>(channels * 2));
    Put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, dataBytes);
}

// Used for the error text only: "a.wav" gives ".", "/a.wav" gives "/".
std::string Folder(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

WavRecorder::~WavRecorder() {
    Abandon();
}

// Does nothing once file is null, so a finished recording is not deleted by the destructor.
void WavRecorder::Abandon() {
    if (file != nullptr) {
        std::fclose(file);
        file = nullptr;
        ::unlink(temp.c_str());
    }
}

// Drops a recording still in progress first. The channel count must be at least 1, as Append
// divides by the frame size.
bool WavRecorder::Open(const std::string& path, int sampleRate, int channelCount,
                       std::string& error) {
    Abandon();
    target = path;
    channels = channelCount;
    frames = 0;
    full = failed = false;
    struct stat st {};
    if (path.empty() || path.back() == '/' ||
        (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        error = "needs a file name, not a folder";
        return false;
    }
    // A name of our own beside the target, made only if nothing is there, never through a
    // link: a planted link or device node at the temp name is refused, not written through.
    int fd = -1;
    // Starting at EEXIST lets the loop run; only a name already taken leads to another try.
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
        temp = UniqueTempName(path);
        err = DefaultFileOps().OpenForWrite(temp, fd);
    }
    if (err != 0) {
        error =
            std::string("cannot create a file in '") + Folder(path) + "': " + std::strerror(err);
        return false;
    }
    file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        // The message is built before close and unlink, which may change errno. Both are done by
        // hand since Abandon acts only on an open file.
        error = std::string("cannot write: ") + std::strerror(errno);
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    unsigned char h[HeaderBytes];
    Header(h, sampleRate, channels, 0);
    // A failure here does not fail Open: Append then drops its samples and Finish reports the
    // saved errno.
    if (std::fwrite(h, 1, sizeof h, file) != sizeof h) {
        failed = true;
        writeError = errno;
    }
    // The sample rate is kept in the header written now; Finish rewrites only the sizes.
    buffer.reserve(4096);
    return true;
}

void WavRecorder::Append(const float* samples, int count) {
    if (file == nullptr || count <= 0 || full || failed) {
        return;
    }
    const uint64_t frameBytes = static_cast<uint64_t>(channels) * 2;
    // Whole frames that still fit: an empty stereo file has room for 4294967251 / 4 = 1073741812.
    // The block that crosses the limit is cut to fit and later ones are dropped.
    uint64_t room = (MaxDataBytes - frames * frameBytes) / frameBytes;
    if (static_cast<uint64_t>(count) > room) {
        count = static_cast<int>(room);
        full = true;
    }
    const size_t n = static_cast<size_t>(count) * static_cast<size_t>(channels);
    buffer.resize(n);
    for (size_t i = 0; i < n; ++i) {
        float v = samples[i];
        // NaN and infinities become silence. Scaling by 32767 maps -1 to -32767 and 1 to 32767, so
        // the result fits int16_t.
        v = std::isfinite(v) ? std::fmax(-1.0f, std::fmin(1.0f, v)) : 0.0f;
        auto s = static_cast<int16_t>(std::lrint(v * 32767.0f));
        // Little-endian on disk whatever the machine.
        auto u = static_cast<uint16_t>(s);
        unsigned char bytes[2] = {static_cast<unsigned char>(u & 0xFF),
                                  static_cast<unsigned char>(u >> 8)};
        std::memcpy(&buffer[i], bytes, 2);
    }
    if (std::fwrite(buffer.data(), 2, n, file) != n) {
        failed = true;
        writeError = errno;
        return;
    }
    frames += static_cast<uint64_t>(count);
}

bool WavRecorder::Finish(std::string& error) {
    if (file == nullptr) {
        error = "nothing was recorded";
        return false;
    }
    // The cast loses nothing, because Append keeps the data within MaxDataBytes.
    const auto dataBytes = static_cast<uint32_t>(frames * static_cast<uint64_t>(channels) * 2);
    unsigned char sizes[4];
    bool ok = !failed;
    if (ok) {
        Put32(sizes, 36 + dataBytes);
        ok = std::fseek(file, 4, SEEK_SET) == 0 && std::fwrite(sizes, 1, 4, file) == 4;
        Put32(sizes, dataBytes);
        ok = ok && std::fseek(file, 40, SEEK_SET) == 0 && std::fwrite(sizes, 1, 4, file) == 4;
        // The data is synced before the move, so the target name is not given to contents still
        // waiting to reach the disk.
        ok = ok && std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
        if (!ok) {
            writeError = errno;
        }
    }
    if (!ok) {
        error = std::string("cannot write '") + temp + "': " + std::strerror(writeError);
        Abandon();
        return false;
    }
    std::fclose(file);
    file = nullptr;
    // The same last step as every file the engine writes: a link, device or FIFO at the
    // target is neither written through nor replaced.
    WriteFailure failure;
    if (!MoveIntoPlace(DefaultFileOps(), temp, target, failure)) {
        error = "cannot put the recording in place: " + failure.why;
        // error is set here even when the result is true.
        return failure.renamed;
    }
    return true;
}

} // namespace engine
