// The offline backend: the shared window on the offscreen driver, the
// virtual clock, lockstep decoding of the playing module, the back buffer
// read back at each swap, the progress line. Depends on OpenGL (read-back),
// the module decoder and the capture writers.
#include "platform/offline_platform.h"

#include <GL/gl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gl_window.h"
#include "platform/platform_backend.h"
#include "platform/virtual_clock.h"

namespace {

constexpr int MaxFps = 1000;
constexpr uint64_t ProgressEveryMicros = 250000;

// The back buffer (the one just drawn), rows flipped to top first. The read
// state is put back: effects copy from the read buffer into textures.
void readBackBuffer(CapturePicture& picture)
{
    picture.width = appWidth;
    picture.height = appHeight;
    const size_t stride = static_cast<size_t>(appWidth) * 3;
    std::vector<uint8_t> bottomUp(stride * static_cast<size_t>(appHeight));
    GLint readBuffer = 0, drawBuffer = 0, alignment = 4;
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glReadBuffer(static_cast<GLenum>(drawBuffer));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, appWidth, appHeight, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glReadBuffer(static_cast<GLenum>(readBuffer));
    picture.rgb.resize(bottomUp.size());
    for (size_t y = 0; y < static_cast<size_t>(appHeight); ++y)
        std::memcpy(&picture.rgb[y * stride], &bottomUp[(static_cast<size_t>(appHeight) - 1 - y) * stride], stride);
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
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        clock_ = VirtualClock(settings.fps);
        last_ = CapturePicture{};
        showProgress_ = settings.progress && isatty(STDERR_FILENO);
        startMicros_ = appWallMicros();
        lastProgressMicros_ = 0;
        expected_ = 0;
        skipped_ = false;
        running_ = true;
        return true;
    }

    bool end(std::string& error)
    {
        if (!running_) return true;
        running_ = false;
        showProgress(true);
        last_ = CapturePicture{};
        return captureEnd(error);
    }

    void abandon()
    {
        running_ = false;
        last_ = CapturePicture{};
        captureAbort();
    }

    // A capture shows nothing: the display stays as it is.
    bool createAppWindow(const char* name, int width, int height, int bits, unsigned flags) override
    {
        return openGLWindow(name, width, height, bits, flags & ~static_cast<unsigned>(AppFlagFullScreen));
    }
    void destroyAppWindow() override { closeGLWindow(); }
    void pumpAppMessages() override { pumpWindowEvent(); }

    void swapAppBuffers() override
    {
        // Read before the swap leaves the back buffer undefined.
        if (!skipped_ && captureWantsPictures() && windowHasGLContext()) readBackBuffer(last_);
        emitFrame();
        presentWindow();
    }

    void setFramesSkipped(bool skipped) override { skipped_ = skipped; }

    uint32_t appTime() override { return clock_.millis(); }

    // A pause becomes repeated frames, so that picture and sound of the
    // recording last as long as the pause.
    void appSleep(uint32_t ms) override
    {
        if (!skipped_ && captureWantsPictures() && last_.rgb.empty() && appWidth > 0 && appHeight > 0) {
            // Nothing drawn yet: the pause shows black.
            last_.width = appWidth;
            last_.height = appHeight;
            last_.rgb.assign(static_cast<size_t>(appWidth) * static_cast<size_t>(appHeight) * 3, 0);
        }
        for (uint64_t i = clock_.framesOfPause(ms); i > 0; --i) emitFrame();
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
    void appExpectSecondsLeft(double seconds) override
    {
        if (seconds > 0) expected_ = clock_.frame() + static_cast<uint64_t>(seconds * clock_.fps());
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
    // One frame of the run: its picture, its share of sound, the clock on.
    // A skipped frame's sound is decoded all the same, so that the music
    // goes on exactly as in a run that writes it.
    void emitFrame()
    {
        if (!skipped_) captureFrame(clock_.frame(), last_);
        const int frames = clock_.soundFrames(CaptureAudioRate);
        sound_.resize(static_cast<size_t>(frames) * 2);
        if (playing_)
            decodeMusic(*playing_, CaptureAudioRate, sound_.data(), sound_.size() / 2, [](size_t, MusicPosition) {});
        else
            std::fill(sound_.begin(), sound_.end(), int16_t{0});
        if (!skipped_) captureSound(sound_.data(), frames);
        clock_.advance();
        showProgress(false);
    }

    void showProgress(bool last)
    {
        if (!showProgress_) return;
        const uint64_t now = appWallMicros();
        if (!last && now - lastProgressMicros_ < ProgressEveryMicros) return;
        lastProgressMicros_ = now;
        const uint64_t frames = clock_.frame();
        const double seconds = static_cast<double>(now - startMicros_) / 1e6;
        const double rate = seconds > 0 ? static_cast<double>(frames) / seconds : 0.0;
        char line[160];
        if (expected_ > 0) {
            const uint64_t left = expected_ > frames ? expected_ - frames : 0;
            const int eta = rate > 0 ? static_cast<int>(static_cast<double>(left) / rate) : 0;
            std::snprintf(line, sizeof line, "\rcapture: frame %llu/%llu  %.1f fps  %d:%02d left ",
                          static_cast<unsigned long long>(frames), static_cast<unsigned long long>(expected_), rate,
                          eta / 60, eta % 60);
        } else {
            std::snprintf(line, sizeof line, "\rcapture: frame %llu  %.1f fps ", static_cast<unsigned long long>(frames),
                          rate);
        }
        std::fputs(line, stderr);
        if (last) std::fputc('\n', stderr);
    }

    bool running_ = false;
    bool skipped_ = false;
    VirtualClock clock_;
    bool soundOpen_ = false;
    MusicModule* playing_ = nullptr;
    CapturePicture last_;
    std::vector<int16_t> sound_;
    bool showProgress_ = false;
    uint64_t startMicros_ = 0;
    uint64_t lastProgressMicros_ = 0;
    uint64_t expected_ = 0;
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

void abandonOfflinePlatform() { offlinePlatform().abandon(); }
