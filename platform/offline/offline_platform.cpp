// The offline backend: the shared window on the offscreen driver, the
// virtual clock, lockstep decoding of the playing module, the back buffer
// read back at each swap, the early stop, the progress lines. Depends on
// OpenGL (read-back), the module decoder, the capture writers and the stop
// signals.
#include "platform/offline/offline_platform.h"

#include <GL/gl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/app_window.h"
#include "platform/gl_window.h"
#include "platform/offline/picture_shrink.h"
#include "platform/offline/virtual_clock.h"
#include "platform/platform_backend.h"
#include "platform/stop_signals.h"
#include "platform/wall_clock.h"

namespace {

constexpr int MaxFps = 1000;
constexpr uint64_t TerminalProgressMicros = 250000;
constexpr uint64_t PlainProgressMicros = ProgressLineSeconds * 1000000ull;
constexpr uint64_t NoFrame = ~0ull;

std::string frameRange(uint64_t first, uint64_t last)
{
    if (first == NoFrame) return "no frames";
    return "frames " + std::to_string(first) + "-" + std::to_string(last);
}

// The back buffer (the one just drawn) into the capture's next picture, as
// the GL keeps it: bottom row first, blue first, 4 bytes a pixel, which it
// copies without converting; the encoders turn it into RGB rows top first.
// The read state is put back: effects copy from the read buffer into
// textures. The GL is finished first only to tell the rasterising from the
// reading.
// A supersampled picture is read whole into `large` and filtered down.
void readBackBuffer(CapturePicture& picture, int supersample, std::vector<uint8_t>& large, OfflineTimes& times)
{
    const uint64_t begin = appWallMicros();
    glFinish();
    const uint64_t finished = appWallMicros();
    GLint readBuffer = 0, drawBuffer = 0, alignment = 4;
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glReadBuffer(static_cast<GLenum>(drawBuffer));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (supersample > 1) {
        const int w = picture.width * supersample, h = picture.height * supersample;
        large.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, large.data());
    } else {
        glReadPixels(0, 0, picture.width, picture.height, GL_BGRA, GL_UNSIGNED_BYTE, picture.bgra.data());
    }
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glReadBuffer(static_cast<GLenum>(readBuffer));
    if (supersample > 1) shrinkPicture(large, picture.width, picture.height, supersample, picture.bgra);
    times.finishMicros += finished - begin;
    times.readMicros += appWallMicros() - finished;
}

class OfflinePlatform final : public PlatformBackend {
public:
    bool begin(const OfflineSettings& settings, std::string& error)
    {
        if (running_) {
            error = "the offline run has not ended";
            return false;
        }
        if (settings.fps < 1 || settings.fps > MaxFps) {
            error = "frame rate " + std::to_string(settings.fps) + " is out of range (1 to " + std::to_string(MaxFps) +
                    ")";
            return false;
        }
        if (!captureBegin(settings.capture, settings.fps, error)) return false;
        catchStopSignals();
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        output_ = settings.capture;
        pictureWidth_ = settings.pictureWidth;
        pictureHeight_ = settings.pictureHeight;
        supersample_ = std::max(settings.supersample, 1);
        clock_ = VirtualClock(settings.fps);
        hasPicture_ = false;
        times_ = {};
        progress_ = !settings.progress ? Progress::None
                    : isatty(STDERR_FILENO) ? Progress::Terminal
                                            : Progress::Lines;
        progressClock_ = settings.progressClock ? settings.progressClock : appWallMicros;
        startMicros_ = appWallMicros();
        progressStart_ = lastProgress_ = progressClock_();
        expected_ = 0;
        skipped_ = false;
        stopped_ = false;
        stoppedAt_ = 0;
        firstShown_ = lastShown_ = NoFrame;
        report_.clear();
        running_ = true;
        return true;
    }

    bool end(std::string& error)
    {
        if (!running_) return true;
        running_ = false;
        showProgress(true);
        report_ = stopSignal() != 0 ? stopReport(stopSignal()) : std::string();
        const bool ended = captureEnd(error);
        times_.wallMicros = appWallMicros() - startMicros_;
        times_.frames = clock_.frame();
        times_.fps = clock_.fps();
        times_.capture = captureTimes();
        return ended;
    }

    const OfflineTimes& times() const { return times_; }
    const std::string& report() const { return report_; }

    void abandon()
    {
        running_ = false;
        captureAbort();
    }

    // A capture shows nothing: the display stays as it is. The window is
    // as large as the picture is drawn; the layers keep width x height.
    bool createAppWindow(const char* name, int width, int height, int bits, unsigned flags) override
    {
        const int drawnWidth = (pictureWidth_ > 0 ? pictureWidth_ : width) * supersample_;
        const int drawnHeight = (pictureHeight_ > 0 ? pictureHeight_ : height) * supersample_;
        const bool opened =
            openGLWindow(name, drawnWidth, drawnHeight, bits, flags & ~static_cast<unsigned>(AppFlagFullScreen));
        appWidth = width;
        appHeight = height;
        appPictureWidth = drawnWidth == width ? 0 : drawnWidth;
        stopping();
        return opened;
    }
    void destroyAppWindow() override { closeGLWindow(); }
    void pumpAppMessages() override
    {
        pumpWindowEvent();
        stopping();
    }

    void swapAppBuffers() override
    {
        if (stopping()) return;
        const uint64_t begin = appWallMicros();
        // Read before the swap leaves the back buffer undefined; a skipped
        // frame is not read at all. Without a read the frame goes to the
        // rasteriser's threads first, to be drawn while this one decodes its
        // sound.
        if (windowHasGLContext()) {
            if (CapturePicture* picture = skipped_ ? nullptr : captureNextPicture(writtenWidth(), writtenHeight())) {
                readBackBuffer(*picture, supersample_, large_, times_);
                hasPicture_ = true;
            } else {
                glFlush();
            }
        }
        emitFrame();
        const uint64_t presenting = appWallMicros();
        presentWindow();
        const uint64_t end = appWallMicros();
        times_.presentMicros += end - presenting;
        times_.swapMicros += end - begin;
    }

    void setFramesSkipped(bool skipped) override { skipped_ = skipped; }

    uint32_t appTime() override { return clock_.millis(); }

    // A pause becomes repeated frames, so that picture and sound of the
    // recording last as long as the pause.
    void appSleep(uint32_t ms) override
    {
        const uint64_t begin = appWallMicros();
        if (!skipped_ && !hasPicture_) {
            // Nothing drawn yet: the pause shows black.
            if (CapturePicture* picture = captureNextPicture(writtenWidth(), writtenHeight())) {
                std::fill(picture->bgra.begin(), picture->bgra.end(), uint8_t{0});
                hasPicture_ = true;
            }
        }
        for (uint64_t i = clock_.framesOfPause(ms); i > 0; --i) emitFrame();
        times_.swapMicros += appWallMicros() - begin;
    }

    // The sound is decoded at the capture's own rate, that of its WAV file.
    bool soundInit(int) override
    {
        soundClose();
        soundOpen_ = true;
        return true;
    }
    void soundClose() override
    {
        soundOpen_ = false;
        playing_ = nullptr;
    }
    bool musicPlaySong(MusicModule& module) override
    {
        if (!soundOpen_) return false;
        playing_ = &module;
        return true;
    }
    bool musicStopSong(MusicModule& module) override
    {
        if (playing_ != &module) return false;
        playing_ = nullptr;
        rewindMusicModule(module);
        return true;
    }
    MusicPosition musicPosition(MusicModule& module) override { return musicModulePosition(module); }
    bool musicSetPosition(MusicModule& module, int order, int row) override
    {
        return seekMusicModule(module, order, row);
    }
    // The frames that start before those seconds are over: the one in which
    // the song ends is recorded too. (A float product a hair above a whole
    // number is that number.)
    void appExpectSecondsLeft(double seconds) override
    {
        if (seconds <= 0 || stopped_) return;
        expected_ = clock_.frame() + static_cast<uint64_t>(std::ceil(seconds * clock_.fps() - 1e-6));
    }

    // No one watches a capture.
    ViewerCommand takeViewerCommand() override { return ViewerCommand::None; }
    void setPaused(bool) override {}
    void showHeldFrame() override {}
    void setViewerStatus(const ViewerStatus&) override {}

    int showErrorBox(const char* title, const char* text) override
    {
        std::fprintf(stderr, "%s: %s\n", title, text);
        return 0;
    }

private:
    // The picture as the writers take it, filtered down from what is drawn.
    int writtenWidth() const { return appPixelWidth() / supersample_; }
    int writtenHeight() const { return appPixelHeight() / supersample_; }

    // One frame of the run: its picture, its share of sound, the clock on.
    // The recording's sound ends with the song's first time through: the
    // frame in which it ends keeps only the sound before the end. A skipped
    // frame's sound is decoded all the same, so that the music goes on
    // exactly as in a run that writes it.
    void emitFrame()
    {
        if (stopping()) return;
        if (!skipped_) {
            captureFrame(clock_.frame());
            if (firstShown_ == NoFrame) firstShown_ = clock_.frame();
            lastShown_ = clock_.frame();
        }
        int frames = clock_.soundFrames(CaptureAudioRate);
        sound_.resize(static_cast<size_t>(frames) * 2);
        const uint64_t decoding = appWallMicros();
        if (playing_) {
            const uint64_t before = musicModuleProgress(*playing_).decoded;
            decodeMusic(*playing_, CaptureAudioRate, sound_.data(), sound_.size() / 2, [](size_t, MusicPosition) {});
            const uint64_t song = musicModuleProgress(*playing_).firstPass;
            if (song < before + static_cast<uint64_t>(frames))
                frames = static_cast<int>(song > before ? song - before : 0);
        } else {
            std::fill(sound_.begin(), sound_.end(), int16_t{0});
        }
        times_.musicMicros += appWallMicros() - decoding;
        if (!skipped_) captureSound(sound_.data(), frames);
        clock_.advance();
        showProgress(false);
    }

    // A stop signal or a failed write ends the run here: no more frames,
    // and the driver's loop ends at its next look at appRunning.
    bool stopping()
    {
        if (!running_) return false;
        if (!stopped_) {
            if (stopSignal() == 0 && !captureFailed()) return false;
            stopped_ = true;
            stoppedAt_ = clock_.frame();
        }
        appRunning = false;
        return true;
    }

    // The frames the run has, up to its stop; what its outputs hold of them.
    std::string stopReport(int signal) const
    {
        const uint64_t at = stopped_ ? stoppedAt_ : clock_.frame();
        std::string line = "interrupted by " + stopSignalName(signal) + " at frame " + std::to_string(at);
        if (expected_ > 0) line += " of " + std::to_string(std::max(expected_, at));
        const std::string range = frameRange(firstShown_, lastShown_);
        const std::string folder = output_.directory.empty() ? "" : (std::filesystem::path(output_.directory) / "").string();
        const std::string& video = output_.videoFile;
        const bool none = firstShown_ == NoFrame, some = output_.frameFilter && !none;
        if (!folder.empty() && !video.empty() && !some && !none)
            return line + ": " + folder + " and " + video + " hold " + range;
        std::vector<std::string> held;
        if (!video.empty()) held.push_back(video + (none ? " was not made" : " holds " + range));
        if (!folder.empty()) held.push_back(folder + " holds " + (some ? "those of " + range + " asked for" : range));
        for (size_t i = 0; i < held.size(); ++i) line += (i == 0 ? ": " : ", ") + held[i];
        return line;
    }

    // On a terminal one line redrawn four times a second, and its last state
    // at the end; elsewhere (a log, a pipe) a plain line now and then, which
    // a reader can follow. The count stays within the total, which is an
    // estimate (the song's length as the decoder tells it) until the end.
    void showProgress(bool last)
    {
        if (progress_ == Progress::None || (last && progress_ == Progress::Lines)) return;
        const uint64_t now = progressClock_();
        const uint64_t every = progress_ == Progress::Terminal ? TerminalProgressMicros : PlainProgressMicros;
        if (!last && now - lastProgress_ < every) return;
        lastProgress_ = now;
        const uint64_t frames = clock_.frame();
        const uint64_t total = last && !stopped_ ? frames : std::max(expected_, frames);
        const double seconds = static_cast<double>(now - progressStart_) / 1e6;
        const double rate = seconds > 0 ? static_cast<double>(frames) / seconds : 0.0;
        const bool terminal = progress_ == Progress::Terminal;
        char line[160];
        if (expected_ > 0) {
            const int eta = rate > 0 ? static_cast<int>(static_cast<double>(total - frames) / rate) : 0;
            std::snprintf(line, sizeof line, terminal ? "\rcapture: frame %llu/%llu  %.1f fps  %d:%02d left "
                                                      : "capture: frame %llu/%llu, %.1f fps, %d:%02d left\n",
                          static_cast<unsigned long long>(frames), static_cast<unsigned long long>(total), rate,
                          eta / 60, eta % 60);
        } else {
            std::snprintf(line, sizeof line, terminal ? "\rcapture: frame %llu  %.1f fps " : "capture: frame %llu, %.1f fps\n",
                          static_cast<unsigned long long>(frames), rate);
        }
        std::fputs(line, stderr);
        if (last && terminal) std::fputc('\n', stderr);
    }

    bool running_ = false;
    bool skipped_ = false;
    VirtualClock clock_;
    bool soundOpen_ = false;
    MusicModule* playing_ = nullptr;
    bool hasPicture_ = false;  // the capture has a picture to repeat
    OfflineTimes times_;
    std::vector<int16_t> sound_;
    enum class Progress { None, Terminal, Lines };
    Progress progress_ = Progress::None;
    std::function<uint64_t()> progressClock_;
    uint64_t startMicros_ = 0;
    uint64_t progressStart_ = 0, lastProgress_ = 0;
    uint64_t expected_ = 0;
    CaptureSettings output_;
    int pictureWidth_ = 0, pictureHeight_ = 0, supersample_ = 1;
    std::vector<uint8_t> large_;  // a supersampled picture as drawn
    bool stopped_ = false;
    uint64_t stoppedAt_ = 0;                        // the first frame not made
    uint64_t firstShown_ = NoFrame, lastShown_ = NoFrame;  // the frames handed to the writers
    std::string report_;
};

OfflinePlatform& offlinePlatform()
{
    // Lives to the end of the process, as the window does.
    static OfflinePlatform* backend = new OfflinePlatform;
    return *backend;
}

}  // namespace

bool useOfflinePlatform(const OfflineSettings& settings, std::string& error)
{
    if (!offlinePlatform().begin(settings, error)) return false;
    usePlatformBackend(&offlinePlatform());
    return true;
}

bool endOfflinePlatform(std::string& error) { return offlinePlatform().end(error); }

OfflineTimes offlineTimes() { return offlinePlatform().times(); }

std::string offlineStopReport() { return offlinePlatform().report(); }

void abandonOfflinePlatform() { offlinePlatform().abandon(); }
