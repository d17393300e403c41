// The command line. Without arguments the demo runs as designed: full
// screen (over the desktop as it is, the picture scaled to fit), real time. The options add a window mode, offline capture,
// a benchmark and a way to look at one moment of one scene. Options follow
// the GNU conventions: "--fps 30" or "--fps=30", unambiguous prefixes of
// long names, short forms for the common switches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/demo_driver.h"

struct FrameRange {
    uint64_t first = 0, last = 0;  // inclusive
};

struct CommandLine {
    bool help = false;     // -h, --help
    bool version = false;  // -V, --version
    bool listAudioDevices = false;  // --list-audio-devices
    bool listScenes = false;        // --list-scenes

    // What every run reads.
    std::string dataDir;  // --data DIR; empty: looked for
    int fps = 60;         // --fps N: of the virtual clock
    bool hasFrom = false, hasUntil = false;
    SongPosition from, until;
    int jobs = 1;  // --jobs N: processes rendering stretches of a capture at once

    // The picture's size in pixels, the layers (800 by 600 units) scaled to it.
    struct Picture {
        int width = 0, height = 0;  // --size WxH, or the --video-size's 4:3 area; 0 by 0: 800 by 600
        bool native = false;        // --size native: the display's 4:3 area, watching
        int supersample = 1;        // --supersample K
    } picture;

    // Only a run on the screen looks at these.
    struct Realtime {
        bool window = false;  // -w, --window
        bool hasDisplay = false;
        int display = 0;       // --display N
        bool noVsync = false;  // --no-vsync
        bool loop = false;     // --loop
        std::string audioDevice;  // --audio-device NAME; empty: the default
        int volume = 100;         // --volume N, 0 to 100
    } realtime;

    // What an offline run writes.
    struct Output {
        std::string captureDir;  // --capture DIR
        std::string videoPath;   // --video FILE.mp4
        bool overwrite = false;  // -y, --overwrite: an earlier capture or video is replaced
        int videoWidth = 800, videoHeight = 600;  // --video-size WxH
        std::vector<FrameRange> frames;           // --frames LIST; empty: every frame
        std::string videoCodec = "h264";          // --video-codec CODEC
        int crf = -1;                             // --crf N; -1: the codec's default
        int audioBitrate = 192000;                // --audio-bitrate RATE, bits a second
        bool writes() const { return !captureDir.empty() || !videoPath.empty(); }
    } output;

    // A capture split for a runner of its own: at most one of these.
    struct Farm {
        int plan = 0;                      // --plan N
        bool json = false;                 // --json
        int stretch = 0, stretches = 0;    // --stretch K/N
        std::vector<std::string> join;     // --join DIR...
        int joinFps = 0;                   // --fps given to --join: the stretches' must be it
        bool fingerprint = false;          // --fingerprint
        bool any() const { return plan || stretch || !join.empty() || fingerprint; }
    } farm;

    struct Bench {
        bool on = false;      // --bench, also set by the three below
        bool json = false;    // --bench-json
        bool steps = false;   // --steps: per drawing step as well
        std::string report;   // --bench-report FILE; empty: stderr
    } bench;

    // Capture, video and benchmark all run on the offline backend; the
    // benchmark alone writes nothing.
    bool offline() const { return bench.on || output.writes(); }
};

// Fills `out`; on a bad command line returns false with a one-line reason.
bool parseCommandLine(int argc, const char* const* argv, CommandLine& out, std::string& error);

// "ORDER[:ROW]"
bool parseSongPosition(const std::string& text, SongPosition& out);
// "0,10,100-120"
bool parseFrameList(const std::string& text, std::vector<FrameRange>& out);
// "2/5": stretch 2 of 5, from 1 to 64 stretches.
bool parseStretchChoice(const std::string& text, int& index, int& count);
// "1920x1080": even sides (the video's colour format halves them) up to 8192.
bool parseVideoSize(const std::string& text, int& width, int& height);
// "1600x1200": a picture size pictureSizeAllowed takes (window_size.h).
bool parsePictureSize(const std::string& text, int& width, int& height);

// The most pixels a side of the picture may be drawn at, supersampled.
constexpr int MaxDrawnWidth = 8192, MaxDrawnHeight = 6144;

// "128k" or "128000": bits a second, from 32k to 512k.
bool parseAudioBitrate(const std::string& text, int& bitsPerSecond);

// The paths (--capture, --video, --bench-report, --join) made absolute
// against the working directory, so that they still name the same places
// after the program has changed into its data folder.
void makePathsAbsolute(CommandLine& cl);
