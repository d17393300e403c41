// The switchboard of platform.h: each function either forwards to the
// backend chosen or runs the part both backends share. Depends on the
// backend interface, the window and the module decoder, never on a backend.
#include "platform/platform.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/gl_window.h"
#include "platform/music_module.h"
#include "platform/platform_backend.h"
#include "platform/raster_cut.h"

namespace {

PlatformBackend* chosenBackend = nullptr;
bool framesSkipped = false;

// The window, the clock and the sound need a backend; a program that asks
// for them without choosing one is wrong, and is told so at once.
PlatformBackend& backend()
{
    if (!chosenBackend) {
        std::fputs("platform: no backend chosen (useRealtimePlatform or useOfflinePlatform)\n", stderr);
        std::abort();
    }
    return *chosenBackend;
}

// A module's position: as the backend plays it, or, in a program that only
// inspects modules, as far as it has been decoded.
MusicPosition positionOf(MusicModule& module)
{
    return chosenBackend ? chosenBackend->musicPosition(module) : musicModulePosition(module);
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

// Without a backend no window was ever opened.
void destroyAppWindow()
{
    if (chosenBackend) chosenBackend->destroyAppWindow();
}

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
    const MusicPosition at = positionOf(*module);
    return {at.order, at.row, at.laps > 0};
}

bool musicStopSong(MusicModule* module)
{
    return module && chosenBackend && chosenBackend->musicStopSong(*module);
}

bool musicFreeSong(MusicModule* module)
{
    if (!module) return false;
    if (chosenBackend) chosenBackend->musicStopSong(*module);
    destroyMusicModule(module);
    return true;
}

bool musicSetPosition(MusicModule* module, int order, int row)
{
    if (!module) return false;
    return chosenBackend ? chosenBackend->musicSetPosition(*module, order, row) : seekMusicModule(*module, order, row);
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
    return chosenBackend ? chosenBackend->showErrorBox(ErrorBoxTitle, text) : showWindowBox(ErrorBoxTitle, text);
}
