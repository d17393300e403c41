// The platform layer as the demo sees it: every function the demo, its tools
// and its tests call, in the order a run meets them. Nothing outside
// platform/ sees SDL or libopenmpt.
//
// Two backends implement these functions, and main chooses one, once,
// before it calls any of them (a program that only loads or inspects a
// module, which needs neither, may choose none):
// - real time (platform/realtime/realtime_platform.h): a window on the screen, the
//   picture drawn offscreen at its own size and scaled into it, the wall
//   clock, the music played to the sound device;
// - offline (platform/offline/offline_platform.h): a window on SDL's offscreen
//   driver, a virtual clock at a fixed frame rate, the music rendered in
//   lockstep with the frames, and each frame with its share of the sound
//   handed to the capture writers (PNG files, a WAV file, ffmpeg). Without
//   writers it is the benchmark, and the tests' headless platform.
// platform.cpp forwards each call to the backend chosen or to the parts
// both share (the window, the module decoder). The types and the clocks it
// lends are in headers of their own, for the parts that need only those.
#pragma once

#include <cstdint>

#include "platform/app_window.h"
#include "platform/platform_types.h"
#include "platform/wall_clock.h"

// --- Window and GL context ----------------------------------------------------

// Opens the one window; with AppFlagOpenGL a legacy, double-buffered GL
// context with a depth buffer of `bits` or the nearest the driver offers,
// and the default view of resizeGLView. In real time the frames then keep
// to the display's refresh unless the settings say otherwise
// (realtime/realtime_platform.h); offline there is no vertical sync. A name longer
// than 511 characters is cut. Sets appRunning on success; false (with a
// line on stderr, or the error box for a null name) when no window opens.
// In real time with a GL context the picture is width x height whatever
// the window: drawn into a surface of that size and, at each swap, scaled
// into the window with its aspect kept and black bars. Full screen then
// covers the desktop at its own resolution, and without AppFlagFullScreen
// the window (width x height to start with) can be resized. Only a driver
// without framebuffer objects gets the picture straight in the window,
// full screen by a display mode change; false, after the error box, where
// the display refuses that mode.
bool createAppWindow(const char* name, int width, int height, int bits, unsigned flags);

// The window title (the driver's frame-rate text).
void setAppTitle(const char* text);

// Releases the context and the window and restores the display mode. The
// demo leaves this to the end of the process; tools and tests that open
// windows one after another call it.
void destroyAppWindow();

// --- Events and the run flag --------------------------------------------------

// Handles at most one queued event and never waits.
void pumpAppMessages();

// --- Swap ---------------------------------------------------------------------

// Ends the frame: presents the back buffer and keeps the cursor hidden.
// Offline, the finished picture (read before it is presented) and its share
// of the sound go to the writers first, and the clock moves on one frame.
void swapAppBuffers();

// --- Skipped frames -----------------------------------------------------------
// A run that starts at a later moment of the show plays everything before
// that moment skipped: drawn and timed as in the whole show, so that what
// the first frame shown inherits (the GL state, the scenes' own state, the
// random generator, the music's mixer) is exactly what the whole show has
// there, but neither presented nor written, and rasterised only inside a
// box the driver chooses. No scene uses the scissor test, which makes the
// box; a pixel drawn outside it in a skipped frame is lost at the next clear
// anyway, unless something copies it into a texture.

// Skips the frames from the one being drawn on (the next swap), rasterising
// only inside `keep` (an empty box: nowhere), until appShowFrames. Offline
// the clock and the music go on as in any frame, only nothing is read back
// or written. In real time nothing is presented but a short status line,
// and the clock runs on 10 virtual frames a second (one per swap, a sleep
// takes no time) with the music decoded in lockstep, unheard: the state
// shown from there on is that of a 10 frames a second capture.
void appSkipFrames(PixelBox keep);
// The frame being drawn and those after it are presented or written again;
// in real time the wall clock and the sound device carry on from where the
// skipped frames left the clock and the music.
void appShowFrames();
bool appSkippingFrames();

// --- The viewer ---------------------------------------------------------------
// In real time the viewer's keys ask the driver for these; offline none come.

// The oldest command not yet taken; None when none waits.
ViewerCommand appTakeViewerCommand();

// Real time, paused: the clock holds still and the music stops where it is
// heard. The frames swapped while paused are kept, and appShowHeldFrame
// presents the last one again (with the overlay). Offline nothing changes.
void appSetPaused(bool paused);
void appShowHeldFrame();

void appSetViewerStatus(const ViewerStatus& status);

// --- Clock and sleep ----------------------------------------------------------

// The demo's clock, in milliseconds since an arbitrary origin, wrapping at
// 2^32: the wall clock in real time, frame * 1000 / fps offline.
uint32_t appTime();

// Waits ms milliseconds. Offline no time passes: the last picture is
// repeated for round(ms * fps / 1000) frames, each with its share of sound.
void appSleep(uint32_t ms);

// --- Music --------------------------------------------------------------------
// One module plays at a time and repeats forever. Its position is that of
// the sound being heard (real time: when the frame being drawn reaches the
// screen) or rendered so far (offline).
// Offline the recorded sound stops where the song first ends.

struct MusicModule;

void soundSetFileCallbacks(MusicOpenCallback open, MusicCloseCallback close, MusicReadCallback read,
                           MusicSeekCallback seek, MusicTellCallback tell);
// For callbacks that read from a pack: origin(handle) names where a handle
// reads from ("data.pak.gz"), null for the plain file, and openPlain(name)
// opens the plain file even where the pack holds the name. A module the
// pack holds damaged is then read from the plain file when that plays.
// refused(name) tells that open refused the name and has said why on
// stderr (no regular file there, or a packed entry past what a pack may
// hold), so that no second line follows. Nulls: no such second source; soundSetFileCallbacks clears all.
void soundSetFileOrigin(MusicOriginCallback origin, MusicOpenCallback openPlain, MusicRefusedCallback refused);

// Opens the sound output at mixRate, stereo (channels and flags are the
// original library's and unused). Real time, where no device opens, the
// music still advances with the clock, silently, with one line on stderr
// and a false result.
bool soundInit(int mixRate, int channels, unsigned flags);
void soundClose();

// Reads the whole module through the callbacks; null, with one line on
// stderr naming the file, for a missing, empty, truncated or unplayable one.
MusicModule* musicLoadSong(const char* name);
// Starts the module from where it stands (the start, or a musicSetPosition);
// false without a module or an open sound output.
bool musicPlaySong(MusicModule* module);
// Where the music is, all of it from one moment: read apart, a row passing
// between the readings would pair one row's order with the next's row.
struct MusicReading {
    int order = -1, row = -1;
    // Whether the song has played through once: heard (real time) or
    // rendered (offline) up to its end since it started from the beginning
    // or a musicSetPosition. Its end is libopenmpt's, where its duration
    // ends: after the last order, or at a jump back to a row already
    // played, wherever the song then repeats from.
    bool playedThrough = false;
    bool operator==(const MusicReading&) const = default;
};
// For a null module {-1, -1, false}.
MusicReading musicRead(MusicModule* module);
// Stops it and puts it back to the start; false when it was not playing.
bool musicStopSong(MusicModule* module);
bool musicFreeSong(MusicModule* module);

// Moves the module to (order, row); false, leaving it where it was, for a
// position the song does not have.
bool musicSetPosition(MusicModule* module, int order, int row);
int musicOrderCount(MusicModule* module);
// Whether the song has that position (what musicSetPosition accepts).
bool musicHasPosition(MusicModule* module, int order, int row);
// Song time of a position in seconds from the start (the duration for an
// order past the end; -1 without a module). Asking never moves the module
// or disturbs what it plays.
double musicSecondsAt(MusicModule* module, int order, int row);
double musicDurationSeconds(MusicModule* module);

// Plays only orders firstOrder to endOrder - 1: when the music would leave
// them it goes on from firstOrder's row 0, seamlessly. (-1, -1): the whole
// song again. False, changing nothing, for orders the song does not have.
bool musicSetLoop(MusicModule* module, int firstOrder, int endOrder);

// How many seconds of show are still to come, when the driver knows: the
// offline backend's progress line counts down with it.
void appExpectSecondsLeft(double seconds);

// --- Error box ----------------------------------------------------------------

// printf-style error box titled "Tolvaric Error Message"; one line on stderr
// where no box can be shown (always offline). 1 when the box was shown.
int showErrorBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
