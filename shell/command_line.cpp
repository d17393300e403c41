#include "shell/command_line.h"

#include <getopt.h>

#include <charconv>
#include <filesystem>
#include <cstring>

const char* const usageText =
    "usage: brastelwick [options]\n"
    "Plays the demo full screen, in real time: the desktop stays as it is, and the 800 by 600 picture\n"
    "is scaled to fit it with black bars. Values go as \"--fps 30\" or \"--fps=30\".\n"
    "\n"
    "  -w, --window               a window instead of full screen: 800 by 600, resizable, the picture\n"
    "                             scaled to fit it\n"
    "      --display N            full screen or the window on display N, counted from 0 (default 0)\n"
    "      --no-vsync             frames as fast as they are drawn, not kept to the display's refresh\n"
    "      --loop                 play the show again and again instead of ending at the song's wrap\n"
    "      --data DIR             read data/ and data.pak.gz from DIR (default: the program's folder,\n"
    "                             then the installed share folder, then the working directory)\n"
    "      --capture DIR          render offline on a virtual clock: every frame as\n"
    "                             DIR/frame_NNNNNN.png, the music as DIR/audio.wav\n"
    "      --video FILE.mp4       encode the frames and the music with ffmpeg (with or without --capture)\n"
    "  -y, --overwrite            replace an earlier capture in DIR (its frames and audio.wav go first)\n"
    "                             or an existing video; without it either is refused\n"
    "      --video-size WxH       the video's size, e.g. 1920x1080: the picture scaled to fit, with black\n"
    "                             bars (default 800x600)\n"
    "      --fps N                frames per second of the virtual clock (default 60)\n"
    "      --from ORDER[:ROW]     start at that module position: the show before it is played\n"
    "                             skipped (neither shown nor written), so what follows is exact\n"
    "      --until ORDER[:ROW]    stop when the music reaches that position (after --from; past the\n"
    "                             song's end the run ends with the song)\n"
    "      --frames LIST          write only these frames (numbered as in the whole show),\n"
    "                             e.g. 0,60,300-320\n"
    "      --jobs N               render a capture or video as N stretches in N processes at once\n"
    "                             and join them into what one process makes (default 1)\n"
    "      --bench                play as fast as possible on the virtual clock; the frame times on stderr\n"
    "                             (with --capture or --video, also where the capture's time goes)\n"
    "      --bench-report FILE    the benchmark's report into FILE instead (implies --bench)\n"
    "      --bench-json           the benchmark's report as JSON (implies --bench)\n"
    "      --steps                time each drawing step too, the GL finished between steps (implies --bench)\n"
    "  -V, --version              the versions of the program and of its libraries\n"
    "  -h, --help                 this text\n"
    "\n"
    "While the show plays: Space pauses and resumes; Right plays ahead to the next order (its\n"
    "frames skipped, so it arrives as the show would); Left goes back to the previous order and\n"
    "Home to the start, each starting its scene afresh; L loops the scene on screen; Tab shows\n"
    "order, row, scene and frame time; Escape ends the show.\n";

namespace {

enum OptionId : int {
    OptData = 256,
    OptDisplay,
    OptCapture,
    OptVideo,
    OptVideoSize,
    OptFps,
    OptFrom,
    OptUntil,
    OptFrames,
    OptJobs,
    OptBench,
    OptBenchReport,
    OptBenchJson,
    OptSteps,
    OptNoVsync,
    OptLoop,
};

constexpr option Options[] = {
    {"window", no_argument, nullptr, 'w'},
    {"no-vsync", no_argument, nullptr, OptNoVsync},
    {"loop", no_argument, nullptr, OptLoop},
    {"data", required_argument, nullptr, OptData},
    {"display", required_argument, nullptr, OptDisplay},
    {"capture", required_argument, nullptr, OptCapture},
    {"video", required_argument, nullptr, OptVideo},
    {"overwrite", no_argument, nullptr, 'y'},
    {"video-size", required_argument, nullptr, OptVideoSize},
    {"fps", required_argument, nullptr, OptFps},
    {"from", required_argument, nullptr, OptFrom},
    {"until", required_argument, nullptr, OptUntil},
    {"frames", required_argument, nullptr, OptFrames},
    {"jobs", required_argument, nullptr, OptJobs},
    {"bench", no_argument, nullptr, OptBench},
    {"bench-report", required_argument, nullptr, OptBenchReport},
    {"bench-json", no_argument, nullptr, OptBenchJson},
    {"steps", no_argument, nullptr, OptSteps},
    {"version", no_argument, nullptr, 'V'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};
constexpr int MaxJobs = 64;

// '+': stop at the first word that is not an option instead of reordering
// argv; ':': report a missing value as ':' rather than printing.
constexpr const char* ShortOptions = "+:wVhy";
constexpr int MaxDisplay = 63;

const option* findOption(int id)
{
    for (const option& o : Options)
        if (o.name && o.val == id) return &o;
    return nullptr;
}

std::string optionName(int id)
{
    const option* o = findOption(id);
    if (o) return std::string("--") + o->name;
    return std::string("-") + static_cast<char>(id);
}

// The message for a word getopt did not accept.
std::string refusal(int id, const char* word)
{
    if (id != 0) {
        const option* o = findOption(id);
        if (o && o->has_arg == no_argument) return optionName(id) + " takes no value";
        return "unknown option \"-" + std::string(1, static_cast<char>(id)) + "\"";
    }
    std::string text = word;
    std::string name = text.substr(2, text.find('=') - 2);
    std::string matches;
    for (const option& o : Options)
        if (o.name && std::strncmp(o.name, name.c_str(), name.size()) == 0) matches += std::string(" --") + o.name;
    if (!name.empty() && !matches.empty()) return "ambiguous option \"--" + name + "\": it could be" + matches;
    return "unknown option \"" + text.substr(0, text.find('=')) + "\"";
}

std::string positionText(SongPosition p) { return std::to_string(p.order) + ":" + std::to_string(p.row); }

bool parseInt(std::string_view text, long long& out)
{
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// One option's value into `cl`; false with the reason when it is unusable.
bool takeValue(int id, const std::string& v, CommandLine& cl, std::string& error)
{
    const std::string name = optionName(id);
    switch (id) {
    case OptData:
    case OptCapture:
    case OptVideo:
    case OptBenchReport:
        if (v.empty()) return error = name + " needs a " + (id == OptCapture || id == OptData ? "directory" : "file name"), false;
        (id == OptData      ? cl.dataDir
         : id == OptCapture ? cl.output.captureDir
         : id == OptVideo   ? cl.output.videoPath
                            : cl.bench.report) = v;
        return true;
    case OptVideoSize:
        if (!parseVideoSize(v, cl.output.videoWidth, cl.output.videoHeight))
            return error = name + " wants WIDTHxHEIGHT in even numbers up to 8192, e.g. 1920x1080, got \"" + v + "\"", false;
        return true;
    case OptDisplay: {
        long long display = 0;
        if (!parseInt(v, display) || display < 0 || display > MaxDisplay)
            return error = name + " wants a display number from 0 to " + std::to_string(MaxDisplay) + ", got \"" + v + "\"", false;
        cl.realtime.display = static_cast<int>(display);
        cl.realtime.hasDisplay = true;
        return true;
    }
    case OptFps: {
        long long fps = 0;
        if (!parseInt(v, fps) || fps <= 0 || fps > 1000) return error = name + " must be a whole number from 1 to 1000", false;
        cl.fps = static_cast<int>(fps);
        return true;
    }
    case OptJobs: {
        long long jobs = 0;
        if (!parseInt(v, jobs) || jobs < 1 || jobs > MaxJobs) return error = name + " must be a whole number from 1 to " + std::to_string(MaxJobs), false;
        cl.jobs = static_cast<int>(jobs);
        return true;
    }
    case OptFrom:
    case OptUntil:
        if (!parseSongPosition(v, id == OptFrom ? cl.from : cl.until))
            return error = name + " wants ORDER or ORDER:ROW, got \"" + v + "\"", false;
        (id == OptFrom ? cl.hasFrom : cl.hasUntil) = true;
        return true;
    case OptFrames:
        if (!parseFrameList(v, cl.output.frames)) return error = name + " wants a list like 0,60,300-320, got \"" + v + "\"", false;
        return true;
    default:
        return true;
    }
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

bool parseVideoSize(const std::string& text, int& width, int& height)
{
    std::string_view s = text;
    size_t x = s.find('x');
    long long w = 0, h = 0;
    if (x == std::string_view::npos || !parseInt(s.substr(0, x), w) || !parseInt(s.substr(x + 1), h)) return false;
    if (w < 2 || h < 2 || w > 8192 || h > 8192 || w % 2 != 0 || h % 2 != 0) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

bool parseCommandLine(int argc, const char* const* argv, CommandLine& out, std::string& error)
{
    CommandLine cl;
    bool hasVideoSize = false;
    // getopt keeps its place in globals: 0 starts it afresh on every call.
    optind = 0;
    opterr = 0;
    // With '+' getopt_long never reorders argv, so the words stay as given.
    char* const* words = const_cast<char* const*>(argv);
    for (int id; (id = getopt_long(argc, words, ShortOptions, Options, nullptr)) != -1;) {
        switch (id) {
        case 'h': cl.help = true; break;
        case 'V': cl.version = true; break;
        case 'w': cl.realtime.window = true; break;
        case 'y': cl.output.overwrite = true; break;
        case OptNoVsync: cl.realtime.noVsync = true; break;
        case OptBench: cl.bench.on = true; break;
        case OptLoop: cl.realtime.loop = true; break;
        case OptBenchJson: cl.bench.on = cl.bench.json = true; break;
        case OptSteps: cl.bench.on = cl.bench.steps = true; break;
        case ':': return error = optionName(optopt) + " needs a value", false;
        case '?': return error = refusal(optopt, argv[optind - 1]), false;
        default:
            if (!takeValue(id, optarg, cl, error)) return false;
            if (id == OptBenchReport) cl.bench.on = true;
            if (id == OptVideoSize) hasVideoSize = true;
            break;
        }
    }
    if (optind < argc) return error = "unexpected argument \"" + std::string(argv[optind]) + "\"", false;
    if (!cl.output.frames.empty() && cl.output.captureDir.empty()) return error = "--frames needs --capture", false;
    if (cl.realtime.hasDisplay && cl.offline())
        return error = "--display picks a screen for the real-time run; --capture, --video and --bench show none", false;
    if (cl.realtime.loop && cl.offline())
        return error = "--loop is for watching: it would never end a capture or a benchmark", false;
    if (cl.jobs > 1 && !cl.output.writes())
        return error = "--jobs splits a capture: it needs --capture or --video", false;
    if (hasVideoSize && cl.output.videoPath.empty()) return error = "--video-size needs --video", false;
    if (cl.output.overwrite && !cl.output.writes())
        return error = "--overwrite replaces a capture or a video: it needs --capture or --video", false;
    // The run would end before its first frame and leave files that look like a capture of nothing.
    if (cl.hasUntil && positionReached(cl.from.order, cl.from.row, cl.until))
        return error = "--until " + positionText(cl.until) + " is not after " +
                       (cl.hasFrom ? "--from " + positionText(cl.from) : std::string("the song's start")) +
                       ": the run would hold nothing",
               false;
    out = cl;
    return true;
}

void makePathsAbsolute(CommandLine& cl)
{
    for (std::string* path : {&cl.output.captureDir, &cl.output.videoPath, &cl.bench.report}) {
        std::error_code code;
        if (!path->empty()) *path = std::filesystem::absolute(*path, code).string();
    }
}
