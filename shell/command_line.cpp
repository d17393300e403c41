/*
 * Turns the words of argv into a CommandLine, or into a one-line reason why they are refused.
 * parseCommandLine drives it: getopt_long delivers one option at a time, plain flags are set on
 * the spot, and options with a value go through takeValue to the small parsers. Checks that
 * involve several options wait until the whole line is read, since options may come in any order;
 * farmLineFits and pictureFits hold the larger groups of them. Refusals write `error` and return
 * false. The string parsers that are callable from outside write their results only once the whole
 * text is accepted.
 */
#include "shell/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <cstring>

#include "platform/offline/video_pipe.h"
#include "platform/window_size.h"
#include "shell/option_table.h"

namespace {

// getopt's list, made from the table once.
const std::vector<option>& getoptOptions()
{
    // Built on the first call and kept for the life of the program, so the pointers findOption
    // returns stay valid. The null flag pointer in each row makes getopt_long return the row's id,
    // which the switches below go by.
    static const std::vector<option> list = [] {
        std::vector<option> made;
        for (const OptionRow& row : optionRows())
            made.push_back({row.name, row.value ? required_argument : no_argument, nullptr, row.id});
        // getopt_long finds the end of the list by this all-zero row. Loops over the list meet it
        // too, which is why they test the name before using it.
        made.push_back({nullptr, 0, nullptr, 0});
        return made;
    }();
    return list;
}

// Also the most stretches a plan has.
constexpr int MaxJobs = 64;

// '+': stop at the first word that is not an option instead of reordering
// argv; ':': report a missing value as ':' rather than printing.
constexpr const char* ShortOptions = "+:wVhy";
constexpr int MaxDisplay = 63;

// Null when no long option has this id, as for an unknown short letter; callers have to test for
// it.
const option* findOption(int id)
{
    for (const option& o : getoptOptions())
        if (o.name && o.val == id) return &o;
    return nullptr;
}

// The name as messages show it: the long form when the table has one, otherwise the id taken as a
// short option's letter, so an unlisted 'q' becomes "-q".
std::string optionName(int id)
{
    const option* o = findOption(id);
    if (o) return std::string("--") + o->name;
    return std::string("-") + static_cast<char>(id);
}

// The message for a word getopt did not accept.
std::string refusal(int id, const char* word)
{
    // getopt leaves an id here for an unknown short letter, or for a known long option that was
    // given a value it does not take, as in --loop=3. The id is 0 when a long word matched nothing
    // or matched several names, and only then is `word` looked at.
    if (id != 0) {
        const option* o = findOption(id);
        if (o && o->has_arg == no_argument) return optionName(id) + " takes no value";
        return "unknown option \"-" + std::string(1, static_cast<char>(id)) + "\"";
    }
    std::string text = word;
    // Cuts the leading dashes and any "=value": "--audio=x" has its '=' at 7, so 5 characters from
    // position 2 give "audio". Without an '=' the count stays huge and substr takes the rest.
    std::string name = text.substr(2, text.find('=') - 2);
    // In alphabetical order, not --help's.
    std::vector<std::string> names;
    // getopt_long accepts a shortened name when it fits just one option, so this collects the
    // names that begin with the word: "audio" fits both --audio-device and --audio-bitrate.
    for (const option& o : getoptOptions())
        if (o.name && std::strncmp(o.name, name.c_str(), name.size()) == 0) names.push_back(o.name);
    std::sort(names.begin(), names.end());
    std::string matches;
    for (const std::string& n : names) matches += " --" + n;
    // An empty name, as in "--=x", is a prefix of every option, so it is reported as unknown
    // instead of listing the whole table.
    if (!name.empty() && !matches.empty()) return "ambiguous option \"--" + name + "\": it could be" + matches;
    return "unknown option \"" + text.substr(0, text.find('=')) + "\"";
}


// Accepts a number only when it fills the whole text: "12x", " 12", "+12" and values too large for
// long long fail, while "-3" passes, so callers check the range themselves. `out` may already be
// changed on failure, as "12x" stores 12 before it is refused.
bool parseInt(std::string_view text, long long& out)
{
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// A whole number from low to high into `out`.
bool wholeIn(const std::string& v, long long low, long long high, int& out, const std::string& name, std::string& error)
{
    // The refusal below uses the comma operator: the message is stored first, then false is what
    // gets returned. The other refusals in this file are written the same way.
    long long n = 0;
    if (!parseInt(v, n) || n < low || n > high)
        return error = name + " wants a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                       ", got \"" + v + "\"",
               false;
    out = static_cast<int>(n);
    return true;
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
        // An empty path stands for "not given" in the later checks, so --video= has to be refused
        // here or it would pass for a run without a video. The chain of conditions below picks the
        // field itself, and one assignment serves all four options.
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
    case OptSize:
        // The last --size wins: native clears a size given earlier, and a size clears an earlier
        // native.
        cl.picture.native = v == "native";
        if (cl.picture.native) {
            cl.picture.width = cl.picture.height = 0;
            return true;
        }
        if (!parsePictureSize(v, cl.picture.width, cl.picture.height))
            return error = name + " wants a 4:3 WIDTHxHEIGHT in even numbers from 400x300 to 4096x3072, e.g. 1600x1200, "
                                  "or native, got \"" + v + "\"",
                   false;
        return true;
    case OptSupersample: return wholeIn(v, 2, 4, cl.picture.supersample, name, error);
    case OptDisplay: {
        long long display = 0;
        if (!parseInt(v, display) || display < 0 || display > MaxDisplay)
            return error = name + " wants a display number from 0 to " + std::to_string(MaxDisplay) + ", got \"" + v + "\"", false;
        cl.realtime.display = static_cast<int>(display);
        // Display 0 is a valid choice, so the number alone could not tell that the option was
        // given.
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
    // The range starts at 1 because farmLineFits reads a plan of 0 as no --plan.
    case OptPlan: return wholeIn(v, 1, MaxJobs, cl.farm.plan, name, error);
    case OptStretch:
        if (!parseStretchChoice(v, cl.farm.stretch, cl.farm.stretches))
            return error = name + " wants K/N, stretch K of N from 1 to " + std::to_string(MaxJobs) + ", got \"" + v + "\"",
                   false;
        return true;
    case OptJoin:
        if (v.empty()) return error = name + " needs the stretches' folders", false;
        // For "--join a b c" getopt delivers only "a" here; the loop in parseCommandLine adds "b"
        // and "c". A repeated --join adds to the list instead of replacing it.
        cl.farm.join.push_back(v);
        return true;
    case OptFrom:
    case OptUntil:
        // The has flags are needed beside the positions because 0:0 is itself a position that can
        // be asked for.
        if (!parseSongPosition(v, id == OptFrom ? cl.from : cl.until))
            return error = name + " wants ORDER or ORDER:ROW, got \"" + v + "\"", false;
        (id == OptFrom ? cl.hasFrom : cl.hasUntil) = true;
        return true;
    case OptAudioDevice:
        if (v.empty()) return error = name + " needs a device name (--list-audio-devices lists them)", false;
        cl.realtime.audioDevice = v;
        return true;
    case OptVolume: return wholeIn(v, 0, 100, cl.realtime.volume, name, error);
    case OptVideoCodec:
        // Refusing unknown names here lets parseCommandLine look the codec up again and use the
        // result without a null test.
        if (!findVideoCodec(v)) return error = name + " wants h264, h265, vp9 or av1, got \"" + v + "\"", false;
        cl.output.videoCodec = v;
        return true;
    // Only the outer bound. The codec's own limit is checked after the whole line is read, since
    // --video-codec may come after --crf.
    case OptCrf: return wholeIn(v, 0, 63, cl.output.crf, name, error);
    case OptAudioBitrate:
        if (!parseAudioBitrate(v, cl.output.audioBitrate))
            return error = name + " wants bits a second from 32k to 512k, e.g. 128k, got \"" + v + "\"", false;
        return true;
    case OptFrames:
        if (!parseFrameList(v, cl.output.frames)) return error = name + " wants a list like 0,60,300-320, got \"" + v + "\"", false;
        return true;
    // An id without a case is accepted and its value dropped, so a new option that takes a value
    // needs a case above.
    default:
        return true;
    }
}

// The split capture's commands, each with what it needs and nothing that
// another run would take.
bool farmLineFits(const CommandLine& cl, bool hasFps, std::string& error)
{
    const CommandLine::Farm& f = cl.farm;
    // Each term counts as 0 or 1, however many folders --join holds. Past this line at most one of
    // the four is set, and the messages below rely on that when they name the command.
    if ((f.plan > 0) + (f.stretch > 0) + !f.join.empty() + f.fingerprint > 1)
        return error = "--plan, --stretch, --join and --fingerprint are runs of their own: give one", false;
    // Tested before the early return, so that --json is also refused on a run with none of these
    // commands.
    if (f.json && f.plan == 0) return error = "--json prints the plan: it needs --plan", false;
    if (!f.any()) return true;
    if (cl.jobs > 1 || cl.bench.on) return error = "--jobs and --bench do not go with a stretch's commands", false;
    if ((f.plan || f.fingerprint) && cl.output.writes())
        return error = std::string(f.plan ? "--plan" : "--fingerprint") + " prints and writes nothing: no --capture or --video", false;
    if (f.fingerprint && (cl.hasFrom || cl.hasUntil || hasFps))
        return error = "--fingerprint renders frames of its own: no --from, --until or --fps", false;
    if (f.stretch && (cl.output.captureDir.empty() || !cl.output.videoPath.empty()))
        return error = "--stretch renders into a folder for --join: it needs --capture and no --video", false;
    if (!f.join.empty() && !cl.output.writes()) return error = "--join needs --capture or --video to join into", false;
    if (!f.join.empty() && (cl.hasFrom || cl.hasUntil))
        return error = "--join takes where its stretches are from them: no --from or --until", false;
    return true;
}

}  // namespace

// ORDER or ORDER:ROW, each from 0 to 255; the row is 0 when left out. "12:5" gives order 12, row
// 5, while "12:" fails on its empty row. Whether the song has such a position is not checked here.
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

// Comma-separated frames or inclusive ranges: "0,60,300-320" becomes 0 to 0, 60 to 60 and 300 to
// 320. The ranges keep the order they were written in and are neither sorted nor merged. Backward
// ranges such as "9-3" are refused.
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
        // After a trailing comma this leaves an empty text, which the next pass refuses because an
        // empty item is no number.
        s.remove_prefix(comma + 1);
    }
    // Replaces the whole list, so a second --frames overrides the first.
    out = std::move(ranges);
    return true;
}

// K/N counted from 1: "2/5" is the second of five, and "0/5" and "6/5" are refused.
bool parseStretchChoice(const std::string& text, int& index, int& count)
{
    std::string_view s = text;
    const size_t slash = s.find('/');
    // The missing slash has to be tested first: npos + 1 wraps to 0, and the second number would
    // then be read from the start of the text.
    long long k = 0, n = 0;
    if (slash == std::string_view::npos || !parseInt(s.substr(0, slash), k) || !parseInt(s.substr(slash + 1), n))
        return false;
    if (n < 1 || n > MaxJobs || k < 1 || k > n) return false;
    index = static_cast<int>(k);
    count = static_cast<int>(n);
    return true;
}

// Takes plain bits a second or thousands with a k or K: "128k" and "128000" both give 128000. A
// lone "k" leaves nothing to parse and fails.
bool parseAudioBitrate(const std::string& text, int& bitsPerSecond)
{
    std::string_view s = text;
    long long scale = 1;
    if (!s.empty() && (s.back() == 'k' || s.back() == 'K')) {
        scale = 1000;
        s.remove_suffix(1);
    }
    long long rate = 0;
    // This first bound keeps the multiplication from overflowing; the real range is tested on the
    // scaled rate. "600k" passes here as 600 and is refused below as 600000.
    if (!parseInt(s, rate) || rate < 0 || rate > 512000) return false;
    rate *= scale;
    if (rate < 32000 || rate > 512000) return false;
    bitsPerSecond = static_cast<int>(rate);
    return true;
}

// WIDTHxHEIGHT with a lowercase x, both sides even and from 2 to 8192.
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

// Adds pictureSizeAllowed to the rules of parseVideoSize. The local pair keeps the caller's size
// unchanged when the first test passes and the second does not.
bool parsePictureSize(const std::string& text, int& width, int& height)
{
    int w = 0, h = 0;
    if (!parseVideoSize(text, w, h) || !pictureSizeAllowed(w, h)) return false;
    width = w;
    height = h;
    return true;
}

namespace {

std::string sizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// The picture's size against the run: native only on the screen, a video
// never smaller than its picture, and what is drawn within the GL's reach.
// Without --size a video is drawn at its own 4:3 area; without --video-size
// it is as large as the picture, or, for a join, as the stretches' pictures.
bool pictureFits(CommandLine& cl, bool hasSize, bool hasVideoSize, bool hasSupersample, std::string& error)
{
    // This step also fills in sizes, so its order matters: refusals about the options as given
    // come first, then the missing size is derived, and the drawn size is measured last.
    CommandLine::Picture& p = cl.picture;
    if ((hasSize || hasSupersample) && (cl.farm.plan || !cl.farm.join.empty() || cl.farm.fingerprint))
        return error = "--size and --supersample choose how frames are drawn: --plan, --join and --fingerprint draw none", false;
    if (p.native && cl.offline())
        return error = "--size native is the display's: a capture, a video or the benchmark wants WIDTHxHEIGHT", false;
    if (hasSupersample && !cl.offline())
        return error = "--supersample filters a capture, a video or the benchmark: it needs --capture, --video or --bench", false;
    CommandLine::Output& o = cl.output;
    if (hasSize && hasVideoSize && !p.native && (p.width > o.videoWidth || p.height > o.videoHeight))
        return error = "--size " + sizeText(p.width, p.height) + " does not fit in --video-size " +
                       sizeText(o.videoWidth, o.videoHeight) + ": the video is never scaled down from its picture",
               false;
    // When just one of the two sizes is given, the other follows from it, here or on the next
    // line. When both are given they stay as they are, having passed the test above.
    if (!hasSize && hasVideoSize) fitPictureSize(o.videoWidth, o.videoHeight, p.width, p.height);
    if (hasSize && !hasVideoSize && !p.native) o.videoWidth = p.width, o.videoHeight = p.height;
    // A join draws nothing: its video is as large as the stretches' pictures.
    if (!cl.farm.join.empty() && !hasVideoSize) o.videoWidth = o.videoHeight = 0;
    // A picture size still at 0 counts as 800 by 600. With --size 1600x1200 and --supersample 2,
    // the frame is drawn at 3200 by 2400, and that is what has to stay within the limits.
    const int w = (p.width > 0 ? p.width : 800) * p.supersample, h = (p.height > 0 ? p.height : 600) * p.supersample;
    if (w > MaxDrawnWidth || h > MaxDrawnHeight)
        return error = "--supersample " + std::to_string(p.supersample) + " would draw " + sizeText(w, h) +
                       " pixels, past " + sizeText(MaxDrawnWidth, MaxDrawnHeight) + ": ask for a smaller size",
               false;
    return true;
}

}  // namespace

// Everything is gathered in a local CommandLine, so a refused line leaves `out` untouched. --help
// and --version only set their flags: the rest of the line is still read and checked.
bool parseCommandLine(int argc, const char* const* argv, CommandLine& out, std::string& error)
{
    CommandLine cl;
    // These record which options were on the line, for the checks after the loop; they are not
    // part of the result.
    bool hasVideoSize = false, hasVideoChoice = false, hasRealtimeSound = false, hasFps = false;
    bool hasSize = false, hasSupersample = false;
    // getopt keeps its place in globals: 0 starts it afresh on every call.
    optind = 0;
    // Keeps getopt from printing messages of its own; the reason goes into `error` instead.
    opterr = 0;
    // With '+' getopt_long never reorders argv, so the words stay as given.
    char* const* words = const_cast<char* const*>(argv);
    for (int id; (id = getopt_long(argc, words, ShortOptions, getoptOptions().data(), nullptr)) != -1;) {
        switch (id) {
        case 'h': cl.help = true; break;
        case 'V': cl.version = true; break;
        case 'w': cl.realtime.window = true; break;
        case 'y': cl.output.overwrite = true; break;
        case OptNoVsync: cl.realtime.noVsync = true; break;
        case OptBench: cl.bench.on = true; break;
        case OptLoop: cl.realtime.loop = true; break;
        case OptListAudioDevices: cl.listAudioDevices = true; break;
        case OptListScenes: cl.listScenes = true; break;
        // Options that only shape the benchmark also turn it on, so --bench need not be given with
        // them; --bench-report does the same further down.
        case OptBenchJson: cl.bench.on = cl.bench.json = true; break;
        case OptSteps: cl.bench.on = cl.bench.steps = true; break;
        case OptJson: cl.farm.json = true; break;
        case OptFingerprint: cl.farm.fingerprint = true; break;
        case ':': return error = optionName(optopt) + " needs a value", false;
        // By now getopt has stepped past a refused long word, so it lies just before optind. For a
        // short letter optopt is set and refusal does not use the word.
        case '?': return error = refusal(optopt, argv[optind - 1]), false;
        default:
            // optarg is null for an option without a value, and takeValue needs a string, so each
            // flag in the option table has to have its own case above.
            if (!takeValue(id, optarg, cl, error)) return false;
            if (id == OptBenchReport) cl.bench.on = true;
            if (id == OptVideoSize) hasVideoSize = true;
            if (id == OptSize) hasSize = true;
            if (id == OptSupersample) hasSupersample = true;
            if (id == OptFps) hasFps = true;
            if (id == OptVideoCodec || id == OptCrf || id == OptAudioBitrate) hasVideoChoice = true;
            if (id == OptAudioDevice || id == OptVolume) hasRealtimeSound = true;
            // The folders of --join run on to the next option.
            while (id == OptJoin && optind < argc && argv[optind][0] != '-') cl.farm.join.push_back(argv[optind++]);
            break;
        }
    }
    // getopt stopped at the first word that is not an option; anything still left here belongs to
    // no option.
    if (optind < argc) return error = "unexpected argument \"" + std::string(argv[optind]) + "\"", false;
    if (!cl.output.frames.empty() && cl.output.captureDir.empty()) return error = "--frames needs --capture", false;
    if (cl.realtime.hasDisplay && cl.offline())
        return error = "--display picks a screen for the real-time run; --capture, --video and --bench show none", false;
    if (cl.realtime.loop && cl.offline())
        return error = "--loop is for watching: it would never end a capture or a benchmark", false;
    if (cl.jobs > 1 && !cl.output.writes())
        return error = "--jobs splits a capture: it needs --capture or --video", false;
    if (!farmLineFits(cl, hasFps, error)) return false;
    if (!cl.farm.join.empty() && hasFps) cl.farm.joinFps = cl.fps;
    // Has to come before pictureFits, which derives the picture's size from --video-size and takes
    // for granted that there is a video.
    if (hasVideoSize && cl.output.videoPath.empty()) return error = "--video-size needs --video", false;
    if (!pictureFits(cl, hasSize, hasVideoSize, hasSupersample, error)) return false;
    if (hasVideoChoice && cl.output.videoPath.empty())
        return error = "--video-codec, --crf and --audio-bitrate choose how --video encodes: they need --video", false;
    // Here both the codec and the value are final, whichever came first. The lookup is used
    // without a null test, so the codec CommandLine starts with must also be one findVideoCodec
    // knows.
    if (const int most = findVideoCodec(cl.output.videoCodec)->maxCrf; cl.output.crf > most)
        return error = "--crf " + std::to_string(cl.output.crf) + " is past " + cl.output.videoCodec +
                       "'s range of 0 to " + std::to_string(most),
               false;
    // A capture's sound is the song as it is, on every machine alike.
    if (hasRealtimeSound && cl.offline())
        return error = "--audio-device and --volume are for watching: a capture, a video or a benchmark plays no sound", false;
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

// Ties the output paths and the --join folders to the current directory, so it has to run before
// anything changes that directory. cl.dataDir is left as it was given, and an empty path stays
// empty, still meaning "not given".
void makePathsAbsolute(CommandLine& cl)
{
    std::vector<std::string*> paths = {&cl.output.captureDir, &cl.output.videoPath, &cl.bench.report};
    // These point into cl.farm.join itself, so the list must not grow or shrink until the loop
    // below is done.
    for (std::string& folder : cl.farm.join) paths.push_back(&folder);
    for (std::string* path : paths) {
        std::error_code code;
        if (!path->empty()) *path = std::filesystem::absolute(*path, code).string();
    }
}
