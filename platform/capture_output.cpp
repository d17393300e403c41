// The capture writers: PNG files on a writer thread, the WAV file, the
// ffmpeg pipe and the final mux. Depends on the PNG, WAV and video writers
// of this folder and POSIX (access, signal).
#include "platform/capture_output.h"

#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/png_writer.h"
#include "platform/video_pipe.h"
#include "platform/wav_writer.h"

namespace {

// Counts pictures waiting, not the one being encoded, so up to seven are held at once. At 1920 x
// 1080 with three bytes a pixel, each takes 6,220,800 bytes.
constexpr size_t MaxQueuedPictures = 6;

// PNG encoding off the main thread; the queue is bounded so a slow disk
// holds the renderer back instead of filling memory.
class PngQueue {
public:
    // Must not be called while a worker is still joinable: assigning over a running std::thread
    // ends the program. The flag is reset because finish leaves it true, and a new worker would
    // then return at the first empty queue.
    void start()
    {
        stopping_ = false;
        error_.clear();
        worker_ = std::thread([this] { run(); });
    }

    // Blocks the caller while the queue is full. The picture is copied into the job, so the caller
    // may reuse its buffer as soon as this returns.
    void push(std::string path, const CapturePicture& picture)
    {
        std::unique_lock lock(mutex_);
        roomFree_.wait(lock, [this] { return jobs_.size() < MaxQueuedPictures; });
        jobs_.push_back(Job{std::move(path), picture});
        workWaiting_.notify_one();
    }

    // Writes what is queued and stops; the first error, if any.
    std::string finish()
    {
        if (worker_.joinable()) {
            {
                // Setting the flag under the mutex keeps the worker from missing it between
                // testing its wait condition and falling asleep, which would leave join waiting
                // forever.
                std::lock_guard lock(mutex_);
                stopping_ = true;
            }
            workWaiting_.notify_one();
            worker_.join();
        }
        return error_;
    }

private:
    struct Job {
        std::string path;
        CapturePicture picture;
    };

    // Holds the lock only to take a job, not while encoding, so push can add pictures during a
    // slow write. One worker takes the jobs in the order they were pushed.
    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                workWaiting_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                // Tests the queue, not stopping_, so that pending work is drained: with three jobs
                // left when finish is called, all three are taken before the thread returns.
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            roomFree_.notify_one();
            std::string error;
            // After a first error the remaining jobs are still taken but dropped. If the worker
            // stopped instead, a full queue would block push for good.
            if (error_.empty() &&
                !writePng(job.path, job.picture.width, job.picture.height, 3, job.picture.rgb, error)) {
                std::lock_guard lock(mutex_);
                error_ = error;
                std::fprintf(stderr, "capture: %s\n", error.c_str());
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable workWaiting_, roomFree_;
    std::deque<Job> jobs_;
    std::thread worker_;
    bool stopping_ = false;
    std::string error_;  // written by the worker, read after join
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
    WavWriter wav;
    VideoPipe video;
    // Once set, captureFrame sends no more pictures to ffmpeg and captureEnd skips the mux.
    bool videoFailed = false;
    PngQueue pngs;
    // Holds video and sound failures noted during the run; PNG errors stay in the queue until
    // finish returns them.
    std::string firstError;
};
CaptureState capture;

bool wantsPictures() { return !capture.settings.directory.empty() || !capture.settings.videoFile.empty(); }

void noteError(const std::string& error)
{
    if (!capture.firstError.empty()) return;
    capture.firstError = error;
    std::fprintf(stderr, "capture: %s\n", error.c_str());
}

// A folder that exists and can be written into, or one that can be made.
bool usableDirectory(const std::string& dir, std::string& error)
{
    namespace fs = std::filesystem;
    // The error_code overloads report failure by their result instead of throwing.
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
    // A bare name such as "shots" has an empty parent path, which stands for the current
    // directory. Only the last level may be missing: "a/b" is refused when "a" does not exist.
    fs::path parent = path.parent_path();
    if (parent.empty()) parent = ".";
    if (!fs::is_directory(parent, code) || access(parent.c_str(), W_OK | X_OK) != 0) {
        error = "cannot create \"" + dir + "\": \"" + parent.string() + "\" is not a writable directory";
        return false;
    }
    return true;
}

std::string framePath(uint64_t frame)
{
    char name[32];
    // Six digits is a minimum: frame 7 gives frame_000007.png, frame 1000000 gets seven digits.
    // The longest 64-bit index has 20, making 31 bytes with the terminator, which fits.
    std::snprintf(name, sizeof name, "frame_%06llu.png", static_cast<unsigned long long>(frame));
    return (std::filesystem::path(capture.settings.directory) / name).string();
}

}  // namespace

bool captureBegin(const CaptureSettings& settings, int fps, std::string& error)
{
    if (capture.active) {
        error = "capture is already running";
        return false;
    }
    if (!settings.directory.empty() && !usableDirectory(settings.directory, error)) return false;
    std::string ffmpeg;
    if (!settings.videoFile.empty()) {
        ffmpeg = findProgram("ffmpeg");
        if (ffmpeg.empty()) {
            error = "ffmpeg is not installed (it is in the Debian package ffmpeg): cannot make " + settings.videoFile;
            return false;
        }
        std::filesystem::path parent = std::filesystem::path(settings.videoFile).parent_path();
        if (parent.empty()) parent = ".";
        if (access(parent.c_str(), W_OK | X_OK) != 0) {
            error = "cannot write " + settings.videoFile + ": \"" + parent.string() + "\" is not a writable directory";
            return false;
        }
    }

    // Everything checked: from here on files are made.
    capture.settings = settings;
    // The state outlives a capture, so what an earlier run left in these fields is replaced before
    // the new one starts.
    capture.fps = fps;
    capture.ffmpeg = ffmpeg;
    capture.firstError.clear();
    capture.videoFailed = false;
    capture.wavIsTemporary = false;
    capture.wavPath.clear();
    capture.videoTemp.clear();
    std::error_code code;
    capture.madeDirectory = false;
    if (!settings.directory.empty()) {
        // Has to be asked before create_directories, after which the folder would exist either
        // way.
        capture.madeDirectory = !std::filesystem::exists(settings.directory, code);
        std::filesystem::create_directories(settings.directory, code);
        capture.wavPath = (std::filesystem::path(settings.directory) / "audio.wav").string();
    } else if (!settings.videoFile.empty()) {
        // With only a video wanted, demo.mp4 gets its sound in demo.mp4.audio.wav, removed by
        // captureEnd after the mux. With a directory too, audio.wav there serves both and stays.
        capture.wavPath = settings.videoFile + ".audio.wav";
        capture.wavIsTemporary = true;
    }
    if (!capture.wavPath.empty() && !capture.wav.open(capture.wavPath, CaptureAudioRate, error)) return false;
    if (!settings.videoFile.empty()) {
        capture.videoTemp = settings.videoFile + ".video.mp4";
        // A vanished ffmpeg must give a write error, not end the demo.
        std::signal(SIGPIPE, SIG_IGN);
    }
    if (!settings.directory.empty()) capture.pngs.start();
    // Set last, so a failed open of the sound file returns with capture still inactive.
    capture.active = true;
    return true;
}

bool captureWantsPictures() { return capture.active && wantsPictures(); }

void captureFrame(uint64_t frame, const CapturePicture& picture)
{
    if (!capture.active || picture.width <= 0 || picture.height <= 0 || picture.rgb.empty()) return;
    const CaptureSettings& settings = capture.settings;
    // An empty filter is tested first because calling an empty std::function throws. The filter
    // limits the PNG files only.
    if (!settings.directory.empty() && (!settings.frameFilter || settings.frameFilter(frame)))
        capture.pngs.push(framePath(frame), picture);
    if (!settings.videoFile.empty() && !capture.videoFailed) {
        std::string error;
        // The encoder starts at the first picture, when the size is known. A successful start
        // makes this condition false, so control goes on to writeFrame and that first picture is
        // not lost.
        if (!capture.video.running() &&
            !capture.video.start(capture.ffmpeg, capture.videoTemp, picture.width, picture.height, capture.fps,
                                 settings.videoWidth, settings.videoHeight, error)) {
            capture.videoFailed = true;
            noteError(error);
        } else if (!capture.video.writeFrame(picture.rgb)) {
            capture.videoFailed = true;
            noteError("ffmpeg stopped taking frames for " + settings.videoFile);
        }
    }
}

void captureSound(const int16_t* frames, int count)
{
    if (capture.active && capture.wav.isOpen() && !capture.wav.write(frames, count))
        noteError("cannot write " + capture.wavPath);
}

bool captureEnd(std::string& error)
{
    if (!capture.active) return true;
    // Cleared first, so later frames and sound are ignored and a second call returns true at once.
    capture.active = false;
    std::string failure;
    const std::string pngError = capture.pngs.finish();
    if (!pngError.empty()) failure = pngError;
    std::string wavError;
    // The sound file must be closed before the mux below reads it. Of several failures the first
    // found is reported: PNG, then sound, then video.
    if (!capture.wav.close(wavError) && failure.empty()) failure = wavError;
    if (!capture.settings.videoFile.empty()) {
        std::string videoError;
        // finish stands first in the condition so that it runs even when the video has already
        // failed.
        const bool encoded = capture.video.finish(videoError) && !capture.videoFailed;
        if (!encoded && failure.empty()) failure = videoError.empty() ? capture.firstError : videoError;
        if (encoded && failure.empty()) {
            // Pictures come from the first input and sound from the second. The video stream is
            // copied without encoding it again; -y replaces an existing file without asking.
            const std::vector<std::string> mux = {
                "-hide_banner", "-loglevel", "error", "-y", "-nostdin", "-i", capture.videoTemp, "-i", capture.wavPath,
                "-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "aac", "-b:a", "192k", capture.settings.videoFile,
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
    // Catches errors noted during the run that the closing steps did not report, such as a failed
    // sound write.
    if (failure.empty()) failure = capture.firstError;
    if (!failure.empty()) {
        error = failure;
        return false;
    }
    return true;
}

// Finishes the writers before removing files, so nothing is still writing to them.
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
    // Comes after the sound file is removed, which would otherwise keep the folder from being
    // empty. A folder that existed before, or that holds anything else, is kept.
    if (capture.madeDirectory && std::filesystem::is_empty(capture.settings.directory, code))
        std::filesystem::remove(capture.settings.directory, code);
}
