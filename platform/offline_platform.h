// The offline backend: the show rendered frame by frame, deterministically,
// with no display needed. A window on SDL's offscreen driver (unless
// SDL_VIDEODRIVER names another), a virtual clock that moves one frame per
// buffer swap, the music rendered in lockstep (each frame's share of the
// sound is decoded at its swap), and each finished frame with its sound
// handed to the capture writers. With nothing to write it is the benchmark
// and the tests' headless platform.
#pragma once

#include <cstdint>
#include <string>

#include "platform/capture_output.h"

struct OfflineSettings {
    int fps = 60;              // 1 to 1000
    CaptureSettings capture;   // what is written; all empty: nothing
    bool progress = false;     // a progress line on stderr, only when it is a terminal
};

// Checks the settings and, only when all are usable, makes the output files
// and from now on runs platform.h's functions offline, the clock at frame
// 0. Call it before createAppWindow and soundInit. False with a message,
// and nothing written or changed, for a frame rate out of range, an
// unusable output (see captureBegin), or an offline run not yet ended.
bool useOfflinePlatform(const OfflineSettings& settings, std::string& error);

// Ends the run: finishes the writers (see captureEnd). The platform stays
// offline, writing nothing, until it is chosen again. False with the first
// error of the run.
bool endOfflinePlatform(std::string& error);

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
