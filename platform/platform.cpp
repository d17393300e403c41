// The switchboard of platform.h: each function either forwards to the
// backend chosen or runs the part both backends share. Depends on the
// backend interface, the window, the module decoder and POSIX clock_gettime.
#include "platform/platform.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "platform/gl_window.h"
#include "platform/music_module.h"
#include "platform/platform_backend.h"
#include "platform/raster_cut.h"
#include "platform/realtime_platform.h"

namespace {

PlatformBackend* chosenBackend = nullptr;
bool framesSkipped = false;

// A program that never chooses (a tool that only loads a module) gets the
// real-time backend, which opens nothing until asked.
PlatformBackend& backend()
{
    if (!chosenBackend) useRealtimePlatform();
    return *chosenBackend;
}

constexpr const char* ErrorBoxTitle = "Tolvaric Error Message";

uint64_t readClock(clockid_t id)
{
    timespec now{};
    clock_gettime(id, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

}  // namespace

void usePlatformBackend(PlatformBackend* chosen)
{
    // A new run starts with every frame shown.
    endRasterCut();
    framesSkipped = false;
    chosenBackend = chosen;
}

// --- Window and GL context ----------------------------------------------------

bool createAppWindow(const char* name, int width, int height, int bits, unsigned flags)
{
    return backend().createAppWindow(name, width, height, bits, flags);
}

void setAppTitle(const char* text) { setWindowTitle(text); }

void destroyAppWindow() { backend().destroyAppWindow(); }

// --- Events, swap -------------------------------------------------------------

void pumpAppMessages() { backend().pumpAppMessages(); }

void swapAppBuffers() { backend().swapAppBuffers(); }

// --- Skipped frames -----------------------------------------------------------

void appSkipFrames(PixelBox keep)
{
    cutRasterTo(keep);
    if (!framesSkipped) backend().setFramesSkipped(true);
    framesSkipped = true;
}

void appShowFrames()
{
    endRasterCut();
    if (framesSkipped) backend().setFramesSkipped(false);
    framesSkipped = false;
}

bool appSkippingFrames() { return framesSkipped; }

// --- Clock and sleep ----------------------------------------------------------

uint32_t appTime() { return backend().appTime(); }

void appSleep(uint32_t ms) { backend().appSleep(ms); }

uint64_t appWallMicros() { return readClock(CLOCK_MONOTONIC); }

uint64_t appThreadCpuMicros() { return readClock(CLOCK_THREAD_CPUTIME_ID); }

// --- Music --------------------------------------------------------------------

void soundSetFileCallbacks(MusicOpenCallback open, MusicCloseCallback close, MusicReadCallback read,
                           MusicSeekCallback seek, MusicTellCallback tell)
{
    setMusicFileCallbacks(open, close, read, seek, tell);
}

void soundSetFileOrigin(MusicOriginCallback origin, MusicOpenCallback openPlain, MusicRefusedCallback refused)
{
    setMusicFileOrigin(origin, openPlain, refused);
}

bool soundInit(int mixRate, int, unsigned) { return backend().soundInit(mixRate); }

void soundClose() { backend().soundClose(); }

MusicModule* musicLoadSong(const char* name) { return loadMusicModule(name); }

bool musicPlaySong(MusicModule* module)
{
    return module && backend().musicPlaySong(*module);
}

MusicReading musicRead(MusicModule* module)
{
    if (!module) return {};
    const MusicPosition at = backend().musicPosition(*module);
    return {at.order, at.row, at.laps > 0};
}

bool musicStopSong(MusicModule* module)
{
    return module && backend().musicStopSong(*module);
}

bool musicFreeSong(MusicModule* module)
{
    if (!module) return false;
    backend().musicStopSong(*module);
    destroyMusicModule(module);
    return true;
}

bool musicSetPosition(MusicModule* module, int order, int row)
{
    return module && backend().musicSetPosition(*module, order, row);
}

bool musicHasPosition(MusicModule* module, int order, int row)
{
    return module && musicModuleHasPosition(*module, order, row);
}

int musicOrderCount(MusicModule* module) { return module ? musicModuleOrderCount(*module) : 0; }

double musicSecondsAt(MusicModule* module, int order, int row)
{
    return module ? musicModuleSecondsAt(*module, order, row) : -1;
}

double musicDurationSeconds(MusicModule* module) { return module ? musicModuleDuration(*module) : 0; }

bool musicSetLoop(MusicModule* module, int firstOrder, int endOrder)
{
    return module && loopMusicModule(*module, firstOrder, endOrder);
}

void appExpectSecondsLeft(double seconds) { backend().appExpectSecondsLeft(seconds); }

// --- The viewer ---------------------------------------------------------------

ViewerCommand appTakeViewerCommand() { return backend().takeViewerCommand(); }

void appSetPaused(bool paused) { backend().setPaused(paused); }

void appShowHeldFrame() { backend().showHeldFrame(); }

void appSetViewerStatus(const ViewerStatus& status) { backend().setViewerStatus(status); }

// --- Error box ----------------------------------------------------------------

int showErrorBox(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return backend().showErrorBox(ErrorBoxTitle, text);
}
