// The real-time backend over SDL2: the shared window on the display SDL
// finds, SDL's millisecond ticks and delay, and the device music.
#include "platform/realtime_platform.h"

#include <SDL.h>

#include <functional>
#include <optional>
#include <utility>

#include "platform/device_music.h"
#include "platform/gl_window.h"
#include "platform/platform_backend.h"
#include "platform/viewer.h"
#include "platform/viewer_playback.h"

namespace {

// Ties the GL window, the music playback and the viewer's keys and overlay together as the
// platform backend for watching in real time. A swapped frame goes through the viewer and then
// present, while time, sleep and music calls go to the playback, which decides between wall clock
// and skipping. One backend object serves the whole process; useRealtimePlatform configures it and
// then installs it.
uint32_t wallMillis() { return SDL_GetTicks(); }

// Declared early because configure hands it to the device music, while its body needs the backend
// pointer defined after the class.
uint32_t showMillis();

class RealtimePlatform final : public PlatformBackend {
public:
    void configure(const RealtimeSettings& settings)
    {
        // The playback holds a bare pointer to the device music, and emplace destroys the old one,
        // so the playback is closed and detached first and given the new address after.
        playback_.close();
        playback_.useDevice(nullptr);
        music_.emplace(showMillis, settings.deviceBufferFrames);
        playback_.useDevice(&*music_);
        viewer_ = Viewer{};
    }
    void setPresentHook(std::function<void()> hook) { beforePresent_ = std::move(hook); }

    bool createAppWindow(const char* name, int width, int height, int bits, unsigned flags) override
    {
        return openGLWindow(name, width, height, bits, flags);
    }
    void destroyAppWindow() override { closeGLWindow(); }
    void pumpAppMessages() override { viewer_.keys.press(pumpWindowEvent()); }

    void swapAppBuffers() override
    {
        // A skipped frame still advances the virtual clock and its sound through frameDone, but
        // reaches the screen only when showSkipping returns true.
        if (playback_.skipping()) {
            playback_.frameDone();
            // Null when no song plays; the viewer then gets a default position.
            MusicModule* playing = playback_.playing();
            if (windowHasGLContext() && viewer_.showSkipping(playing ? musicModulePosition(*playing) : MusicPosition{}))
                present();
            return;
        }
        if (windowHasGLContext()) viewer_.finishFrame(playback_.paused());
        present();
    }
    void setFramesSkipped(bool skipped) override { playback_.setSkipping(skipped); }

    uint32_t appTime() override { return playback_.now(); }
    void appSleep(uint32_t ms) override { playback_.sleep(ms); }

    bool soundInit(int mixRate) override { return playback_.open(mixRate); }
    void soundClose() override { playback_.close(); }
    bool musicPlaySong(MusicModule& module) override { return playback_.play(module); }
    bool musicStopSong(MusicModule& module) override { return playback_.stop(module); }
    MusicPosition musicPosition(MusicModule& module) override { return playback_.position(module); }
    bool musicSetPosition(MusicModule& module, int order, int row) override
    {
        return playback_.setPosition(module, order, row);
    }
    void appExpectSecondsLeft(double) override {}

    ViewerCommand takeViewerCommand() override { return viewer_.keys.take(); }
    void setPaused(bool paused) override
    {
        playback_.setPaused(paused);
        if (!paused) viewer_.forgetHeldFrame();
    }
    void showHeldFrame() override
    {
        if (!windowHasGLContext()) return;
        viewer_.showHeldFrame();
        present();
    }
    void setViewerStatus(const ViewerStatus& status) override { viewer_.setStatus(status); }

    int showErrorBox(const char* title, const char* text) override { return showWindowBox(title, text); }

    uint32_t showTime() const { return playback_.now(); }

private:
    void present()
    {
        // The hook runs before the swap, while the finished frame is still in the back buffer.
        if (beforePresent_) beforePresent_();
        presentWindow();
    }

    std::optional<DeviceMusic> music_;
    ViewerPlayback playback_{wallMillis};
    Viewer viewer_;
    std::function<void()> beforePresent_;
};

// Null until realtimePlatform is first called; showMillis falls back to the wall clock until then.
RealtimePlatform* realtimeBackend = nullptr;

// The silent output follows the show's clock, which holds still in a pause.
uint32_t showMillis() { return realtimeBackend ? realtimeBackend->showTime() : wallMillis(); }

RealtimePlatform& realtimePlatform()
{
    // Lives to the end of the process, as the window and the device do.
    if (!realtimeBackend) realtimeBackend = new RealtimePlatform;
    return *realtimeBackend;
}

}  // namespace

void useRealtimePlatform(const RealtimeSettings& settings)
{
    realtimePlatform().configure(settings);
    usePlatformBackend(&realtimePlatform());
}

// May come before or after useRealtimePlatform: it creates the backend if need be, and configure
// leaves the hook alone.
void setRealtimePresentHook(std::function<void()> hook) { realtimePlatform().setPresentHook(std::move(hook)); }
