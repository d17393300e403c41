// The capture writers behind the offline backend: frames as numbered PNG
// files (encoded on a writer thread) and/or piped to ffmpeg for a video,
// the sound as "audio.wav" (for a video alone, a temporary WAV that is
// muxed in at the end). One capture at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Which frames (by index from the start of the run) become PNG files.
using CaptureFrameFilter = std::function<bool(uint64_t frame)>;

struct CaptureSettings {
    std::string directory;  // frame_000000.png ... and audio.wav; empty: none written
    std::string videoFile;  // a video made by ffmpeg (e.g. "demo.mp4"); empty: none
    int videoWidth = 0, videoHeight = 0;  // the video's frame size; 0 by 0: the frames' own
    CaptureFrameFilter frameFilter;  // empty: every frame; the video and the sound are always whole
};

// A frame as read back: 8-bit RGB rows, top row first; empty before any.
struct CapturePicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// The sample rate of the captured sound.
constexpr int CaptureAudioRate = 44100;

// Checks the settings and, only when all are usable, makes the files. False
// with a message, and nothing written, for a directory that cannot be
// written or made, or a video without ffmpeg or with an unwritable folder.
// Settings with nothing to write are always fine and write nothing.
bool captureBegin(const CaptureSettings& settings, int fps, std::string& error);

// Whether any writer takes pictures (otherwise nothing needs reading back).
bool captureWantsPictures();

// Frame `frame`'s picture: a PNG file when the filter lists it, and a frame
// of the video. An empty picture writes nothing.
void captureFrame(uint64_t frame, const CapturePicture& picture);
// The next `count` interleaved stereo frames of sound.
void captureSound(const int16_t* frames, int count);

// Finishes the writers (the WAV header, the video with the sound muxed in)
// and removes the temporary files. False with the first error of the run.
bool captureEnd(std::string& error);

// Stops the writers and removes what captureBegin made, for a run that was
// refused before its first frame.
void captureAbort();
