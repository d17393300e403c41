// The real-time backend over SDL2: the shared window on the display SDL
// finds, SDL's millisecond ticks and delay, and the device music.
#include "platform/realtime_platform.h"

#include <SDL.h>

#include <optional>

#include "platform/device_music.h"
#include "platform/gl_window.h"
#include "platform/platform_backend.h"

namespace {

uint32_t wallMillis() { return SDL_GetTicks(); }

class RealtimePlatform final : public PlatformBackend {
public:
    void configure(const RealtimeSettings& settings)
    {
        if (music_) music_->close();
        music_.emplace(wallMillis, settings.deviceBufferFrames);
    }

    bool createAppWindow(const char* name, int width, int height, int bits, unsigned flags) override
    {
        return openGLWindow(name, width, height, bits, flags);
    }
    void destroyAppWindow() override { closeGLWindow(); }
    void pumpAppMessages() override { pumpWindowEvent(); }
    void swapAppBuffers() override { presentWindow(); }
    void setFramesSkipped(bool) override {}

    uint32_t appTime() override { return wallMillis(); }
    void appSleep(uint32_t ms) override { SDL_Delay(ms); }

    bool soundInit(int mixRate) override { return music_->open(mixRate); }
    void soundClose() override { music_->close(); }
    bool musicPlaySong(MusicModule& module) override { return music_->play(module); }
    bool musicStopSong(MusicModule& module) override { return music_->stop(module); }
    MusicPosition musicPosition(MusicModule& module) override { return music_->position(module); }
    bool musicSetPosition(MusicModule& module, int order, int row) override
    {
        return music_->setPosition(module, order, row);
    }
    void appExpectSecondsLeft(double) override {}

    int showErrorBox(const char* title, const char* text) override { return showWindowBox(title, text); }

private:
    std::optional<DeviceMusic> music_;
};

}  // namespace

void useRealtimePlatform(const RealtimeSettings& settings)
{
    // Lives to the end of the process, as the window and the device do.
    static RealtimePlatform* backend = new RealtimePlatform;
    backend->configure(settings);
    usePlatformBackend(backend);
}
