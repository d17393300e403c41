// Depends on the WAV writer, ffmpeg through the video pipe's helpers, and
// std::filesystem.
#include "platform/capture_join.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/video_pipe.h"
#include "platform/wav_writer.h"

namespace fs = std::filesystem;

namespace {

// The 16-bit stereo samples of a WAV file as written by WavWriter, found by
// its chunks.
bool readWavSamples(const fs::path& path, std::vector<int16_t>& samples, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // An open that fails sets failbit without eofbit and is caught here; the buffer iterators
    // themselves leave the stream's flags alone.
    if (!in.good() && !in.eof()) {
        error = "cannot read " + path.string();
        return false;
    }
    // Little-endian, going through uint8_t so that a byte above 127 is not sign-extended. The
    // caller makes sure four bytes follow `at`.
    const auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
    };
    // The length test comes first because compare throws when its start lies beyond the end of the
    // string.
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        error = path.string() + " is not a WAV file";
        return false;
    }
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = u32(at + 4);
        if (bytes.compare(at, 4, "data") == 0) {
            // The loop condition guarantees at + 8 <= bytes.size(), so the subtraction cannot
            // wrap. A stereo 16-bit sample frame takes 4 bytes.
            if (size > bytes.size() - at - 8 || size % 4 != 0) {
                error = path.string() + " is truncated";
                return false;
            }
            // Counts single int16 values, left and right apart: 2940 bytes give 1470 values, which
            // joinCaptures writes as 735 sample frames.
            samples.resize(size / 2);
            std::memcpy(samples.data(), bytes.data() + at + 8, size);
            return true;
        }
        // Chunks are padded to an even length: one of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    error = path.string() + " has no sound";
    return false;
}

// Renames instead of copying, so both folders must be on one filesystem. The part's sound and
// video stay behind for joinCaptures to use and then delete.
bool moveFrames(const fs::path& part, const fs::path& into, std::string& error)
{
    std::error_code code;
    for (const auto& entry : fs::directory_iterator(part, code)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("frame_", 0) != 0) continue;
        fs::rename(entry.path(), into / name, code);
        if (code) {
            error = "cannot move " + entry.path().string() + " into " + into.string() + ": " + code.message();
            return false;
        }
    }
    // Reached with an error when the folder could not be opened: the iterator is then at its end
    // and the loop is skipped.
    if (code) error = "cannot read " + part.string() + ": " + code.message();
    return !code;
}

// ffmpeg's concat list: one "file" line per part, quoted as it wants.
bool writeConcatList(const std::vector<std::string>& parts, const fs::path& list, std::string& error)
{
    std::ofstream out(list);
    for (const std::string& part : parts) {
        std::string quoted;
        // A quote cannot be escaped inside single quotes, so it closes them, adds an escaped quote
        // and reopens them: it's becomes it'\''s.
        for (char c : fs::absolute(fs::path(part) / CapturePartVideo).string()) quoted += c == '\'' ? "'\\''" : std::string(1, c);
        out << "file '" << quoted << "'\n";
    }
    if (!out.good()) error = "cannot write " + list.string();
    return out.good();
}

// Copies the picture stream without re-encoding and encodes the sound once, from the joined WAV,
// which must already be closed.
bool joinVideos(const std::vector<std::string>& parts, const std::string& sound, const std::string& video,
                std::string& error)
{
    const std::string ffmpeg = findProgram("ffmpeg");
    if (ffmpeg.empty()) {
        error = "ffmpeg is not installed: cannot join " + video;
        return false;
    }
    const std::string list = video + ".parts.txt";
    bool joined = writeConcatList(parts, list, error);
    if (joined) {
        // "-safe 0" makes the concat reader accept the list's absolute paths. The maps take the
        // picture from the parts and the sound from the WAV alone.
        const std::vector<std::string> args = {
            "-hide_banner", "-loglevel", "error", "-y", "-nostdin", "-f", "concat", "-safe", "0", "-i", list,
            "-i", sound, "-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "aac", "-b:a", "192k", video,
        };
        joined = runProgram(ffmpeg, args, error);
        if (!joined) error = "joining " + video + ": " + error;
    }
    std::error_code code;
    fs::remove(list, code);
    return joined;
}

}  // namespace

// Goes through the parts in order, since that order is the order of the sound; the first failure
// ends the loop and its message is kept.
bool joinCaptures(const std::vector<std::string>& parts, const CaptureSettings& settings, std::string& error)
{
    const bool video = !settings.videoFile.empty();
    const std::string sound = !settings.directory.empty() ? (fs::path(settings.directory) / "audio.wav").string()
                                                          : settings.videoFile + ".audio.wav";
    WavWriter wav;
    bool ok = wav.open(sound, CaptureAudioRate, error);
    std::vector<int16_t> samples;
    for (size_t i = 0; ok && i < parts.size(); ++i) {
        ok = readWavSamples(fs::path(parts[i]) / "audio.wav", samples, error);
        if (ok && !wav.write(samples.data(), static_cast<int>(samples.size() / 2))) {
            error = "cannot write " + sound;
            ok = false;
        }
        if (ok && !settings.directory.empty()) ok = moveFrames(parts[i], settings.directory, error);
    }
    std::string closing;
    // close stands before the test of ok so that it runs after a failure too, with its own message
    // going to `closing`.
    if (!wav.close(closing) && ok) {
        error = closing;
        ok = false;
    }
    if (ok && video) ok = joinVideos(parts, sound, settings.videoFile, error);
    std::error_code code;
    // Without a directory the WAV only served as ffmpeg's input.
    if (settings.directory.empty()) fs::remove(sound, code);
    // Must follow joinVideos, which reads the parts' videos. It runs after a failure as well,
    // taking frames not yet moved with it.
    for (const std::string& part : parts) fs::remove_all(part, code);
    return ok;
}
