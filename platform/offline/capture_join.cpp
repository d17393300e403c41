// Depends on the capture writers (the video is theirs), the WAV writer,
// zlib (the part frames read back), the stop signals and std::filesystem.
#include "platform/offline/capture_join.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/offline/wav_writer.h"
#include "platform/stop_signals.h"

namespace fs = std::filesystem;

namespace {

// Builds the one name by which the checks, the video reading and the move all find a frame's file.
// Numbers are padded to at least six digits, so 42 gives frame_000042.png and 1000000 simply grows
// to seven; even a 20-digit number fits the buffer.
std::string frameName(uint64_t frame)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06llu.png", static_cast<unsigned long long>(frame));
    return name;
}

// Whether the capture `settings` asks for keeps frame `frame` as a file.
bool keeps(const CaptureSettings& settings, uint64_t frame)
{
    return !settings.frameFilter || settings.frameFilter(frame);
}

// Whether a part made for `settings` holds frame `frame` as a file.
bool partHolds(const CaptureSettings& settings, uint64_t frame)
{
    // A video is encoded from the part files, so when one is asked for every frame must be there,
    // even those the filter rejects. This has to agree with capturePartSettings, which drops the
    // filter in that case.
    return !settings.videoFile.empty() || keeps(settings, frame);
}

// The sample frames that `count` frames from `first` on carry, as the
// virtual clock deals the sound out: frame n from n * rate / fps on.
uint64_t soundOfFrames(uint64_t first, uint64_t count, int fps)
{
    // Both ends are rounded down from frame 0 rather than per frame, so adjacent stretches add up
    // with no sample lost or counted twice. With a rate of 44100 and 24 fps, frame 0 carries 1837
    // sample frames and frame 1 carries 1838, as start(2) is 3675. fps must not be 0.
    const auto start = [fps](uint64_t frame) { return frame * CaptureAudioRate / static_cast<uint64_t>(fps); };
    return start(first + count) - start(first);
}

// For messages only: index counts from 0, the text from 1, so index 0 of 3 reads "stretch 1 of 3".
std::string partName(size_t index, size_t count)
{
    return "stretch " + std::to_string(index + 1) + " of " + std::to_string(count);
}

// An empty file still sets ok and gives an empty string, so callers must look at ok to tell it
// from a file that would not open.
std::string readFile(const fs::path& path, bool& ok)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ok = in.is_open() && !in.bad();
    return bytes;
}

// PNG stores its lengths and sizes high byte first, unlike the WAV fields read further up. The
// caller makes sure that four bytes are there.
uint32_t bigEndian32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The 16-bit stereo samples of a WAV file as written by WavWriter, found by
// its chunks.
bool readWavSamples(const fs::path& path, std::vector<int16_t>& samples, std::string& error)
{
    bool read = false;
    const std::string bytes = readFile(path, read);
    if (!read) {
        error = "cannot read " + path.string();
        return false;
    }
    // WAV fields are low byte first. Each char goes through uint8_t before it is widened, since a
    // signed char of 0x80 or more would otherwise fill the upper bits with ones.
    const auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
    };
    // The length is tested first because the compare at offset 8 throws if the string is shorter
    // than that.
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        error = path.string() + " is not a WAV file";
        return false;
    }
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = u32(at + 4);
        if (bytes.compare(at, 4, "data") == 0) {
            // The loop condition keeps at + 8 within the file, so the subtraction cannot wrap. A
            // stereo sample frame is 4 bytes, so a size that is no multiple of 4 ends in the
            // middle of one.
            if (size > bytes.size() - at - 8 || size % 4 != 0) {
                error = path.string() + " is truncated";
                return false;
            }
            samples.resize(size / 2);
            // An empty data chunk is valid and gives no samples; data() of an empty vector may be
            // null, which memcpy must not be given.
            if (size > 0) std::memcpy(samples.data(), bytes.data() + at + 8, size);
            return true;
        }
        // RIFF chunks are padded to an even length without counting the pad byte: a chunk of size
        // 5 takes 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    error = path.string() + " has no sound";
    return false;
}

// A frame file as the capture's PNG encoder writes it, read back to its
// pixels: 8-bit RGB, not interlaced, each row unfiltered or filtered "up".
// The buffers are kept from frame to frame.
class FrameFile {
public:
    bool read(const fs::path& path, std::string& error)
    {
        bool read = false;
        const std::string file = readFile(path, read);
        if (!read) {
            error = "cannot read " + path.string();
            return false;
        }
        // The order matters: unpack sets the size and fills filtered_, which unfilter then turns
        // into rgb_. After a false return the size and the buffers may belong to a half-read frame
        // and must not be used.
        if (!unpack(reinterpret_cast<const uint8_t*>(file.data()), file.size()) || !unfilter()) {
            error = path.string() + " is not a frame as the capture writes them";
            return false;
        }
        return true;
    }

    // Into `picture`, as the GL reads frames back: blue first, 4 bytes a
    // pixel, bottom row first.
    void copyTo(CapturePicture& picture) const
    {
        const size_t rowBytes = static_cast<size_t>(width_) * 3;
        for (size_t y = 0; y < static_cast<size_t>(height_); ++y) {
            const uint8_t* in = &rgb_[y * rowBytes];
            // Rows are turned upside down: in a picture 1080 rows high, row 0 of the file lands in
            // row 1079. The picture must hold width * height * 4 bytes for this frame's size, as
            // nothing here checks it.
            uint8_t* out = &picture.bgra[(static_cast<size_t>(height_) - 1 - y) * static_cast<size_t>(width_) * 4];
            for (int x = 0; x < width_; ++x, in += 3, out += 4) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = 255;
            }
        }
    }

    int width() const { return width_; }
    int height() const { return height_; }

private:
    static constexpr uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Limits what a header can make the buffers grow to: at 16384 by 16384 the filtered rows take
    // 805,322,752 bytes, which still fits a 32-bit uLong.
    static constexpr uint32_t MaxSide = 16384;

    // The header's size and the image data inflated into filtered_.
    bool unpack(const uint8_t* bytes, size_t size)
    {
        if (size < sizeof Signature || std::memcmp(bytes, Signature, sizeof Signature) != 0) return false;
        packed_.clear();
        bool header = false;
        // A chunk is 12 bytes besides its data: length, type and a trailing CRC, which is stepped
        // over here. The length is checked against what is left before any of the data is touched.
        for (size_t at = sizeof Signature; at + 12 <= size;) {
            const uint32_t length = bigEndian32(bytes + at);
            if (length > size - at - 12) return false;
            const uint8_t* type = bytes + at + 4;
            const uint8_t* data = bytes + at + 8;
            if (std::memcmp(type, "IHDR", 4) == 0) {
                // 8 bits, RGB, deflate, the standard filters, no interlace
                const uint8_t rgb8[5] = {8, 2, 0, 0, 0};
                // The header data is width and height, 4 bytes each, then the five bytes compared
                // here, 13 in all. Any other pixel format is refused, because the later steps
                // count on 3 bytes a pixel.
                if (length != 13 || std::memcmp(data + 8, rgb8, 5) != 0) return false;
                const uint32_t w = bigEndian32(data), h = bigEndian32(data + 4);
                if (w == 0 || h == 0 || w > MaxSide || h > MaxSide) return false;
                width_ = static_cast<int>(w);
                height_ = static_cast<int>(h);
                header = true;
            } else if (std::memcmp(type, "IDAT", 4) == 0) {
                // The image data is one zlib stream that may be cut across several chunks at any
                // byte, so the pieces are gathered and inflated only once the end chunk is
                // reached.
                packed_.insert(packed_.end(), data, data + length);
            } else if (std::memcmp(type, "IEND", 4) == 0) {
                if (!header) return false;
                filtered_.resize((static_cast<size_t>(width_) * 3 + 1) * static_cast<size_t>(height_));
                uLongf inflated = static_cast<uLongf>(filtered_.size());
                // Too much data makes uncompress fail, but too little still returns Z_OK, so the
                // length is compared as well; otherwise the last rows could be left over from the
                // frame before.
                return uncompress(filtered_.data(), &inflated, packed_.data(), static_cast<uLong>(packed_.size())) ==
                           Z_OK &&
                       inflated == filtered_.size();
            }
            at += 12 + length;
        }
        return false;  // no end: a truncated file
    }

    // Works from the top row down, since an "up" row is added to the finished row above it in
    // rgb_. Each row of filtered_ has one filter byte before its pixels, hence the stride of
    // rowBytes + 1.
    bool unfilter()
    {
        constexpr uint8_t FilterNone = 0, FilterUp = 2;
        const size_t rowBytes = static_cast<size_t>(width_) * 3;
        rgb_.resize(rowBytes * static_cast<size_t>(height_));
        for (size_t y = 0; y < static_cast<size_t>(height_); ++y) {
            const uint8_t* in = &filtered_[y * (rowBytes + 1)];
            uint8_t* out = &rgb_[y * rowBytes];
            if (in[0] == FilterUp && y > 0) {
                const uint8_t* above = out - rowBytes;
                // The sum is meant to wrap at 256, as PNG defines it: 200 + 100 gives 44.
                for (size_t i = 0; i < rowBytes; ++i) out[i] = static_cast<uint8_t>(in[1 + i] + above[i]);
            } else if (in[0] == FilterUp || in[0] == FilterNone) {
                std::memcpy(out, in + 1, rowBytes);
            } else {
                return false;
            }
        }
        return true;
    }

    int width_ = 0, height_ = 0;
    // packed_ is the gathered zlib stream, filtered_ the rows with their filter bytes, rgb_ the
    // bare pixels, top row first. A 2 by 2 frame takes 14 bytes in filtered_ and 12 in rgb_.
    std::vector<uint8_t> packed_, filtered_, rgb_;
};

// Each part begins where the one before it ended; a part that showed no
// frame has nothing to join.
bool checkFollowing(const std::vector<CapturePart>& parts, std::string& error)
{
    // The last part that showed a frame, which need not be the one just before in the list, so its
    // index is kept for the message. If it starts at 0 with 100 frames, the next must start at
    // 100: 101 is a gap, 99 an overlap.
    const CapturePart* before = nullptr;
    size_t beforeIndex = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].frames == 0) continue;
        if (before && parts[i].firstFrame != before->firstFrame + before->frames) {
            const uint64_t next = before->firstFrame + before->frames;
            error = partName(i, parts.size()) + " begins at frame " + std::to_string(parts[i].firstFrame) + ", but " +
                    partName(beforeIndex, parts.size()) + " ends before frame " + std::to_string(next) +
                    (parts[i].firstFrame > next ? ": the capture would have a gap" : ": they overlap");
            return false;
        }
        before = &parts[i];
        beforeIndex = i;
    }
    return true;
}

// A part holds the file of each frame it should and no other, and the
// sound of its frames.
bool checkPart(const std::vector<CapturePart>& parts, size_t index, const CaptureSettings& settings, int fps,
               std::vector<int16_t>& samples, std::string& error)
{
    const CapturePart& part = parts[index];
    std::set<std::string> files;
    std::error_code code;
    for (const auto& entry : fs::directory_iterator(part.folder, code)) {
        std::string name = entry.path().filename().string();
        // Only names with the frame prefix are counted, so audio.wav and other files in the folder
        // do not upset the comparison below.
        if (name.rfind("frame_", 0) == 0) files.insert(std::move(name));
    }
    if (code) {
        error = "cannot read " + part.folder + ": " + code.message();
        return false;
    }
    size_t held = 0;
    for (uint64_t frame = part.firstFrame; frame < part.firstFrame + part.frames; ++frame) {
        if (!partHolds(settings, frame)) continue;
        if (!files.count(frameName(frame))) {
            error = partName(index, parts.size()) + " has no " + (fs::path(part.folder) / frameName(frame)).string();
            return false;
        }
        ++held;
    }
    // Every expected name was found in the set by now, so files.size() is at least held and the
    // difference is the number of extra files. Frames the part should not hold count among them.
    if (files.size() != held) {
        error = partName(index, parts.size()) + " holds " + std::to_string(files.size() - held) +
                " frame files besides those of its frames " + std::to_string(part.firstFrame) + " on";
        return false;
    }

    if (!readWavSamples(fs::path(part.folder) / "audio.wav", samples, error)) return false;
    const uint64_t sound = samples.size() / 2, whole = soundOfFrames(part.firstFrame, part.frames, fps);
    // The sounds are laid end to end, so a short one would pull all later sound forward; only the
    // last part may fall short, by up to its final frame. At 44100 and 60 fps, 10 frames carry
    // 7350 and the last part may hold 6615 or more. The test for frames > 0 keeps frames - 1 from
    // wrapping.
    const uint64_t least = index + 1 == parts.size() && part.frames > 0
                               ? soundOfFrames(part.firstFrame, part.frames - 1, fps)
                               : whole;
    if (sound < least || sound > whole) {
        error = partName(index, parts.size()) + " holds " + std::to_string(sound) + " sample frames of sound where its " +
                std::to_string(part.frames) + " frames carry " + std::to_string(whole);
        return false;
    }
    return true;
}

// The video as one process makes it: the capture writers, set up as a
// video-only run of settings, given the whole sound and then every frame
// in order.
bool encodeVideo(const std::vector<CapturePart>& parts, const std::vector<std::vector<int16_t>>& sounds,
                 const CaptureSettings& settings, int fps, std::string& error)
{
    CaptureSettings video = settings;
    // With no directory and no filter the writers make the video alone; the folder is filled later
    // by writeCaptureFolder. Once captureBegin has succeeded, each way out goes through
    // captureAbort or captureEnd.
    video.directory.clear();
    video.frameFilter = {};
    if (!captureBegin(video, fps, error)) return false;
    for (const std::vector<int16_t>& sound : sounds) captureSound(sound.data(), static_cast<int>(sound.size() / 2));
    FrameFile frame;
    for (const CapturePart& part : parts) {
        for (uint64_t n = part.firstFrame; n < part.firstFrame + part.frames; ++n) {
            // Looked at before every frame, so a stop takes effect within one frame's work.
            if (stopSignal() != 0) {
                error = "the encoding of " + settings.videoFile + " was interrupted";
                captureAbort();
                return false;
            }
            if (!frame.read(fs::path(part.folder) / frameName(n), error)) {
                captureAbort();
                return false;
            }
            CapturePicture* picture = captureNextPicture(frame.width(), frame.height());
            // There may be no picture to fill; the copy is then skipped, but captureFrame is still
            // called so that the frame numbers run on unbroken.
            if (picture) frame.copyTo(*picture);
            captureFrame(n);
        }
    }
    return captureEnd(error);
}

// Moves the frames out of the part folders, so it has to come after encodeVideo, which reads them
// there. Frames that were kept only for the video stay behind.
bool writeCaptureFolder(const std::vector<CapturePart>& parts, const std::vector<std::vector<int16_t>>& sounds,
                        const CaptureSettings& settings, std::string& error)
{
    const std::string sound = (fs::path(settings.directory) / "audio.wav").string();
    WavWriter wav;
    if (!wav.open(sound, CaptureAudioRate, error)) return false;
    bool written = true;
    for (const std::vector<int16_t>& samples : sounds)
        written = written && wav.write(samples.data(), static_cast<int>(samples.size() / 2));
    // The file is closed even after a failed write, and an error from closing is reported ahead of
    // the general message below.
    if (!wav.close(error)) return false;
    if (!written) {
        error = "cannot write " + sound;
        return false;
    }
    for (const CapturePart& part : parts) {
        for (uint64_t n = part.firstFrame; n < part.firstFrame + part.frames; ++n) {
            if (!keeps(settings, n)) continue;
            const fs::path from = fs::path(part.folder) / frameName(n);
            std::error_code code;
            // A rename moves the file without copying its data, but on POSIX systems it fails when
            // the two folders are on different filesystems.
            fs::rename(from, fs::path(settings.directory) / frameName(n), code);
            if (code) {
                error = "cannot move " + from.string() + " into " + settings.directory + ": " + code.message();
                return false;
            }
        }
    }
    return true;
}

}  // namespace

CaptureSettings capturePartSettings(const CaptureSettings& whole, const std::string& folder)
{
    CaptureSettings part = whole;
    part.directory = folder;
    part.videoFile.clear();
    part.videoWidth = part.videoHeight = 0;
    // The filter goes when a video is wanted, as partHolds then expects every frame; the filter in
    // the whole run's settings is applied again when the join moves the frames.
    if (!whole.videoFile.empty()) part.frameFilter = {};
    return part;
}

bool joinCaptures(const std::vector<CapturePart>& parts, const CaptureSettings& settings, int fps, std::string& error)
{
    // soundOfFrames divides by fps, so zero must be turned away before any part is checked.
    if (parts.empty() || fps <= 0) {
        error = "there is nothing to join";
        return false;
    }
    // All checked before anything is written: a capture with a hole in it
    // is never made.
    std::vector<std::vector<int16_t>> sounds(parts.size());
    bool whole = checkFollowing(parts, error);
    // Stops at the first part that fails, so error describes that one. Each part's samples are
    // kept in sounds, which serves both the video and audio.wav without reading the files again.
    for (size_t i = 0; whole && i < parts.size(); ++i) whole = checkPart(parts, i, settings, fps, sounds[i], error);
    if (!whole) {
        error += "; nothing is written";
        return false;
    }
    if (!settings.videoFile.empty() && !encodeVideo(parts, sounds, settings, fps, error)) return false;
    return settings.directory.empty() || writeCaptureFolder(parts, sounds, settings, error);
}
