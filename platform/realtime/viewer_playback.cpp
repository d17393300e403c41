// Depends on SDL2 (the delay), the device music and the module decoder.
#include "platform/realtime/viewer_playback.h"

#include <SDL.h>

#include "platform/platform_types.h"

void ViewerPlayback::sleep(uint32_t ms)
{
    if (!skipping()) {
        SDL_Delay(ms);
        return;
    }
    clock_.advanceSleep(ms);
    decodeUpToClock();
}

void ViewerPlayback::frameDone()
{
    if (!skipping()) return;
    clock_.advanceFrame();
    decodeUpToClock();
}

void ViewerPlayback::decodeUpToClock()
{
    if (!playing_) return;
    const uint64_t target = static_cast<uint64_t>(appTimeBetween(skipStartMs_, clock_.now())) *
                            static_cast<uint64_t>(rate_) / 1000u;
    if (target <= skipFramesDone_) return;
    decodeMusic(*playing_, rate_, nullptr, target - skipFramesDone_, [](size_t, MusicPosition) {});
    skipFramesDone_ = target;
}

bool ViewerPlayback::open(int rate)
{
    open_ = true;
    rate_ = rate;
    playing_ = nullptr;
    return music_ && music_->open(rate);
}

void ViewerPlayback::close()
{
    open_ = false;
    playing_ = nullptr;
    if (music_) music_->close();
}

bool ViewerPlayback::play(MusicModule& module)
{
    if (!open_ || !music_) return false;
    if (skipping()) {
        // The device gets it once the skipping is over.
        if (playing_ && playing_ != &module) music_->stop(*playing_);
        playing_ = &module;
        skipStartMs_ = clock_.now();
        skipFramesDone_ = 0;
        return true;
    }
    if (!music_->play(module)) return false;
    playing_ = &module;
    return true;
}

bool ViewerPlayback::stop(MusicModule& module)
{
    if (playing_ != &module) return false;
    playing_ = nullptr;
    if (music_ && music_->stop(module)) return true;
    rewindMusicModule(module);  // it never reached the device
    return true;
}

MusicPosition ViewerPlayback::position(MusicModule& module, uint64_t nowMicros, uint64_t leadMicros)
{
    if (skipping() || !music_) return musicModulePosition(module);
    return music_->position(module, nowMicros, leadMicros);
}

bool ViewerPlayback::setPosition(MusicModule& module, int order, int row)
{
    if (skipping() || !music_) return seekMusicModule(module, order, row);
    return music_->setPosition(module, order, row);
}

void ViewerPlayback::setSkipping(bool skipping)
{
    if (skipping == this->skipping()) return;
    if (skipping) {
        clock_.beginVirtual();
        skipStartMs_ = clock_.now();
        skipFramesDone_ = 0;
        // A module already on the device is decoded here from now on.
        if (playing_ && music_) music_->pause(true);
        return;
    }
    clock_.endVirtual();
    if (playing_ && music_) {
        music_->play(*playing_);  // from where the skipped frames left it
        music_->pause(paused());
    }
}

void ViewerPlayback::setPaused(bool paused)
{
    if (paused == this->paused()) return;
    clock_.pause(paused);
    // While skipping the device is stopped anyway; the end of it looks.
    if (music_ && !skipping()) music_->pause(paused);
}
