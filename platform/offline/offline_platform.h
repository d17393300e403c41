// The offline backend: the show rendered frame by frame, deterministically,
// with no display needed. A window on SDL's offscreen driver (unless
// SDL_VIDEODRIVER names another), a virtual clock that moves one frame per
// buffer swap, the music rendered in lockstep (each frame's share of the
// sound is decoded at its swap), and each finished frame with its sound
// handed to the capture writers. With nothing to write it is the benchmark
// and the tests' headless platform.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/offline/capture_output.h"

struct OfflineSettings {
    int fps = 60;              // 1 to 1000
    CaptureSettings capture;   // what is written; all empty: nothing
    // The picture's size in pixels, the layers scaled to it; 0 by 0: the
    // window's own (the demo's 800 by 600). Drawn at `supersample` times
    // that each way and filtered down (a box of that many pixels a side)
    // before it is written.
    int pictureWidth = 0, pictureHeight = 0;
    int supersample = 1;
    // Progress on stderr: on a terminal one line kept up to date, otherwise
    // a plain line every ProgressLineSeconds (none for a shorter run).
    bool progress = false;
    // The wall clock of the progress lines, in microseconds; empty: the
    // platform's (a test's own clock saves it the waiting).
    std::function<uint64_t()> progressClock;
};

constexpr int ProgressLineSeconds = 10;

// Checks the settings and, only when all are usable, makes the output files
// and from now on runs platform.h's functions offline, the clock at frame
// 0. Call it before createAppWindow and soundInit. False with a message,
// and nothing written or changed, for a frame rate out of range, an
// unusable output (see captureBegin), or an offline run not yet ended.
// The stop signals are caught from here on (stop_signals.h).
//
// A run stops early, within a frame, at a stop signal or at the first
// write that fails: no frame is drawn or written after it (appRunning goes
// false), and what was written up to it ends as a whole run's would.
bool useOfflinePlatform(const OfflineSettings& settings, std::string& error);

// Ends the run: finishes the writers (see captureEnd). The platform stays
// offline, writing nothing, until it is chosen again. False with the first
// error of the run.
bool endOfflinePlatform(std::string& error);

// For the run last ended while a stop signal was pending, one line: the
// signal, the frame and the total, and what the outputs hold ("interrupted
// by SIGTERM at frame 748 of 2118: /tmp/shots/ holds frames 0-747");
// empty for a run no signal stopped.
std::string offlineStopReport();

// Where the time of the run last ended went, in microseconds summed over it.
struct OfflineTimes {
    uint64_t wallMicros = 0;  // from useOfflinePlatform to the end
    uint64_t frames = 0;
    int fps = 0;
    // In swapAppBuffers and appSleep, the rest being the demo's: all of it,
    // and its parts: waiting for the GL to finish the frame, reading it
    // back, decoding the music, presenting the window.
    uint64_t swapMicros = 0, finishMicros = 0, readMicros = 0, musicMicros = 0, presentMicros = 0;
    CaptureTimes capture;  // and the writers' share
};
OfflineTimes offlineTimes();

// Ends a run that was refused before its first frame, removing what
// useOfflinePlatform made.
void abandonOfflinePlatform();
