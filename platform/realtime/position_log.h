// A debug record of what the real-time backend tells the demo about the
// music: one line per position reading, so that a harness can compare it
// with what was really heard. Off unless the real-time settings name a
// file. Times are appWallMicros; song seconds count the music played since
// the start of the module (a song that repeats keeps counting).
//
//   play WALL_US SONG_S           the music starts, at song time SONG_S
//   pos WALL_US LEAD_US SONG_S ORDER ROW
//                                 a reading at WALL_US for the moment
//                                 WALL_US + LEAD_US, when the frame drawn
//                                 with it is expected on screen
//   shown WALL_US                 a frame was swapped to the screen,
//                                 drawn with the readings before it
//   stop WALL_US
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/music_module.h"

class PositionLog {
public:
    // Opens the file at `path`, once: a later call with the same path
    // returns the same log, open to the end of the process. Null for an
    // empty path or a file that cannot be written (one line on stderr).
    static PositionLog* open(const std::string& path);

    void play(uint64_t wallMicros, double songSeconds);
    void read(uint64_t wallMicros, uint64_t leadMicros, double songSeconds, MusicPosition position);
    void shown(uint64_t wallMicros);
    void stop(uint64_t wallMicros);

private:
    explicit PositionLog(std::FILE* file) : file_(file) {}
    std::FILE* file_;
};
