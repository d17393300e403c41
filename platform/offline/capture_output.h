// The capture writers behind the offline backend: frames as numbered PNG
// files (encoded on worker threads) and/or piped to ffmpeg for a video,
// the sound as "audio.wav" (for a video alone, a temporary WAV that is
// muxed in at the end). One capture at a time. The pictures live in a few
// buffers the writers own: the backend reads each frame into the next free
// one, and a buffer is reused once its files are written.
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
    std::string videoCodec = "h264";      // h264, h265, vp9 or av1 (video_pipe.h)
    int crf = -1;                         // the codec's quality; -1: its default
    int audioBitrate = 192000;            // the video's AAC sound, bits a second
    CaptureFrameFilter frameFilter;  // empty: every frame; the video and the sound are always whole
    int pngThreads = 0;  // PNG encoders; 0: one per processor the process may run on, 1 to 8
    // An earlier capture in the directory (frame files, audio.wav) or an
    // existing video is removed first; otherwise either refuses the capture.
    bool overwrite = false;
};

// A frame's picture, 8 bits a channel, as the GL reads its buffers back
// fastest: 4 bytes a pixel, blue, green, red and a fourth the files leave
// out, bottom row first.
struct CapturePicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;
};

// Where a capture's time went, in microseconds summed over the run.
struct CaptureTimes {
    uint64_t pngFiles = 0, pngBytes = 0;
    int pngThreads = 0;
    // The renderer's thread: waiting for a free picture buffer (the encoders
    // behind), piping frames to ffmpeg, writing the sound.
    uint64_t waitMicros = 0, videoMicros = 0, soundMicros = 0;
    // The encoders' CPU time, summed over their threads: on a busy machine
    // their wall time says more about the others than about them.
    uint64_t filterMicros = 0, deflateMicros = 0, writeMicros = 0;
};

// Picture buffers beyond one per encoder: the encoders, which yield to the
// renderer, catch up over light frames with the files of heavy ones.
constexpr int CaptureSpareBuffers = 12;

// The sample rate of the captured sound.
constexpr int CaptureAudioRate = 44100;

// Checks the settings and, only when all are usable, makes the files. False
// with a message, and nothing written, for a directory that cannot be
// written or made or that holds an earlier capture, and for a video that
// names a folder, exists, has no extension, or that ffmpeg (missing, or
// its folder unwritable) cannot make as H.264 and AAC in the container its
// extension names. With overwrite an earlier capture is no obstacle: its
// files are removed once all is checked. Settings with nothing to write
// are always fine and write nothing.
bool captureBegin(const CaptureSettings& settings, int fps, std::string& error);

// Whether any writer takes pictures (otherwise nothing needs reading back).
bool captureWantsPictures();

// The buffer for the next picture, width by height, sized, its pixels left
// from an earlier frame; it becomes the picture of the frames that follow,
// and is the caller's to fill until the next captureFrame. Waits while
// every other buffer still has files to be written. Null when no writer
// takes pictures.
CapturePicture* captureNextPicture(int width, int height);

// Whether a write has failed (a full disk, a file-size limit, ffmpeg gone):
// the run is to stop, and captureEnd says which file and why.
bool captureFailed();

// Frame `frame` shows the current picture: a PNG file when the filter
// lists it, and a frame of the video. Before any picture, nothing.
void captureFrame(uint64_t frame);
// The next `count` interleaved stereo frames of sound.
void captureSound(const int16_t* frames, int count);

// Finishes the writers (the WAV header, the video with the sound muxed in)
// and removes the temporary files. False with the first error of the run,
// naming the file and the error. Every file left is whole: frames appear
// under their names only once written, and the WAV header counts the
// sound the file holds.
bool captureEnd(std::string& error);

// The times of the capture running or last ended.
CaptureTimes captureTimes();

// Stops the writers and removes what captureBegin made, for a run that was
// refused before its first frame.
void captureAbort();
