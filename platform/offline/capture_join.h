// Captures of adjacent stretches, each made into a folder of its own, joined
// into the capture of the whole: checked against one another first, then
// the video made from their frames by the same writers as one process's,
// the frames (already numbered as one run) moved into one folder and the
// sounds into one audio.wav.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/offline/capture_output.h"

// A stretch's capture in a folder of its own, and the frames it showed:
// `frames` of them from `firstFrame` on, numbered as in the whole run.
struct CapturePart {
    std::string folder;
    uint64_t firstFrame = 0;
    uint64_t frames = 0;
};

// What a stretch writes into `folder` for a run that asks for `whole`: its
// frames as PNG files (all of them when a video is asked for, the join's
// lossless source, else those the filter keeps) and its audio.wav, never a
// video.
CaptureSettings capturePartSettings(const CaptureSettings& whole, const std::string& folder);

// Joins `parts` (captured with capturePartSettings at `fps`), in order, into
// what `settings` asks for. Every part is checked first, and nothing is
// written unless all pass: each begins with the frame after the last one
// before it, holds the file of every frame it keeps and no other, and the
// sound of exactly its frames (the last part's may end with the song within
// its last frame). Then settings' video, encoded as one process encodes it,
// its frames fed in order; then its directory: the kept frames and
// audio.wav. A stop signal during the encoding ends it with no video. The
// part folders are left to the caller. False with a message.
bool joinCaptures(const std::vector<CapturePart>& parts, const CaptureSettings& settings, int fps, std::string& error);
