// The real-time backend over SDL2: the shared window on the display SDL
// finds, the demo's picture drawn offscreen and scaled into it, the frame
// pace and the stop signals ending the show; the music, clock and viewer
// are the shared ViewerBackend's.
#include "platform/realtime/realtime_platform.h"
#include "platform/realtime/realtime_present_hook.h"

#include <GL/gl.h>
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/app_window.h"
#include "platform/display_probe.h"
#include "platform/gl_window.h"
#include "platform/platform_backend.h"
#include "platform/realtime/device_music.h"
#include "platform/realtime/frame_pacer.h"
#include "platform/realtime/position_log.h"
#include "platform/realtime/screen_surface.h"
#include "platform/realtime/viewer_backend.h"
#include "platform/realtime/viewer_keys.h"
#include "platform/stop_signals.h"
#include "platform/wall_clock.h"

namespace {

class RealtimePlatform final : public ViewerBackend {
public:
    RealtimePlatform() : ViewerBackend(stderr) {}

    void configure(const RealtimeSettings& settings)
    {
        playback_.close();
        playback_.useDevice(nullptr);
        log_ = PositionLog::open(settings.positionLog);
        music_.emplace(appWallMicros, settings.deviceBufferFrames, log_);
        music_->useDeviceName(settings.audioDevice);
        music_->setVolume(settings.volume);
        playback_.useDevice(&*music_);
        viewer_ = Viewer{};
        viewer_.setScreenshotFolder(settings.screenshotFolder);
        display_ = settings.display;
        vsync_ = settings.vsync;
        pictureWidth_ = settings.pictureWidth;
        pictureHeight_ = settings.pictureHeight;
        nativePicture_ = settings.nativePicture;
    }
    void setPresentHook(std::function<void()> hook) { beforePresent_ = std::move(hook); }

    // Full screen covers the desktop as it is and the window can be resized:
    // the picture keeps its own size offscreen and is scaled to fit. Only a
    // driver without framebuffer objects falls back to drawing straight
    // into a window of the picture's size, full screen by a display mode
    // change.
    bool createAppWindow(const char* name, int width, int height, int bits, unsigned flags) override
    {
        // Before SDL's video is up, which would take the signals for itself.
        catchStopSignals();
        const bool opened = openScaledWindow(name, width, height, bits, flags);
        if (opened && vsync_ && windowHasGLContext() && !setWindowVsync(true))
            std::fprintf(stderr, "window: no vertical sync (%s); frames keep to the display by sleeping\n",
                         SDL_GetError());
        pacer_.start(vsync_, windowRefreshRate(), appWallMicros());
        return opened;
    }
    void destroyAppWindow() override
    {
        destroyScreenSurface();
        closeGLWindow();
    }
    // A stop signal ends the show as Escape does; the driver then reports it.
    void pumpAppMessages() override
    {
        bool alt = false;
        const int key = pumpWindowEvent(&alt);
        act(viewer_.keys.press(key, alt));
        if (stopSignal() != 0) appRunning = false;
    }

    MusicPosition musicPosition(MusicModule& module) override
    {
        const uint64_t now = appWallMicros();
        return playback_.position(module, now, pacer_.untilShownMicros(now));
    }

    RealtimeSound sound() const
    {
        return music_ ? RealtimeSound{music_->volume(), music_->muted()} : RealtimeSound{};
    }

private:
    // Straight into the window, the picture cannot follow a new size.
    void toggleFullScreen() override
    {
        if (!screenSurfaceActive() || !toggleWindowFullScreen())
            std::fprintf(stderr, "window: full screen cannot be toggled here\n");
    }

    bool openScaledWindow(const char* name, int width, int height, int bits, unsigned flags)
    {
        destroyScreenSurface();
        WindowLayout layout;
        layout.display = display_;
        if (flags & AppFlagOpenGL) {
            WindowLayout scaled = layout;
            scaled.coverDesktop = flags & AppFlagFullScreen;
            scaled.resizable = !scaled.coverDesktop;
            if (!openGLWindow(name, width, height, bits, flags & ~static_cast<unsigned>(AppFlagFullScreen), scaled))
                return false;
            std::string error;
            if (!windowHasGLContext()) return true;
            int pictureWidth = width, pictureHeight = height;
            choosePictureSize(pictureWidth, pictureHeight);
            if (createScreenSurface(pictureWidth, pictureHeight, error)) {
                // The layers keep width x height; the view is the surface's.
                appPictureWidth = pictureWidth == width ? 0 : pictureWidth;
                glViewport(0, 0, pictureWidth, pictureHeight);
                return true;
            }
            std::fprintf(stderr, "window: %s; the picture goes straight to the window\n", error.c_str());
        }
        return openGLWindow(name, width, height, bits, flags, layout);
    }

    // The display's 4:3 area, or the size asked for; as it is otherwise.
    void choosePictureSize(int& width, int& height) const
    {
        int desktopWidth = 0, desktopHeight = 0;
        windowDesktopSize(desktopWidth, desktopHeight);
        if (nativePicture_ && desktopWidth > 0 && desktopHeight > 0)
            fitPictureSize(desktopWidth, desktopHeight, width, height);
        else if (pictureWidth_ > 0 && pictureHeight_ > 0)
            width = pictureWidth_, height = pictureHeight_;
    }

    // The finished frame to the window: the viewer's overlay over it, the
    // 800x600 surface scaled into the window, then the pace of the display.
    void present() override
    {
        if (beforePresent_) beforePresent_();
        if (screenSurfaceActive()) {
            int width = 0, height = 0;
            windowDrawableSize(width, height);
            presentScreenSurface(width, height);
        }
        presentWindow();
        if (log_) log_->shown(appWallMicros());
        if (const uint64_t rest = pacer_.swapped(appWallMicros()))
            std::this_thread::sleep_for(std::chrono::microseconds(rest));
        pacer_.frameStarts(appWallMicros());
    }

    std::function<void()> beforePresent_;
    int display_ = 0;
    bool vsync_ = true;
    int pictureWidth_ = 0, pictureHeight_ = 0;
    bool nativePicture_ = false;
    FramePacer pacer_;
    PositionLog* log_ = nullptr;
};

RealtimePlatform* realtimeBackend = nullptr;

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

bool realtimeDisplayFound(std::string& error)
{
    if (displayReachable()) return true;
    std::string asked;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = SDL_getenv(variable);
        if (!value || !*value) continue;
        asked += (asked.empty() ? "" : " nor at ") + std::string(variable) + "=" + value;
    }
    error = "no display to show the demo on: ";
    error += asked.empty() ? "DISPLAY and WAYLAND_DISPLAY are not set" : "none answers at " + asked;
    error += "; --capture DIR or --video FILE.mp4 render it without one";
    return false;
}

RealtimeSound realtimeSound() { return realtimePlatform().sound(); }

bool realtimeAudioDevices(std::vector<std::string>& names, std::string& error)
{
    return audioDeviceNames(names, error);
}

void setRealtimePresentHook(std::function<void()> hook) { realtimePlatform().setPresentHook(std::move(hook)); }
