// Capture mode: the demo renders itself offline, frame by frame, on the
// virtual clock, with the music rendered in lockstep, deterministically.
// Every frame is read back before the buffer swap and written as a numbered
// PNG and/or piped to ffmpeg for a video; the sound goes to "audio.wav".
// The same machinery without outputs is the benchmark mode.
//
// Use (the driver):
//     CaptureSettings settings;            // from --capture, --video, --fps, --frames
//     settings.directory = "shots";
//     std::string error;
//     if (!parseFrameList("0,10,100-120", settings.frameFilter, error) ||
//         !captureBegin(settings, error)) { print error; exit status 2; }
//     createAppWindow(...); soundInit(...); ...   // after captureBegin
//     captureSetExpectedFrames(total);    // for the progress line, when known
//     ... frame loop: swapAppBuffers() captures, appSleep() repeats frames ...
//     if (!captureEnd(error)) { print error; }
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Which frames (by index from the start of the capture) become PNG files.
using CaptureFrameFilter = std::function<bool(uint64_t frame)>;

struct CaptureSettings {
    std::string directory;  // frame_000000.png ... and audio.wav; empty: none written
    std::string videoFile;  // a video made by ffmpeg (e.g. "demo.mp4"); empty: none
    int fps = 60;           // 1 to 1000
    CaptureFrameFilter frameFilter;  // empty: every frame; the video and the sound are always whole
    bool progress = true;   // progress line on stderr, only when stderr is a terminal
};

// "0,10,100-120": single frames and inclusive ranges. False, with a
// message naming the bad item, on anything else.
bool parseFrameList(const std::string& text, CaptureFrameFilter& filter, std::string& error);

// Checks the settings and, only when all are usable, starts: the virtual
// clock at settings.fps, offline sound output, SDL's offscreen video driver
// (unless SDL_VIDEODRIVER is set), the output files. Call it before
// createAppWindow and soundInit. False with a message, and nothing written
// or changed, for an unwritable directory, a bad fps, a video without ffmpeg.
bool captureBegin(const CaptureSettings& settings, std::string& error);

// Finishes the outputs (WAV header, video with the sound muxed in) and
// leaves capture mode. False with a message when an output failed.
bool captureEnd(std::string& error);

// Leaves capture mode and removes what captureBegin made, for a run that
// was refused before its first frame.
void captureAbort();

bool captureActive();

// Total frames the run is expected to have, for the progress line.
void captureSetExpectedFrames(uint64_t frames);
// The same from the seconds still to come after the frames captured so far.
void captureExpectSecondsMore(double seconds);

struct CaptureStats {
    uint64_t frames = 0;         // frames captured (swaps plus sleep repeats)
    uint64_t framesWritten = 0;  // PNG files written
    uint64_t audioFrames = 0;    // stereo sample frames rendered
};
CaptureStats captureStats();

// Stereo sample frames that belong to frame `frame` at `fps`:
// floor((frame + 1) * 44100 / fps) - floor(frame * 44100 / fps).
int captureAudioFramesOf(uint64_t frame, int fps);

// --- Called by the platform layer itself ------------------------------------
// swapAppBuffers, before the swap: read back, write, render the frame's sound,
// advance the clock one frame.
void captureFrame();
// appSleep on the capture clock: round(ms * fps / 1000) repeats of the last
// picture, each with its share of sound.
void captureSleep(uint32_t ms);
