// Captures of adjacent stretches, each made into a folder of its own, joined
// into the capture of the whole: the frames (already numbered as one run)
// moved into one folder, the sounds into one audio.wav, the videos into one
// with ffmpeg's concat and that sound.
#pragma once

#include <string>
#include <vector>

#include "platform/capture_output.h"

// The video each part folder holds when a video was asked for.
constexpr const char* CapturePartVideo = "video.mp4";

// Joins `parts` (folders made by captures with directory = the part and, for
// a video, videoFile = part/CapturePartVideo), in order, into what
// `settings` asks for: its directory gets every frame and audio.wav, its
// videoFile the joined video with the joined sound. The part folders are
// removed. False with a message when a part is missing or unreadable, or a
// file cannot be written.
bool joinCaptures(const std::vector<std::string>& parts, const CaptureSettings& settings, std::string& error);
