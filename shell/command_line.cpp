#include "shell/command_line.h"

#include <charconv>
#include <cstring>

const char* const usageText =
    "usage: brastelwick [options]\n"
    "Run from the folder that holds data/ (or data.pak.gz).\n"
    "\n"
    "  --window            a normal window instead of full screen\n"
    "  --capture DIR       render offline on a virtual clock: every frame as DIR/frame_NNNNNN.png,\n"
    "                      the music as DIR/audio.wav\n"
    "  --video FILE.mp4    encode the frames and the music with ffmpeg (with or without --capture)\n"
    "  --fps N             frames per second of the virtual clock (default 60)\n"
    "  --from ORDER[:ROW]  start the music and the scenes at that module position\n"
    "  --until ORDER[:ROW] stop when the music reaches that position\n"
    "  --frames LIST       write only these frames, e.g. 0,60,300-320\n"
    "  --bench             play as fast as possible on the virtual clock and print frame times\n"
    "  --help              this text\n";

namespace {

bool parseInt(std::string_view text, long long& out)
{
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool parseSongPosition(const std::string& text, SongPosition& out)
{
    std::string_view s = text;
    size_t colon = s.find(':');
    long long order = 0, row = 0;
    if (!parseInt(s.substr(0, colon), order)) return false;
    if (colon != std::string_view::npos && !parseInt(s.substr(colon + 1), row)) return false;
    if (order < 0 || order > 255 || row < 0 || row > 255) return false;
    out = {static_cast<int>(order), static_cast<int>(row)};
    return true;
}

bool parseFrameList(const std::string& text, std::vector<FrameRange>& out)
{
    std::vector<FrameRange> ranges;
    std::string_view s = text;
    while (true) {
        size_t comma = s.find(',');
        std::string_view item = s.substr(0, comma);
        size_t dash = item.find('-');
        long long first = 0, last = 0;
        if (!parseInt(item.substr(0, dash), first)) return false;
        last = first;
        if (dash != std::string_view::npos && !parseInt(item.substr(dash + 1), last)) return false;
        if (first < 0 || last < first) return false;
        ranges.push_back({static_cast<uint64_t>(first), static_cast<uint64_t>(last)});
        if (comma == std::string_view::npos) break;
        s.remove_prefix(comma + 1);
    }
    out = std::move(ranges);
    return true;
}

bool parseCommandLine(int argc, const char* const* argv, CommandLine& out, std::string& error)
{
    CommandLine cl;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            cl.help = true;
        } else if (arg == "--window") {
            cl.window = true;
        } else if (arg == "--bench") {
            cl.bench = true;
        } else if (arg == "--capture") {
            if (!value(cl.captureDir)) return false;
            if (cl.captureDir.empty()) return error = "--capture needs a directory", false;
        } else if (arg == "--video") {
            if (!value(cl.videoPath)) return false;
            if (cl.videoPath.empty()) return error = "--video needs a file name", false;
        } else if (arg == "--fps") {
            long long fps = 0;
            if (!value(v)) return false;
            if (!parseInt(v, fps) || fps <= 0 || fps > 1000) return error = "--fps must be a whole number from 1 to 1000", false;
            cl.fps = static_cast<int>(fps);
        } else if (arg == "--from" || arg == "--until") {
            if (!value(v)) return false;
            SongPosition& p = arg == "--from" ? cl.from : cl.until;
            if (!parseSongPosition(v, p)) return error = arg + " wants ORDER or ORDER:ROW, got \"" + v + "\"", false;
            (arg == "--from" ? cl.hasFrom : cl.hasUntil) = true;
        } else if (arg == "--frames") {
            if (!value(v)) return false;
            if (!parseFrameList(v, cl.frames)) return error = "--frames wants a list like 0,60,300-320, got \"" + v + "\"", false;
        } else {
            error = "unknown option \"" + arg + "\"";
            return false;
        }
    }
    if (cl.bench && (!cl.captureDir.empty() || !cl.videoPath.empty()))
        return error = "--bench writes nothing; it cannot be combined with --capture or --video", false;
    if (!cl.frames.empty() && cl.captureDir.empty()) return error = "--frames needs --capture", false;
    out = cl;
    return true;
}
