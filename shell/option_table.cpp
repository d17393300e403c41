/*
 * Holds the option and key tables and turns them into two texts: plain help in fixed columns and a
 * man page in groff source. Both texts walk the tables from first row to last, so the order of the
 * rows is the order the reader sees. For the plain text, a row's left part is padded by column()
 * and its help folded by wrapped(), which have to agree on the same column. For the man page the
 * strings pass through roff() instead and groff does the folding. Nothing here changes after
 * compilation, so the functions may be called in any order.
 */
#include "shell/option_table.h"

#include <algorithm>
#include <array>

namespace {

// A row with a short name carries that same character as its id; the others take an OptionId,
// which starts at 256 and so stays clear of the character values. The two must be kept in step
// when a short name is added or dropped. A help text split over several literals needs the space
// at the end of each piece, since the compiler joins them with nothing between, and it should hold
// no line breaks, because wrapped() breaks at spaces only.
constexpr auto Options = std::to_array<OptionRow>({
    {"window", 'w', nullptr, 'w', "a window instead of full screen: 800 by 600, resizable, the picture scaled to fit it"},
    {"display", 0, "N", OptDisplay, "full screen or the window on display N, counted from 0 (default 0)"},
    {"no-vsync", 0, nullptr, OptNoVsync, "frames as fast as they are drawn, not kept to the display's refresh"},
    {"loop", 0, nullptr, OptLoop, "play the show again and again instead of ending at the song's wrap"},
    {"audio-device", 0, "NAME", OptAudioDevice,
     "play the music on the sound device of that name (see --list-audio-devices) instead of the default one"},
    {"list-audio-devices", 0, nullptr, OptListAudioDevices, "the names of the sound devices, one a line, and exit"},
    {"volume", 0, "N", OptVolume,
     "the music's volume while watching, from 0 to 100 (default 100); a capture's sound is always the song's own"},
    {"size", 0, "WxH", OptSize,
     "draw the picture at that 4:3 size, even sides from 400x300 to 4096x3072 (default 800x600), or, watching, "
     "native: the display's 4:3 area"},
    {"supersample", 0, "K", OptSupersample,
     "draw a capture, a video or the benchmark at K times the size (2, 3 or 4) and filter it down, for smoother "
     "edges"},
    {"list-scenes", 0, nullptr, OptListScenes,
     "each scene's name, first order and start time in the song, read from the data's module, and exit"},
    {"data", 0, "DIR", OptData,
     "read data/ and data.pak.gz from DIR (default: the program's folder, then the installed share folder, then the "
     "working directory)"},
    {"capture", 0, "DIR", OptCapture,
     "render offline on a virtual clock: every frame as DIR/frame_NNNNNN.png, the music as DIR/audio.wav"},
    {"video", 0, "FILE.mp4", OptVideo, "encode the frames and the music with ffmpeg (with or without --capture)"},
    {"overwrite", 'y', nullptr, 'y',
     "replace an earlier capture in DIR (its frames and audio.wav go first) or an existing video; without it either "
     "is refused"},
    {"video-size", 0, "WxH", OptVideoSize,
     "the video's size, e.g. 1920x1080: the picture drawn at the largest 4:3 size that fits, with black bars "
     "(default 800x600)"},
    {"video-codec", 0, "CODEC", OptVideoCodec,
     "the video's codec: h264 (the default), h265, vp9 or av1, where ffmpeg has an encoder for it and the file's "
     "container takes it"},
    {"crf", 0, "N", OptCrf,
     "the video's quality, lower is better: 0 to 51 for h264 and h265, 0 to 63 for vp9 and av1 (default 18)"},
    {"audio-bitrate", 0, "RATE", OptAudioBitrate,
     "the video's AAC sound in bits a second, e.g. 128k, from 32k to 512k (default 192k)"},
    {"fps", 0, "N", OptFps, "frames per second of the virtual clock (default 60)"},
    {"from", 0, "ORDER[:ROW]", OptFrom,
     "start at that module position: the show before it is played skipped (neither shown nor written), so what "
     "follows is exact"},
    {"until", 0, "ORDER[:ROW]", OptUntil,
     "stop when the music reaches that position (after --from; past the song's end the run ends with the song)"},
    {"frames", 0, "LIST", OptFrames, "write only these frames (numbered as in the whole show), e.g. 0,60,300-320"},
    {"jobs", 0, "N", OptJobs,
     "render a capture or video as N stretches in N processes at once and join them into what one process makes "
     "(default 1)"},
    {"plan", 0, "N", OptPlan,
     "print the stretches --jobs N would render, one a line with its --from, --until and frames, and exit"},
    {"json", 0, nullptr, OptJson, "the plan as JSON (with --plan)"},
    {"stretch", 0, "K/N", OptStretch,
     "render stretch K of the plan for N into the --capture folder, with a manifest of how it was made"},
    {"join", 0, "DIR...", OptJoin,
     "check the stretches in these folders against one another and join them into --capture or --video"},
    {"fingerprint", 0, nullptr, OptFingerprint,
     "render a few fixed frames and print their digest: nodes that print the same render the same"},
    {"bench", 0, nullptr, OptBench,
     "play as fast as possible on the virtual clock; the frame times on stderr (with --capture or --video, also where "
     "the capture's time goes)"},
    {"bench-report", 0, "FILE", OptBenchReport, "the benchmark's report into FILE instead (implies --bench)"},
    {"bench-json", 0, nullptr, OptBenchJson, "the benchmark's report as JSON (implies --bench)"},
    {"steps", 0, nullptr, OptSteps, "time each drawing step too, the GL finished between steps (implies --bench)"},
    {"version", 'V', nullptr, 'V', "the versions of the program and of its libraries"},
    {"help", 'h', nullptr, 'h', "this text"},
});

// These rows only describe the keys: changing one alters the help and the man page, not what a key
// does.
constexpr auto Keys = std::to_array<KeyRow>({
    {"Space", "pauses and resumes, picture and music"},
    {"Right",
     "plays ahead to the next order, its frames skipped, so it arrives as the show would"},
    {"Left", "goes back to the previous order, the scene that holds it started afresh"},
    {"Home", "goes back to the start of the show"},
    {"L", "loops the scene on screen, or stops looping it"},
    {"Tab", "shows or hides order, row, scene and frame time (never in a capture)"},
    {"F, Alt+Enter", "full screen over the desktop, or back to the window"},
    {"M", "mutes the music, or turns it back on"},
    {"+, -", "the music's volume up or down by 10 of 100; the new volume is said on stderr"},
    {"S, F12",
     "saves the picture as drawn, at its size (800 by 600 unless --size) without the overlay, as "
     "brastelwick-ORDER-ROW.png in the working "
     "directory, and says so on stderr"},
    {"Q, Escape", "ends the show"},
});

// The width counts the whole line, left column included, so help text gets 100 - 29 = 71 columns.
constexpr size_t UsageWidth = 100;
// Must exceed the longest indented spelling, or that row's help starts further right than the
// rest. "--list-audio-devices" behind six spaces takes 26 columns, which leaves three spaces
// before the help.
constexpr size_t UsageColumn = 29;

// `text` broken into lines of at most `width` columns, each after `indent`
// spaces but the first, which follows what its caller wrote.
std::string wrapped(const std::string& text, size_t indent, size_t width)
{
    std::string out, line;
    size_t start = 0;
    // An empty `out` marks the first line, which gets neither line break nor indent because the
    // caller has already written up to that column.
    const auto flush = [&] {
        if (!out.empty()) out += "\n" + std::string(indent, ' ');
        out += line;
        line.clear();
    };
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // The 1 is the space that would join the word to the line. With indent 29 and 65
        // characters collected, a five-letter word makes 29 + 65 + 1 + 5 = 100 and still fits,
        // while a six-letter one starts a new line. The test for an empty line keeps a word wider
        // than the space from flushing nothing: it stands on a line of its own, unbroken and over
        // the width.
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) flush();
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    // The loop flushes only when a further word does not fit, so the last line is still pending
    // here. For an empty text this adds nothing and the result is empty.
    flush();
    return out;
}

// Pads `left` with spaces to `at` columns. A text that already reaches `at` is not cut but gets
// one space, so it never runs into the help after it; wrapped() does not know of the shift, and
// that first line may then pass the width.
std::string column(std::string left, size_t at)
{
    left.resize(std::max(left.size() + 1, at), ' ');
    return left;
}

// Text set as groff reads it: backslashes and minus signs as such, and no
// line taken for a request.
std::string roff(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // Done after the escaping, so that the backslash of this zero-width "\&" is not itself
    // escaped. Only the start of the text is looked at, which is enough for a text without line
    // breaks.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

}  // namespace

// The spans view arrays that live as long as the program, so callers may keep them.
std::span<const OptionRow> optionRows() { return Options; }
std::span<const KeyRow> keyRows() { return Keys; }

std::string optionSpelling(const OptionRow& row)
{
    // The value's name is added after a space for options that take one; a switch ends with its
    // long name.
    std::string s = row.shortName ? std::string("-") + row.shortName + ", --" : std::string("--");
    s += row.name;
    if (row.value) s += std::string(" ") + row.value;
    return s;
}

std::string usageText()
{
    std::string text =
        "usage: brastelwick [options]\n"
        "Plays the demo full screen, in real time: the desktop stays as it is, and the 800 by 600 picture\n"
        "is scaled to fit it with black bars. Values go as \"--fps 30\" or \"--fps=30\".\n"
        "\n";
    for (const OptionRow& row : Options) {
        // A short name with its dash, comma and space takes four columns, so two spaces before it
        // and six without it put the long names under one another.
        const std::string spelling = (row.shortName ? "  " : "      ") + optionSpelling(row);
        text += column(spelling, UsageColumn) + wrapped(row.help, UsageColumn, UsageWidth) + "\n";
    }
    text += "\nWhile the show plays:\n";
    for (const KeyRow& key : Keys)
        text += column(std::string("  ") + key.keys, UsageColumn) + wrapped(key.help, UsageColumn, UsageWidth) + "\n";
    return text;
}

// Only the table strings and the version go through roff(). The fixed text is groff source
// already, so a literal minus sign or backslash added to it has to be escaped by hand, as in
// "\-\-fps".
std::string manPageText(const std::string& version)
{
    std::string page = ".TH BRASTELWICK 6 \"\" \"brastelwick " + roff(version) + "\" \"Games\"\n";
    page +=
        ".SH NAME\n"
        "brastelwick \\- a real-time audiovisual demo\n"
        ".SH SYNOPSIS\n"
        ".B brastelwick\n"
        "[\\fIoptions\\fR]\n"
        ".SH DESCRIPTION\n"
        "Plays a tracker module and shows a fixed sequence of scenes in step with it, full screen over the desktop\n"
        "as it is, the 800 by 600 picture scaled to fit with black bars.\n"
        "It can also render itself offline, frame by frame, on a virtual clock, into pictures, a WAV file and a video.\n"
        "Values go as \\fB\\-\\-fps 30\\fR or \\fB\\-\\-fps=30\\fR; long names may be cut short where that is unambiguous.\n"
        ".SH OPTIONS\n";
    // Does not use optionSpelling(), because the names are set in bold and the value in italics,
    // and the font changes must stay outside what roff() escapes.
    for (const OptionRow& row : Options) {
        // .TP takes the next line as the tag and what follows as its indented text, so the
        // spelling has to stay on one line and the help start on the next.
        page += ".TP\n";
        if (row.shortName) page += "\\fB\\-" + std::string(1, row.shortName) + "\\fR, ";
        page += "\\fB\\-\\-" + roff(row.name) + "\\fR";
        if (row.value) page += " \\fI" + roff(row.value) + "\\fR";
        page += "\n" + roff(row.help) + "\n";
    }
    page += ".SH KEYS\nWhile the show plays:\n";
    for (const KeyRow& key : Keys) page += ".TP\n.B " + roff(key.keys) + "\n" + roff(key.help) + "\n";
    page +=
        ".SH EXIT STATUS\n"
        "0 when the show or the run ended as it should, 1 when it could not run or its output could not be\n"
        "written, 2 for a command line or data it refuses, with one line on standard error saying why.\n"
        ".SH FILES\n"
        ".TP\n"
        ".I data.pak.gz\n"
        "the scenes' pictures, models and the module, read before the folder\n"
        ".TP\n"
        ".I data/\n"
        "the same as plain files\n";
    return page;
}
