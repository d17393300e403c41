// ViewerBackend: the watched show's frames, music and keys, shared by the
// real-time and web backends.
#include "platform/realtime/viewer_backend.h"

#include <SDL.h>

#include "platform/app_window.h"
#include "platform/gl_window.h"
#include "platform/music_module.h"

namespace {

// Decides at each swap what reaches the window, and carries out the viewer's key actions. Ordinary
// frames pass through the viewer and then present(), which the derived backend supplies along with
// toggleFullScreen. This wall clock is handed to the playback, whose skipping and paused states
// choose the path.
uint32_t wallMillis() { return SDL_GetTicks(); }

}  // namespace

ViewerBackend::ViewerBackend(std::FILE* say) : playback_(wallMillis), say_(say) {}

void ViewerBackend::swapAppBuffers()
{
    if (playback_.skipping()) {
        playback_.frameDone();
        MusicModule* playing = playback_.playing();
        if (windowHasGLContext() && viewer_.showSkipping(playing ? musicModulePosition(*playing) : MusicPosition{}))
            present();
        // Most skipped frames end without present(), where the real-time backend sleeps to keep
        // the display's pace, so skipping is not held to it.
        return;
    }
    if (windowHasGLContext()) viewer_.finishFrame(playback_.paused());
    present();
}

void ViewerBackend::setPaused(bool paused)
{
    playback_.setPaused(paused);
    // Dropped on resuming, so a later pause cannot bring back an old picture.
    if (!paused) viewer_.forgetHeldFrame();
}

void ViewerBackend::showHeldFrame()
{
    if (!windowHasGLContext()) return;
    viewer_.showHeldFrame();
    present();
}

int ViewerBackend::showErrorBox(const char* title, const char* text) { return showWindowBox(title, text); }

void ViewerBackend::act(ViewerAction action)
{
    switch (action) {
    case ViewerAction::FullScreen: toggleFullScreen(); break;
    case ViewerAction::Quit: appRunning = false; break;
    case ViewerAction::Mute:
        music_->setMuted(!music_->muted());
        sayVolume();
        break;
    case ViewerAction::VolumeUp:
    case ViewerAction::VolumeDown:
        music_->setVolume(music_->volume() + (action == ViewerAction::VolumeUp ? VolumeStep : -VolumeStep));
        // Reads the volume back from music_, so the line tells what was kept, not what was asked.
        sayVolume();
        break;
    case ViewerAction::Screenshot: viewer_.askScreenshot(); break;
    case ViewerAction::None: break;
    }
}

void ViewerBackend::sayVolume() const
{
    std::fprintf(say_, "sound: volume %d%s\n", music_->volume(), music_->muted() ? ", muted" : "");
}
