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
#include "platform/realtime/viewer_backend.h"
#include "platform/realtime/viewer_keys.h"
#include "platform/wall_clock.h"

// In web_page.js.
extern "C" {
void webWaitForFrame();
void webPublishPosition(int order, int row, double seconds, unsigned frames, int paused);
void webToggleFullScreen();
int webPauseAsked(int order, int row);
}

namespace {

class WebPlatform final : public ViewerBackend {
public:
    // Its volume lines go to the page's console log, not its error.
    WebPlatform() : ViewerBackend(stdout)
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
    // The last position read is the one the frame was drawn with, which is
    // what the page is told when the frame is shown.
    MusicPosition musicPosition(MusicModule& module) override
    {
        drawnWith_ = playback_.position(module, appWallMicros(), FrameLeadMicros);
        return drawnWith_;
    }

private:
    // A frame drawn now is on screen at the browser's next frame.
    static constexpr uint64_t FrameLeadMicros = 16667;
    // The audio worklet's buffers; larger ones only delay the sound.
    static constexpr int BufferFrames = 2048;

    void toggleFullScreen() override { webToggleFullScreen(); }
    void present() override
    {
        presentWindow();
        ++frames_;
        if (MusicModule* playing = playback_.playing(); playing && drawnWith_.order >= 0) {
            const MusicPosition at = drawnWith_;
            webPublishPosition(at.order, at.row, musicSecondsAt(playing, at.order, at.row), frames_, playback_.paused());
        }
        webWaitForFrame();
    }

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
