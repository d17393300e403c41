// The web backend over SDL2 under emscripten: the shared window as the
// page's canvas, the real-time backend's device music, clock and viewer,
// and at each swap a wait for the browser's next frame, through Asyncify,
// so that the driver's loop runs unchanged. The page reads the song
// position from a global this sets at each frame (web_page.js).
#include "platform/web/web_platform.h"

#include <SDL.h>
#include <link.h>

#include <cstdio>
#include <optional>

#include "platform/app_window.h"
#include "platform/gl_window.h"
#include "platform/platform.h"
#include "platform/platform_backend.h"
#include "platform/realtime/device_music.h"
#include "platform/realtime/viewer.h"
#include "platform/realtime/viewer_keys.h"
#include "platform/realtime/viewer_playback.h"
#include "platform/wall_clock.h"

namespace {

uint32_t wallMillis() { return SDL_GetTicks(); }

}  // namespace

// In web_page.js.
extern "C" {
void webWaitForFrame();
void webPublishPosition(int order, int row, double seconds, unsigned frames, int paused);
void webToggleFullScreen();
int webPauseAsked(int order, int row);
}

namespace {

class WebPlatform final : public PlatformBackend {
public:
    WebPlatform()
    {
        music_.emplace(appWallMicros, BufferFrames, nullptr);
        playback_.useDevice(&*music_);
    }

    // The page scales the canvas; the picture is drawn at its own size.
    bool createAppWindow(const char* name, int width, int height, int bits, unsigned flags) override
    {
        return openGLWindow(name, width, height, bits, flags & ~static_cast<unsigned>(AppFlagFullScreen));
    }
    void destroyAppWindow() override { closeGLWindow(); }
    void pumpAppMessages() override
    {
        bool alt = false;
        const int key = pumpWindowEvent(&alt);
        act(viewer_.keys.press(key, alt));
        // A pause the page asked for lands on the first frame that reaches
        // its position, however slowly the frames come.
        if (!playback_.paused() && webPauseAsked(drawnWith_.order, drawnWith_.row)) viewer_.keys.press(SDLK_SPACE);
    }
    void swapAppBuffers() override
    {
        if (playback_.skipping()) {
            playback_.frameDone();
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
    // The last position read is the one the frame was drawn with, which is
    // what the page is told when the frame is shown.
    MusicPosition musicPosition(MusicModule& module) override
    {
        drawnWith_ = playback_.position(module, appWallMicros(), FrameLeadMicros);
        return drawnWith_;
    }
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

private:
    // A frame drawn now is on screen at the browser's next frame.
    static constexpr uint64_t FrameLeadMicros = 16667;
    // The audio worklet's buffers; larger ones only delay the sound.
    static constexpr int BufferFrames = 2048;
    static constexpr int VolumeStep = 10;

    void act(ViewerAction action)
    {
        switch (action) {
        case ViewerAction::FullScreen: webToggleFullScreen(); break;
        case ViewerAction::Quit: appRunning = false; break;
        case ViewerAction::Mute:
            music_->setMuted(!music_->muted());
            sayVolume();
            break;
        case ViewerAction::VolumeUp:
        case ViewerAction::VolumeDown:
            music_->setVolume(music_->volume() + (action == ViewerAction::VolumeUp ? VolumeStep : -VolumeStep));
            sayVolume();
            break;
        case ViewerAction::Screenshot: viewer_.askScreenshot(); break;
        case ViewerAction::None: break;
        }
    }
    void sayVolume() const
    {
        std::printf("sound: volume %d%s\n", music_->volume(), music_->muted() ? ", muted" : "");
    }

    void present()
    {
        presentWindow();
        ++frames_;
        if (MusicModule* playing = playback_.playing(); playing && drawnWith_.order >= 0) {
            const MusicPosition at = drawnWith_;
            webPublishPosition(at.order, at.row, musicSecondsAt(playing, at.order, at.row), frames_, playback_.paused());
        }
        webWaitForFrame();
    }

    std::optional<DeviceMusic> music_;
    ViewerPlayback playback_{wallMillis};
    Viewer viewer_;
    MusicPosition drawnWith_;
    unsigned frames_ = 0;
};

}  // namespace

// A page loads no shared libraries for the window to keep pinned.
extern "C" int dl_iterate_phdr(int (*)(struct dl_phdr_info*, size_t, void*), void*) { return 0; }

void useWebPlatform()
{
    // Lives to the end of the page, as the canvas and the sound do.
    static WebPlatform* web = new WebPlatform;
    usePlatformBackend(web);
}
