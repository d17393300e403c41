// What a backend implements: the functions of platform.h that differ between
// real time and offline, each documented there under its platform.h name.
// platform.cpp forwards to the backend in use; module arguments arrive
// checked for null.
#pragma once

#include <cstdint>

#include "platform/music_module.h"

class PlatformBackend {
public:
    virtual ~PlatformBackend() = default;

    virtual bool createAppWindow(const char* name, int width, int height, int bits, unsigned flags) = 0;
    virtual void destroyAppWindow() = 0;
    virtual void pumpAppMessages() = 0;
    virtual void swapAppBuffers() = 0;

    // Whether frames from the next swap on are skipped (appSkipFrames); the
    // switchboard cuts the rasterising.
    virtual void setFramesSkipped(bool skipped) = 0;

    virtual uint32_t appTime() = 0;
    virtual void appSleep(uint32_t ms) = 0;

    virtual bool soundInit(int mixRate) = 0;
    virtual void soundClose() = 0;
    virtual bool musicPlaySong(MusicModule& module) = 0;
    virtual bool musicStopSong(MusicModule& module) = 0;
    virtual MusicPosition musicPosition(MusicModule& module) = 0;
    virtual bool musicSetPosition(MusicModule& module, int order, int row) = 0;
    virtual void appExpectSecondsLeft(double seconds) = 0;

    virtual ViewerCommand takeViewerCommand() = 0;
    virtual void setPaused(bool paused) = 0;
    virtual void showHeldFrame() = 0;
    virtual void setViewerStatus(const ViewerStatus& status) = 0;

    // The error box, its text already formatted.
    virtual int showErrorBox(const char* title, const char* text) = 0;
};

// From now on platform.h's functions reach `backend` (not owned; it lives
// to the end of the process). useRealtimePlatform and useOfflinePlatform
// call it.
void usePlatformBackend(PlatformBackend* backend);
