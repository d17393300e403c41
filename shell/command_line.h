// The command line. Without arguments the demo runs exactly as designed:
// full screen, real time. The options add a window mode, offline capture,
// a benchmark and a way to look at one moment of one scene.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/demo_driver.h"

struct FrameRange {
    uint64_t first = 0, last = 0;  // inclusive
};

struct CommandLine {
    bool help = false;
    bool window = false;
    std::string captureDir;  // --capture DIR
    std::string videoPath;   // --video FILE.mp4
    int fps = 60;
    bool hasFrom = false, hasUntil = false;
    SongPosition from, until;
    std::vector<FrameRange> frames;  // --frames LIST; empty: every frame
    bool bench = false;
};

// Fills `out`; on a bad command line returns false with a one-line reason.
bool parseCommandLine(int argc, const char* const* argv, CommandLine& out, std::string& error);

// "ORDER[:ROW]"
bool parseSongPosition(const std::string& text, SongPosition& out);
// "0,10,100-120"
bool parseFrameList(const std::string& text, std::vector<FrameRange>& out);

extern const char* const usageText;
