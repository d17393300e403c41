// Capture mode: frames read back before each swap and written as PNG files
// (on a writer thread) and/or piped to ffmpeg; the sound rendered offline in
// lockstep, 44100 / fps stereo frames per picture, into "audio.wav".
// Depends on OpenGL (read-back), the clock, the music's offline output and
// the PNG, WAV and video writers of this folder.
#include "platform/capture.h"

#include <GL/gl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/app_clock.h"
#include "platform/app_window.h"
#include "platform/music.h"
#include "platform/png_writer.h"
#include "platform/video_pipe.h"
#include "platform/wav_writer.h"

namespace {

constexpr int AudioRate = 44100;
constexpr int MaxFps = 1000;
constexpr size_t MaxQueuedPictures = 6;
constexpr uint64_t ProgressEveryMicros = 250000;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // top row first
};

// PNG encoding off the main thread; the queue is bounded so a slow disk
// holds the renderer back instead of filling memory.
class PngQueue {
public:
    // Has to follow a finish or be the first call: assigning to a thread that is still joinable
    // ends the process. The flags are reset before the worker exists, so no lock is needed.
    void start()
    {
        stopping_ = false;
        error_.clear();
        worker_ = std::thread([this] { run(); });
    }

    // Blocks the caller while six pictures wait. The picture is copied, not moved, because the
    // caller keeps it to repeat during a pause.
    void push(std::string path, const Picture& picture)
    {
        std::unique_lock lock(mutex_);
        roomFree_.wait(lock, [this] { return jobs_.size() < MaxQueuedPictures; });
        jobs_.push_back(Job{std::move(path), picture});
        workWaiting_.notify_one();
    }

    // Writes what is queued and stops; the first error, if any.
    std::string finish()
    {
        // The worker runs only for captures into a directory; for others there is nothing to join.
        if (worker_.joinable()) {
            {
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
        Picture picture;
    };

    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                workWaiting_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                // Tests the queue and not stopping_, so pictures still queued when finish is
                // called are written before the thread ends.
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // Encoding happens outside the lock, so the renderer can queue further pictures
            // meanwhile.
            roomFree_.notify_one();
            std::string error;
            // After the first failure the remaining jobs are still taken off the queue but
            // dropped. If the worker quit instead, push would wait forever once the queue filled
            // up.
            if (error_.empty() && !writePng(job.path, job.picture.width, job.picture.height, 3, job.picture.rgb, error)) {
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

// The one capture of the process. captureBegin fills it, emitFrame advances it for each frame, and
// captureEnd or captureAbort winds it down. Apart from the inside of pngs, it is used without
// locking.
struct CaptureState {
    bool active = false;
    CaptureSettings settings;
    std::string wavPath;
    bool wavIsTemporary = false;
    bool madeDirectory = false;  // captureAbort removes it again
    std::string videoTemp;  // the video before its sound is muxed in
    std::string ffmpeg;
    WavWriter wav;
    VideoPipe video;
    bool videoFailed = false;
    PngQueue pngs;
    // The latest picture, kept so that captureSleep can repeat it.
    Picture last;
    std::vector<int16_t> sound;
    CaptureStats stats;
    // Total frames foreseen; 0 means unknown, and the progress line then shows no total or time
    // left.
    uint64_t expected = 0;
    uint64_t startMicros = 0;
    uint64_t lastProgressMicros = 0;
    bool showProgress = false;
    std::string firstError;
};
CaptureState capture;

bool wantsPictures() { return !capture.settings.directory.empty() || !capture.settings.videoFile.empty(); }

// Only the first error is kept and printed, as later ones tend to follow from it. The capture goes
// on; captureEnd reports this text if no writer gave a failure of its own.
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
    // The error_code overloads report failure through their result instead of throwing, so a path
    // that cannot be examined ends in a false return.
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
    // A bare name such as "out" has an empty parent path, which stands for the current directory.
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
    // Frame 42 becomes frame_000042.png. Six digits are a minimum width, so names sort in frame
    // order up to frame 999999 and simply grow longer after that.
    std::snprintf(name, sizeof name, "frame_%06llu.png", static_cast<unsigned long long>(frame));
    return (std::filesystem::path(capture.settings.directory) / name).string();
}

// The back buffer (the one just drawn), rows flipped to top first. The read
// state is put back: effects copy from the read buffer into textures.
void readBackBuffer(Picture& picture)
{
    picture.width = appWidth;
    picture.height = appHeight;
    const size_t stride = static_cast<size_t>(appWidth) * 3;
    std::vector<uint8_t> bottomUp(stride * static_cast<size_t>(appHeight));
    GLint readBuffer = 0, drawBuffer = 0, alignment = 4;
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // Reads from whichever buffer drawing currently goes to. This has to happen before the swap,
    // after which the back buffer's contents are undefined.
    glReadBuffer(static_cast<GLenum>(drawBuffer));
    // Rows are packed without padding to match stride. At the default alignment of 4, a width of 5
    // would take 16 bytes a row instead of 15, and glReadPixels would write past the end of the
    // buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, appWidth, appHeight, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glReadBuffer(static_cast<GLenum>(readBuffer));
    picture.rgb.resize(bottomUp.size());
    for (size_t y = 0; y < static_cast<size_t>(appHeight); ++y)
        std::memcpy(&picture.rgb[y * stride], &bottomUp[(static_cast<size_t>(appHeight) - 1 - y) * stride], stride);
}

void showProgress(bool last)
{
    if (!capture.showProgress) return;
    const uint64_t now = appWallMicros();
    // Limits output to four lines a second; the closing line from captureEnd is let through
    // regardless.
    if (!last && now - capture.lastProgressMicros < ProgressEveryMicros) return;
    capture.lastProgressMicros = now;
    const double seconds = static_cast<double>(now - capture.startMicros) / 1e6;
    const double rate = seconds > 0 ? static_cast<double>(capture.stats.frames) / seconds : 0.0;
    char line[160];
    if (capture.expected > 0) {
        // The expected count is an estimate that the capture may exceed, so the unsigned
        // difference is held at 0. With 300 frames left at 40 fps, eta is 7 and prints as 0:07.
        const uint64_t left = capture.expected > capture.stats.frames ? capture.expected - capture.stats.frames : 0;
        const int eta = rate > 0 ? static_cast<int>(static_cast<double>(left) / rate) : 0;
        std::snprintf(line, sizeof line, "\rcapture: frame %llu/%llu  %.1f fps  %d:%02d left ",
                      static_cast<unsigned long long>(capture.stats.frames),
                      static_cast<unsigned long long>(capture.expected), rate, eta / 60, eta % 60);
    } else {
        std::snprintf(line, sizeof line, "\rcapture: frame %llu  %.1f fps ",
                      static_cast<unsigned long long>(capture.stats.frames), rate);
    }
    std::fputs(line, stderr);
    if (last) std::fputc('\n', stderr);
}

// One frame of the capture: its picture, its share of sound, the clock on.
void emitFrame(const Picture& picture)
{
    // The index is read once and serves the file name, the filter and the share of sound. The
    // clock may advance only after all three, or picture and sound would belong to different
    // frames.
    const uint64_t frame = appFrameIndex();
    const CaptureSettings& settings = capture.settings;
    const bool hasPicture = picture.width > 0 && picture.height > 0 && !picture.rgb.empty();
    if (hasPicture && !settings.directory.empty() && (!settings.frameFilter || settings.frameFilter(frame))) {
        capture.pngs.push(framePath(frame), picture);
        ++capture.stats.framesWritten;
    }
    if (hasPicture && !settings.videoFile.empty() && !capture.videoFailed) {
        std::string error;
        // ffmpeg is started with the first picture, since the frame size is not known earlier. A
        // failed start or write sets videoFailed, which stops further attempts while PNG files and
        // sound carry on.
        if (!capture.video.running() &&
            !capture.video.start(capture.ffmpeg, capture.videoTemp, picture.width, picture.height, settings.fps, error)) {
            capture.videoFailed = true;
            noteError(error);
        } else if (!capture.video.writeFrame(picture.rgb)) {
            capture.videoFailed = true;
            noteError("ffmpeg stopped taking frames for " + settings.videoFile);
        }
    }
    const int audioFrames = captureAudioFramesOf(frame, settings.fps);
    capture.sound.resize(static_cast<size_t>(audioFrames) * 2);
    // Rendered even when there is no picture or no open WAV file, so the music keeps pace with the
    // virtual clock.
    soundRenderOffline(capture.sound.data(), audioFrames);
    if (capture.wav.isOpen() && !capture.wav.write(capture.sound.data(), audioFrames))
        noteError("cannot write " + capture.wavPath);
    capture.stats.audioFrames += static_cast<uint64_t>(audioFrames);
    ++capture.stats.frames;
    appAdvanceFrame();
    showProgress(false);
}

}  // namespace

// Accepts single frames and inclusive ranges separated by commas. One bad item rejects the whole
// list and leaves filter untouched.
bool parseFrameList(const std::string& text, CaptureFrameFilter& filter, std::string& error)
{
    struct Range {
        uint64_t first, last;
    };
    std::vector<Range> ranges;
    auto number = [](const std::string& s, uint64_t& value) {
        // Eighteen digits always fit into 64 bits, so stoull cannot throw. Signs and inner spaces
        // are refused too, which makes "1 - 3" an error.
        if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos) return false;
        value = std::stoull(s);
        return true;
    };
    size_t start = 0;
    // The comparison includes the end of the text, so an empty list or a trailing comma yields an
    // empty item and is reported as bad.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(start, end - start);
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        const size_t dash = item.find('-');
        Range range{};
        // Without a dash the single number becomes both ends, so "10" is the range 10 to 10. With
        // one, a reversed range such as "20-10" fails.
        const bool ok = dash == std::string::npos
                            ? number(item, range.first) && ((range.last = range.first), true)
                            : number(item.substr(0, dash), range.first) && number(item.substr(dash + 1), range.last) &&
                                  range.first <= range.last;
        if (!ok) {
            error = "bad frame list item \"" + item + "\" in \"" + text + "\" (expected e.g. 0,10,100-120)";
            return false;
        }
        ranges.push_back(range);
        start = end + 1;
    }
    // The ranges are captured by value because the filter outlives this call.
    filter = [ranges](uint64_t frame) {
        return std::any_of(ranges.begin(), ranges.end(),
                           [frame](const Range& r) { return frame >= r.first && frame <= r.last; });
    };
    return true;
}

int captureAudioFramesOf(uint64_t frame, int fps)
{
    if (fps <= 0) return 0;
    const uint64_t rate = static_cast<uint64_t>(AudioRate);
    const uint64_t perSecond = static_cast<uint64_t>(fps);
    // Taking the difference of two rounded-down running totals keeps the sum exact. At 24 fps,
    // 44100 / 24 is 1837.5, so frame 0 gets 1837 and frame 1 gets 1838, 3675 together; rounding
    // each frame alone would let sound drift from picture.
    return static_cast<int>((frame + 1) * rate / perSecond - frame * rate / perSecond);
}

// Settings are checked before the state is changed or a file made. The switch to virtual clock and
// offline sound comes after the WAV file is open, so a false return leaves clock and sound output
// as they were.
bool captureBegin(const CaptureSettings& settings, std::string& error)
{
    if (capture.active) {
        error = "capture is already running";
        return false;
    }
    if (settings.fps < 1 || settings.fps > MaxFps) {
        error = "frame rate " + std::to_string(settings.fps) + " is out of range (1 to " + std::to_string(MaxFps) + ")";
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
    capture.ffmpeg = ffmpeg;
    capture.stats = CaptureStats{};
    capture.firstError.clear();
    capture.last = Picture{};
    capture.videoFailed = false;
    capture.wavIsTemporary = false;
    capture.wavPath.clear();
    std::error_code code;
    capture.madeDirectory = false;
    if (!settings.directory.empty()) {
        // Must be asked before the directory is created, as captureAbort removes only a directory
        // that this capture made.
        capture.madeDirectory = !std::filesystem::exists(settings.directory, code);
        std::filesystem::create_directories(settings.directory, code);
        capture.wavPath = (std::filesystem::path(settings.directory) / "audio.wav").string();
    } else if (!settings.videoFile.empty()) {
        // A video without a frame directory still needs its sound in a file for the final mux;
        // captureEnd deletes it afterwards.
        capture.wavPath = settings.videoFile + ".audio.wav";
        capture.wavIsTemporary = true;
    }
    if (!capture.wavPath.empty() && !capture.wav.open(capture.wavPath, AudioRate, error)) return false;
    if (!settings.videoFile.empty()) {
        capture.videoTemp = settings.videoFile + ".video.mp4";
        // A vanished ffmpeg must give a write error, not end the demo.
        std::signal(SIGPIPE, SIG_IGN);
    }
    if (!settings.directory.empty()) capture.pngs.start();

    // The last argument keeps a driver the user has already set. SDL reads the variable when its
    // video part starts, so captureBegin has to come before the window is opened.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // This also resets the frame index to 0, which is where file names and sound shares start
    // counting.
    appUseVirtualClock(settings.fps);
    soundUseOfflineOutput(true);
    capture.showProgress = settings.progress && isatty(STDERR_FILENO);
    capture.startMicros = appWallMicros();
    capture.lastProgressMicros = 0;
    capture.expected = 0;
    capture.active = true;
    return true;
}

// Stops the writers, muxes the video and restores clock and sound. Every step runs even after a
// failure, and the first failure found is the one returned. Without a running capture it succeeds
// and leaves error alone.
bool captureEnd(std::string& error)
{
    if (!capture.active) return true;
    capture.active = false;
    showProgress(true);
    std::string failure;
    const std::string pngError = capture.pngs.finish();
    if (!pngError.empty()) failure = pngError;
    std::string wavError;
    // The WAV file has to be complete before the mux below reads it, so it is closed first.
    if (!capture.wav.close(wavError) && failure.empty()) failure = wavError;
    if (!capture.settings.videoFile.empty()) {
        std::string videoError;
        // finish stands on the left of the && so that it runs even when the video has already
        // failed.
        const bool encoded = capture.video.finish(videoError) && !capture.videoFailed;
        if (!encoded && failure.empty()) failure = videoError.empty() ? capture.firstError : videoError;
        if (encoded && failure.empty()) {
            // The pictures are copied as already encoded and only the sound is compressed, to AAC.
            // The two maps take video from the first input and audio from the second.
            const std::vector<std::string> mux = {
                "-hide_banner", "-loglevel", "error", "-y", "-nostdin", "-i", capture.videoTemp, "-i", capture.wavPath,
                "-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "aac", "-b:a", "192k", capture.settings.videoFile,
            };
            if (!runProgram(capture.ffmpeg, mux, videoError)) failure = "muxing " + capture.settings.videoFile + ": " + videoError;
        }
        std::error_code code;
        // Removed whether or not the mux succeeded.
        std::filesystem::remove(capture.videoTemp, code);
    }
    if (capture.wavIsTemporary) {
        std::error_code code;
        std::filesystem::remove(capture.wavPath, code);
    }
    if (failure.empty()) failure = capture.firstError;
    soundUseOfflineOutput(false);
    appUseRealClock();
    capture.last = Picture{};
    if (!failure.empty()) {
        error = failure;
        return false;
    }
    return true;
}

bool captureActive() { return capture.active; }

void captureSetExpectedFrames(uint64_t frames) { capture.expected = frames; }

// Counts from the frames already emitted: after 120 frames at 60 fps, 10 more seconds make 720.
// Zero or negative seconds leave the estimate as it was.
void captureExpectSecondsMore(double seconds)
{
    if (seconds > 0) capture.expected = capture.stats.frames + static_cast<uint64_t>(seconds * capture.settings.fps);
}

CaptureStats captureStats() { return capture.stats; }

void captureFrame()
{
    if (!capture.active) return;
    // With neither a directory nor a video the slow read-back is skipped; the picture stays empty
    // and emitFrame handles only sound and clock.
    if (wantsPictures()) readBackBuffer(capture.last);
    emitFrame(capture.last);
}

void captureSleep(uint32_t ms)
{
    if (!capture.active) return;
    // Rounds to the nearest frame: at 60 fps a pause of 50 ms gives 3 frames, 9 ms gives 1 and 8
    // ms gives none. The 64-bit casts keep long pauses from overflowing.
    const uint64_t repeats = (static_cast<uint64_t>(ms) * static_cast<uint64_t>(capture.settings.fps) + 500) / 1000;
    if (wantsPictures() && capture.last.rgb.empty() && appWidth > 0 && appHeight > 0) {
        // Nothing drawn yet: the pause shows black.
        capture.last.width = appWidth;
        capture.last.height = appHeight;
        capture.last.rgb.assign(static_cast<size_t>(appWidth) * static_cast<size_t>(appHeight) * 3, 0);
    }
    for (uint64_t i = 0; i < repeats; ++i) emitFrame(capture.last);
}

// Ends a capture whose result is not wanted. Queued pictures are still written and PNG files stay,
// while the WAV file and the temporary video are deleted. The writers are finished first so that
// no file is still being written when it is removed.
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
    // Only an empty directory goes; one that already holds frames is kept.
    if (capture.madeDirectory && std::filesystem::is_empty(capture.settings.directory, code))
        std::filesystem::remove(capture.settings.directory, code);
    soundUseOfflineOutput(false);
    appUseRealClock();
    capture.last = Picture{};
}
