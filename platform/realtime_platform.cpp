// The real-time backend over SDL2: the shared window on the display SDL
// finds, the demo's picture drawn offscreen and scaled into it, SDL's
// millisecond ticks and delay, the frame pace, and the device music.
#include "platform/realtime_platform.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "platform/device_music.h"
#include "platform/frame_pacer.h"
#include "platform/gl_window.h"
#include "platform/platform_backend.h"
#include "platform/screen_surface.h"

namespace {

uint32_t wallMillis() { return SDL_GetTicks(); }

class RealtimePlatform final : public PlatformBackend {
public:
    void configure(const RealtimeSettings& settings)
    {
        if (music_) music_->close();
        music_.emplace(appWallMicros, settings.deviceBufferFrames);
        display_ = settings.display;
        vsync_ = settings.vsync;
    }

    // Full screen covers the desktop as it is and the window can be resized:
    // the picture keeps its own size offscreen and is scaled to fit. Only a
    // driver without framebuffer objects falls back to drawing straight
    // into a window of the picture's size, full screen by a display mode
    // change.
    bool createAppWindow(const char* name, int width, int height, int bits, unsigned flags) override
    {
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
    void pumpAppMessages() override { pumpWindowEvent(); }
    void swapAppBuffers() override
    {
        if (screenSurfaceActive()) {
            int width = 0, height = 0;
            windowDrawableSize(width, height);
            presentScreenSurface(width, height);
        }
        presentWindow();
        if (const uint64_t rest = pacer_.swapped(appWallMicros()))
            std::this_thread::sleep_for(std::chrono::microseconds(rest));
        pacer_.frameStarts(appWallMicros());
    }

    uint32_t appTime() override { return wallMillis(); }
    void appSleep(uint32_t ms) override { SDL_Delay(ms); }

    bool soundInit(int mixRate) override { return music_->open(mixRate); }
    void soundClose() override { music_->close(); }
    bool musicPlaySong(MusicModule& module) override { return music_->play(module); }
    bool musicStopSong(MusicModule& module) override { return music_->stop(module); }
    MusicPosition musicPosition(MusicModule& module) override
    {
        return music_->position(module, appWallMicros(), pacer_.leadMicros());
    }
    bool musicSetPosition(MusicModule& module, int order, int row) override
    {
        return music_->setPosition(module, order, row);
    }
    void appExpectSecondsLeft(double) override {}

    int showErrorBox(const char* title, const char* text) override { return showWindowBox(title, text); }

private:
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
            if (!windowHasGLContext() || createScreenSurface(width, height, error)) return true;
            std::fprintf(stderr, "window: %s; the picture goes straight to the window\n", error.c_str());
        }
        return openGLWindow(name, width, height, bits, flags, layout);
    }

    std::optional<DeviceMusic> music_;
    int display_ = 0;
    bool vsync_ = true;
    FramePacer pacer_;
};

}  // namespace

void useRealtimePlatform(const RealtimeSettings& settings)
{
    // Lives to the end of the process, as the window and the device do.
    static RealtimePlatform* backend = new RealtimePlatform;
    backend->configure(settings);
    usePlatformBackend(backend);
}
