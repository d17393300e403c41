// The capture writers: the picture buffers, PNG files on worker threads,
// the WAV file, the ffmpeg pipe and the final mux. Depends on the PNG, WAV
// and video writers of this folder, the platform's wall clock (the times)
// and POSIX (access, signal).
#include "platform/offline/capture_output.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/offline/video_pipe.h"
#include "platform/offline/wav_writer.h"
#include "platform/png_writer.h"
#include "platform/wall_clock.h"

namespace {

constexpr int MaxPngThreads = 8;
constexpr size_t MaxJobs = 64;  // more than a second's pause at 60 frames a second
constexpr int EncoderNice = 10;  // below the renderer's

// The processors this process may run on (taskset, cgroups), not all the
// machine has: more encoders than that only take turns.
int usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    return static_cast<int>(std::thread::hardware_concurrency());
}

int pngThreadsFor(int asked)
{
    if (asked > 0) return std::min(asked, MaxPngThreads);
    return std::clamp(usableProcessors(), 1, MaxPngThreads);
}

// An encoder yields to the renderer and the rasteriser's threads: the frame
// they are drawing holds everything back, while a file can wait in its
// buffer for a lighter frame (the renderer waits only once all are full).
void lowerThisThreadsPriority()
{
    const id_t thread = static_cast<id_t>(gettid());
    // Below the renderer's nice value wherever that is (a capture run with nice).
    setpriority(PRIO_PROCESS, thread, std::min(getpriority(PRIO_PROCESS, thread) + EncoderNice, 19));
}

// The file of a frame, into path's own storage.
void framePath(const std::string& folder, uint64_t frame, std::string& path)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06llu.png", static_cast<unsigned long long>(frame));
    path.assign(folder);
    path.append(name);
}

// The picture buffers and the PNG encoders working from them. Each buffer
// counts the files still to be written from it, and the renderer is given
// only buffers with none: a slow disk or encoder holds it back instead of
// filling memory, and a picture shown for several frames (a pause) is
// encoded from its one buffer. Nothing is allocated once every buffer has
// held a picture.
class PngEncoders {
public:
    // Without a directory no encoders run and one buffer serves the video.
    void start(const std::string& directory, int threads)
    {
        folder_ = directory.empty() ? std::string() : (std::filesystem::path(directory) / "").string();
        threads_ = directory.empty() ? 0 : pngThreadsFor(threads);
        buffers_.clear();
        for (int i = 0; i < threads_ + CaptureSpareBuffers; ++i) buffers_.push_back(std::make_unique<Buffer>());
        current_ = nullptr;
        jobs_.assign(MaxJobs, Job{});
        firstJob_ = jobCount_ = 0;
        stopping_ = false;
        error_.clear();
        failed_ = false;
        times_ = {};
        times_.pngThreads = threads_;
        waitMicros_ = 0;
        for (int i = 0; i < threads_; ++i) workers_.emplace_back([this] { run(); });
    }

    // The time spent here and in write, the lock included, is the
    // renderer's wait for the encoders.
    CapturePicture* next(int width, int height)
    {
        const uint64_t begin = appWallMicros();
        std::unique_lock lock(mutex_);
        Buffer* free = nullptr;
        room_.wait(lock, [&] {
            for (const std::unique_ptr<Buffer>& b : buffers_)
                if (b.get() != current_ && b->pending == 0) return (free = b.get()) != nullptr;
            return false;
        });
        waitMicros_ += appWallMicros() - begin;
        current_ = free;
        CapturePicture& p = free->picture;
        p.width = width;
        p.height = height;
        p.bgra.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        return &p;
    }

    const CapturePicture* current() const { return current_ ? &current_->picture : nullptr; }

    // Whether a file failed, asked by the renderer while the encoders run.
    bool failed() const { return failed_; }

    // A PNG file of the current picture for `frame`.
    void write(uint64_t frame)
    {
        if (!current_ || threads_ == 0) return;
        const uint64_t begin = appWallMicros();
        {
            std::unique_lock lock(mutex_);
            room_.wait(lock, [this] { return jobCount_ < MaxJobs; });
            jobs_[(firstJob_ + jobCount_) % MaxJobs] = Job{current_, frame};
            ++jobCount_;
            ++current_->pending;
        }
        work_.notify_one();
        waitMicros_ += appWallMicros() - begin;
    }

    // Writes what is queued and stops; the first error, if any.
    std::string finish()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        for (std::thread& worker : workers_) worker.join();
        workers_.clear();
        current_ = nullptr;
        return error_;
    }

    CaptureTimes times()
    {
        std::lock_guard lock(mutex_);
        CaptureTimes times = times_;
        times.waitMicros = waitMicros_;
        return times;
    }

private:
    struct Buffer {
        CapturePicture picture;
        int pending = 0;  // files still to be written from it
    };
    struct Job {
        Buffer* buffer = nullptr;
        uint64_t frame = 0;
    };

    void run()
    {
        lowerThisThreadsPriority();
        PngEncoder encoder;
        CaptureTimes mine;
        std::string path;
        static const std::vector<uint8_t> nothing;
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                work_.wait(lock, [this] { return stopping_ || jobCount_ > 0; });
                if (jobCount_ == 0) break;
                job = jobs_[firstJob_];
                firstJob_ = (firstJob_ + 1) % MaxJobs;
                --jobCount_;
                // After the first failure (a full disk, a folder gone) the
                // rest are let go: the run stops at its next frame.
                if (!error_.empty()) {
                    --job.buffer->pending;
                    room_.notify_one();
                    continue;
                }
            }
            framePath(folder_, job.frame, path);
            std::string error;
            const uint64_t begin = appThreadCpuMicros();
            const CapturePicture& p = job.buffer->picture;
            const ptrdiff_t stride = static_cast<ptrdiff_t>(p.width) * 4;
            const uint8_t* top = p.bgra.data() + (p.height - 1) * stride;
            const bool filtered = encoder.filter(p.width, p.height, PngPixels::Bgra, top, -stride);
            const uint64_t filteredAt = appThreadCpuMicros();
            const std::vector<uint8_t>& bytes = filtered ? encoder.pack() : nothing;
            const uint64_t packedAt = appThreadCpuMicros();
            {
                // The pixels are no longer needed: the buffer may be refilled while the file is written.
                std::lock_guard lock(mutex_);
                --job.buffer->pending;
            }
            room_.notify_one();
            bool ok = !bytes.empty();
            if (!ok) error = "cannot encode " + path;
            else ok = writeFileBytes(path, bytes, error);
            const uint64_t writtenAt = appThreadCpuMicros();
            mine.filterMicros += filteredAt - begin;
            mine.deflateMicros += packedAt - filteredAt;
            mine.writeMicros += writtenAt - packedAt;
            mine.pngFiles += ok;
            mine.pngBytes += ok ? bytes.size() : 0;
            if (!ok) {
                std::lock_guard lock(mutex_);
                if (error_.empty()) error_ = error;
                failed_ = true;
            }
        }
        std::lock_guard lock(mutex_);
        times_.filterMicros += mine.filterMicros;
        times_.deflateMicros += mine.deflateMicros;
        times_.writeMicros += mine.writeMicros;
        times_.pngFiles += mine.pngFiles;
        times_.pngBytes += mine.pngBytes;
    }

    std::string folder_;  // the directory with a separator after it
    int threads_ = 0;
    std::vector<std::unique_ptr<Buffer>> buffers_;
    Buffer* current_ = nullptr;  // the picture of the frames being emitted
    std::vector<Job> jobs_;      // a ring of MaxJobs
    size_t firstJob_ = 0, jobCount_ = 0;
    std::mutex mutex_;
    std::condition_variable work_, room_;
    std::vector<std::thread> workers_;
    bool stopping_ = false;
    std::string error_;  // the first
    std::atomic<bool> failed_{false};
    CaptureTimes times_;      // the encoders', added as each stops
    uint64_t waitMicros_ = 0;  // the renderer's, kept by it alone
};

struct CaptureState {
    bool active = false;
    CaptureSettings settings;
    int fps = 60;
    std::string wavPath;
    bool wavIsTemporary = false;
    bool madeDirectory = false;  // captureAbort removes it again
    std::string videoTemp;  // the video before its sound is muxed in
    std::string ffmpeg;
    std::vector<std::string> encode;  // the video encoder's arguments
    WavWriter wav;
    VideoPipe video;
    bool videoFailed = false;
    std::vector<uint8_t> videoRows;  // the picture as ffmpeg takes it
    PngEncoders pngs;
    uint64_t videoMicros = 0, soundMicros = 0;
    std::string firstError;
};
CaptureState capture;

bool wantsPictures() { return !capture.settings.directory.empty() || !capture.settings.videoFile.empty(); }

// Said once, by whoever ends the run: it stops at the next frame.
void noteError(const std::string& error)
{
    if (capture.firstError.empty()) capture.firstError = error;
}

// A folder that exists and can be written into, or one that can be made.
bool usableDirectory(const std::string& dir, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code code;
    const fs::path path(dir);
    if (fs::exists(path, code)) {
        if (!fs::is_directory(path, code)) {
            error = "\"" + dir + "\" exists and is not a directory";
            return false;
        }
        if (access(dir.c_str(), W_OK | X_OK) != 0) {
            error = "cannot write into \"" + dir + "\": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    fs::path parent = path.parent_path();
    if (parent.empty()) parent = ".";
    if (!fs::is_directory(parent, code) || access(parent.c_str(), W_OK | X_OK) != 0) {
        error = "cannot create \"" + dir + "\": \"" + parent.string() + "\" is not a writable directory";
        return false;
    }
    return true;
}

// A capture's own files: the frames, a frame being written, the sound.
bool isCaptureFile(const std::string& name)
{
    return name.rfind("frame_", 0) == 0 || name.rfind(".frame_", 0) == 0 || name == "audio.wav";
}

// The capture files in dir, in name order (none when it does not exist).
std::vector<std::filesystem::path> captureFilesIn(const std::string& dir)
{
    std::vector<std::filesystem::path> files;
    std::error_code code;
    for (const auto& entry : std::filesystem::directory_iterator(dir, code))
        if (isCaptureFile(entry.path().filename().string())) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// A folder that holds an earlier capture is left alone unless told: its
// stale frames would pass for part of the new one.
bool freshDirectory(const CaptureSettings& settings, std::string& error)
{
    if (settings.overwrite) return true;
    const std::vector<std::filesystem::path> files = captureFilesIn(settings.directory);
    if (files.empty()) return true;
    const std::string more = files.size() > 1 ? " and " + std::to_string(files.size() - 1) + " more" : "";
    error = "\"" + settings.directory + "\" holds an earlier capture (" + files.front().filename().string() + more +
            "): -y or --overwrite replaces it";
    return false;
}

std::string videoFolder(const std::string& videoFile)
{
    const std::filesystem::path parent = std::filesystem::path(videoFile).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// Whether ffmpeg can put the video and AAC at that bitrate in the
// container it picks for the file's extension: found by making one frame of
// that kind beside it, in a twentieth of a second, rather than after the
// whole show.
bool containerTakesTheVideo(const std::string& ffmpeg, const std::string& videoFile,
                            const std::vector<std::string>& encode, int audioBitrate)
{
    const std::string trial = (std::filesystem::path(videoFolder(videoFile)) /
                               (".brastelwick-check-" + std::to_string(getpid()) +
                                std::filesystem::path(videoFile).extension().string()))
                                  .string();
    std::vector<std::string> args = {
        "-v", "error", "-nostdin", "-y",
        // SVT-AV1 takes nothing smaller than 64 by 64.
        "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", "64x64", "-r", "25", "-i", "/dev/zero",
        "-f", "s16le", "-ar", "44100", "-ac", "2", "-i", "/dev/zero",
        "-frames:v", "1", "-t", "0.04",
    };
    args.insert(args.end(), encode.begin(), encode.end());
    args.insert(args.end(), {"-c:a", "aac", "-b:a", bitrateText(audioBitrate), trial});
    const bool made = runProgramQuietly(ffmpeg, args);
    std::error_code code;
    std::filesystem::remove(trial, code);
    return made;
}

// The encoder ffmpeg has for the settings' codec, its arguments in `encode`.
bool videoEncoderFound(const CaptureSettings& settings, const std::string& ffmpeg, std::vector<std::string>& encode,
                       std::string& error)
{
    const VideoCodec* codec = findVideoCodec(settings.videoCodec);
    if (!codec) {
        error = "there is no video codec \"" + settings.videoCodec + "\": h264, h265, vp9 or av1";
        return false;
    }
    if (settings.crf > codec->maxCrf) {
        error = "crf " + std::to_string(settings.crf) + " is past " + codec->name + "'s range of 0 to " +
                std::to_string(codec->maxCrf);
        return false;
    }
    std::string list;
    if (!programOutput(ffmpeg, {"-hide_banner", "-encoders"}, list, error)) return false;
    const std::string encoder = pickVideoEncoder(*codec, list);
    if (encoder.empty()) {
        error = std::string("this ffmpeg has no encoder for ") + codec->name + " (" + codec->encoders[0] +
                (codec->encoders[1] ? std::string(" or ") + codec->encoders[1] : std::string()) + ")";
        return false;
    }
    encode = videoEncodeArgs(*codec, encoder, settings.crf);
    // SVT-AV1 prints its banner past ffmpeg's log level; only its errors,
    // unless the user asked otherwise.
    if (encoder == "libsvtav1") setenv("SVT_LOG", "1", 0);
    return true;
}

// The video's name and folder, then ffmpeg: all before the first frame.
bool usableVideoFile(const CaptureSettings& settings, std::string& ffmpeg, std::vector<std::string>& encode,
                     std::string& error)
{
    namespace fs = std::filesystem;
    const std::string& video = settings.videoFile;
    std::error_code code;
    if (fs::is_directory(video, code)) {
        error = "\"" + video + "\" is a folder: --video wants a file name such as demo.mp4";
        return false;
    }
    const std::string extension = fs::path(video).extension().string();
    if (extension.size() < 2) {
        error = "cannot tell the container of \"" + video + "\" from its name: give it an extension such as .mp4";
        return false;
    }
    ffmpeg = findProgram("ffmpeg");
    if (ffmpeg.empty()) {
        error = "ffmpeg is not installed (it is in the Debian package ffmpeg): cannot make " + video;
        return false;
    }
    const std::string folder = videoFolder(video);
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        error = "cannot write " + video + ": \"" + folder + "\" is not a writable directory";
        return false;
    }
    if (fs::exists(video, code)) {
        if (!fs::is_regular_file(video, code)) {
            error = "\"" + video + "\" exists and is not a plain file";
            return false;
        }
        if (!settings.overwrite) {
            error = "\"" + video + "\" exists: -y or --overwrite replaces it";
            return false;
        }
    }
    if (!videoEncoderFound(settings, ffmpeg, encode, error)) {
        error = "cannot make \"" + video + "\": " + error;
        return false;
    }
    if (!containerTakesTheVideo(ffmpeg, video, encode, settings.audioBitrate)) {
        const VideoCodec* codec = findVideoCodec(settings.videoCodec);
        error = "cannot make \"" + video + "\": ffmpeg has no container for \"" + extension + "\" that holds " +
                codec->title + " video and AAC sound at " + bitrateText(settings.audioBitrate) +
                " (.mp4 and .mkv hold every codec)";
        return false;
    }
    return true;
}

// With --overwrite the earlier capture goes first, so that what is left
// afterwards is the new one alone, however far it gets.
void removeEarlierCapture(const CaptureSettings& settings)
{
    if (!settings.overwrite) return;
    std::error_code code;
    if (!settings.directory.empty())
        for (const std::filesystem::path& file : captureFilesIn(settings.directory)) std::filesystem::remove(file, code);
    if (!settings.videoFile.empty()) std::filesystem::remove(settings.videoFile, code);
}

// The picture as ffmpeg takes it: RGB, top row first.
const std::vector<uint8_t>& videoFrameOf(const CapturePicture& picture)
{
    const size_t width = static_cast<size_t>(picture.width), height = static_cast<size_t>(picture.height);
    capture.videoRows.resize(width * height * 3);
    uint8_t* out = capture.videoRows.data();
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* in = &picture.bgra[(height - 1 - y) * width * 4];
        for (size_t x = 0; x < width; ++x, in += 4, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    return capture.videoRows;
}

}  // namespace

bool captureBegin(const CaptureSettings& settings, int fps, std::string& error)
{
    if (capture.active) {
        error = "capture is already running";
        return false;
    }
    if (!settings.directory.empty() &&
        (!usableDirectory(settings.directory, error) || !freshDirectory(settings, error)))
        return false;
    std::string ffmpeg;
    std::vector<std::string> encode;
    if (!settings.videoFile.empty() && !usableVideoFile(settings, ffmpeg, encode, error)) return false;

    // Everything checked: from here on files are made.
    capture.settings = settings;
    capture.fps = fps;
    capture.ffmpeg = ffmpeg;
    capture.encode = encode;
    capture.firstError.clear();
    capture.videoFailed = false;
    capture.videoMicros = capture.soundMicros = 0;
    capture.wavIsTemporary = false;
    capture.wavPath.clear();
    capture.videoTemp.clear();
    removeEarlierCapture(settings);
    // A file-size limit (ulimit -f) is a write error like a full disk, not
    // the end of the process.
    std::signal(SIGXFSZ, SIG_IGN);
    std::error_code code;
    capture.madeDirectory = false;
    if (!settings.directory.empty()) {
        capture.madeDirectory = !std::filesystem::exists(settings.directory, code);
        std::filesystem::create_directories(settings.directory, code);
        capture.wavPath = (std::filesystem::path(settings.directory) / "audio.wav").string();
    } else if (!settings.videoFile.empty()) {
        capture.wavPath = settings.videoFile + ".audio.wav";
        capture.wavIsTemporary = true;
    }
    if (!capture.wavPath.empty() && !capture.wav.open(capture.wavPath, CaptureAudioRate, error)) return false;
    if (!settings.videoFile.empty()) {
        capture.videoTemp = settings.videoFile + ".video.mp4";
        // A vanished ffmpeg must give a write error, not end the demo.
        std::signal(SIGPIPE, SIG_IGN);
    }
    capture.pngs.start(settings.directory, settings.pngThreads);
    capture.active = true;
    return true;
}

bool captureWantsPictures() { return capture.active && wantsPictures(); }

bool captureFailed() { return capture.active && (!capture.firstError.empty() || capture.pngs.failed()); }

CapturePicture* captureNextPicture(int width, int height)
{
    if (!captureWantsPictures() || width <= 0 || height <= 0) return nullptr;
    return capture.pngs.next(width, height);
}

void captureFrame(uint64_t frame)
{
    if (!capture.active) return;
    const CapturePicture* picture = capture.pngs.current();
    if (!picture) return;
    const CaptureSettings& settings = capture.settings;
    if (!settings.directory.empty() && (!settings.frameFilter || settings.frameFilter(frame))) capture.pngs.write(frame);
    if (!settings.videoFile.empty() && !capture.videoFailed) {
        const uint64_t begin = appWallMicros();
        std::string error;
        if (!capture.video.running() &&
            !capture.video.start(capture.ffmpeg, capture.videoTemp, picture->width, picture->height, capture.fps,
                                 settings.videoWidth, settings.videoHeight, capture.encode, error)) {
            capture.videoFailed = true;
            noteError(error);
        } else if (!capture.video.writeFrame(videoFrameOf(*picture))) {
            capture.videoFailed = true;
            noteError("ffmpeg stopped taking frames for " + settings.videoFile);
        }
        capture.videoMicros += appWallMicros() - begin;
    }
}

void captureSound(const int16_t* frames, int count)
{
    if (!capture.active || !capture.wav.isOpen()) return;
    const uint64_t begin = appWallMicros();
    if (!capture.wav.write(frames, count)) noteError(capture.wav.failure());
    capture.soundMicros += appWallMicros() - begin;
}

CaptureTimes captureTimes()
{
    CaptureTimes times = capture.pngs.times();
    times.videoMicros = capture.videoMicros;
    times.soundMicros = capture.soundMicros;
    return times;
}

bool captureEnd(std::string& error)
{
    if (!capture.active) return true;
    capture.active = false;
    std::string failure;
    const std::string pngError = capture.pngs.finish();
    if (!pngError.empty()) failure = pngError;
    std::string wavError;
    if (!capture.wav.close(wavError) && failure.empty()) failure = wavError;
    if (!capture.settings.videoFile.empty()) {
        std::string videoError;
        // ffmpeg starts with the first picture: a run stopped before it has
        // no video to finish.
        const bool pictured = capture.video.running();
        const bool encoded = capture.video.finish(videoError) && !capture.videoFailed;
        if (!encoded && failure.empty()) failure = videoError.empty() ? capture.firstError : videoError;
        if (encoded && pictured && failure.empty()) {
            const std::vector<std::string> mux = {
                "-hide_banner", "-loglevel", "error", "-y", "-nostdin", "-i", capture.videoTemp, "-i", capture.wavPath,
                "-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "aac", "-b:a", bitrateText(capture.settings.audioBitrate), capture.settings.videoFile,
            };
            if (!runProgram(capture.ffmpeg, mux, videoError)) failure = "muxing " + capture.settings.videoFile + ": " + videoError;
        }
        std::error_code code;
        std::filesystem::remove(capture.videoTemp, code);
    }
    if (capture.wavIsTemporary) {
        std::error_code code;
        std::filesystem::remove(capture.wavPath, code);
    }
    if (failure.empty()) failure = capture.firstError;
    if (!failure.empty()) {
        error = failure;
        return false;
    }
    return true;
}

void captureAbort()
{
    if (!capture.active) return;
    capture.active = false;
    std::string ignored;
    capture.pngs.finish();
    capture.wav.close(ignored);
    if (!capture.settings.videoFile.empty()) capture.video.finish(ignored);
    std::error_code code;
    if (!capture.wavPath.empty()) std::filesystem::remove(capture.wavPath, code);
    if (!capture.videoTemp.empty()) std::filesystem::remove(capture.videoTemp, code);
    if (capture.madeDirectory && std::filesystem::is_empty(capture.settings.directory, code))
        std::filesystem::remove(capture.settings.directory, code);
}
