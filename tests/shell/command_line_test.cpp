// The command line and the benchmark report's statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/offline/video_pipe.h"
#include "shell/bench_report.h"
#include "shell/command_line.h"

namespace {

// Checks the command line from raw arguments to final settings, along with the helpers that turn
// those settings into ffmpeg arguments, and the percentile used for benchmark figures. The helper
// here puts a program name in front of a test's arguments and hands them to parseCommandLine,
// which fills a CommandLine or an error text. The larger tests are tables: a loop takes one row at
// a time, and the parsing tables give each row a new CommandLine, so that no setting carries over
// from the row before. Accepted spellings are judged by the resulting fields, refusals by a piece
// of the error text.
bool parse(std::vector<const char*> args, CommandLine& cl, std::string& error)
{
    // The name takes index 0, where main's argv has it, so a test without arguments still passes a
    // count of 1. The vector is a copy, so the insertion leaves the caller's row as it was and
    // joined() can print it without the name. No null pointer follows the last argument, so the
    // count is what marks the end.
    args.insert(args.begin(), "brastelwick");
    return parseCommandLine(static_cast<int>(args.size()), args.data(), cl, error);
}

// Pins the defaults. A changed default fails here even if the option that sets it still parses
// well.
TEST(CommandLine, NoArgumentsMeanTheDemoAsDesigned)
{
    CommandLine cl;
    std::string error;
    ASSERT_TRUE(parse({}, cl, error));
    EXPECT_FALSE(cl.realtime.window);
    EXPECT_FALSE(cl.realtime.hasDisplay);
    // 0 is also a display one can ask for, as --display=0 does further down, so the number alone
    // can't tell a choice from the default. hasDisplay carries that difference.
    EXPECT_EQ(cl.realtime.display, 0);
    EXPECT_FALSE(cl.realtime.noVsync) << "frames keep to the display unless asked";
    EXPECT_FALSE(cl.bench.on);
    EXPECT_FALSE(cl.bench.steps);
    // A start and an end have flags of their own for the same reason: order 0, row 0 is a real
    // position in the song.
    EXPECT_FALSE(cl.hasFrom);
    EXPECT_FALSE(cl.hasUntil);
    EXPECT_TRUE(cl.output.captureDir.empty());
    EXPECT_EQ(cl.fps, 60);
    EXPECT_TRUE(cl.realtime.audioDevice.empty());
    EXPECT_EQ(cl.realtime.volume, 100);
    EXPECT_FALSE(cl.listAudioDevices);
    EXPECT_FALSE(cl.listScenes);
}

TEST(CommandLine, ReadsEveryOption)
{
    CommandLine cl;
    std::string error;
    // One line with several options at once, to show that they don't disturb each other. A capture
    // and a video may be asked for in the same run, and --frames is accepted because --capture is
    // there. ASSERT ends the test on a refusal, since the fields checked below would then mean
    // nothing.
    ASSERT_TRUE(parse({"--window", "--capture", "out", "--fps", "30", "--from", "4", "--until", "6:32", "--frames",
                       "0,10-12", "--video", "demo.mp4"},
                      cl, error))
        << error;
    EXPECT_TRUE(cl.realtime.window);
    EXPECT_EQ(cl.output.captureDir, "out");
    EXPECT_EQ(cl.output.videoPath, "demo.mp4");
    EXPECT_EQ(cl.fps, 30);
    EXPECT_TRUE(cl.hasFrom);
    EXPECT_EQ(cl.from.order, 4);
    // "4" has no row part, so the row is 0, the start of that order. "6:32" below gives both
    // parts.
    EXPECT_EQ(cl.from.row, 0);
    EXPECT_TRUE(cl.hasUntil);
    EXPECT_EQ(cl.until.order, 6);
    EXPECT_EQ(cl.until.row, 32);
    // "0,10-12" makes two ranges: the single frame 0, then 10 to 12 with both ends included. The
    // size is asserted because the next lines index element 1, which would be out of bounds with
    // fewer.
    ASSERT_EQ(cl.output.frames.size(), 2u);
    EXPECT_EQ(cl.output.frames[1].first, 10u);
    EXPECT_EQ(cl.output.frames[1].last, 12u);
}

// Rebuilds a row's arguments as one line for the failure messages. Each argument gets a space
// after it, the last one too, so that an error text can follow directly. An empty argument shows
// up as no more than an extra space.
std::string joined(const std::vector<const char*>& args)
{
    std::string text;
    for (const char* a : args) text += std::string(a) + " ";
    return text;
}

// Whatever writes or times the show runs offline; the rest is watched.
TEST(CommandLine, OfflineIsACaptureAVideoOrTheBenchmark)
{
    // offline and writes are separate answers. --bench times the show and is offline, yet writes()
    // is false; --bench with --video is true for both. --bench-report names a file but still
    // leaves writes() false, so that answer is about captures and videos, not about reports.
    struct Case {
        std::vector<const char*> args;
        bool offline, writes;
    };
    // --fps, --from and --until alone leave a run watched: they change what is shown or how,
    // without asking for output. --bench-json, --bench-report and --steps have no --bench beside
    // them and are offline all the same, as each one turns the benchmark on by itself.
    const std::vector<Case> cases = {
        {{}, false, false},
        {{"-w", "--no-vsync", "--loop", "--display", "1"}, false, false},
        {{"--fps", "30", "--from", "4", "--until", "6"}, false, false},
        {{"--capture", "d"}, true, true},
        {{"--video", "v.mp4"}, true, true},
        {{"--bench"}, true, false},
        {{"--bench-json"}, true, false},
        {{"--bench-report", "r.txt"}, true, false},
        {{"--steps"}, true, false},
        {{"--bench", "--video", "v.mp4"}, true, true},
        {{"--volume", "40", "--audio-device", "x"}, false, false},
        {{"--list-scenes"}, false, false},
        {{"--video", "v.mkv", "--video-codec", "vp9"}, true, true},
    };
    for (const Case& k : cases) {
        CommandLine cl;
        std::string error;
        // A refused row ends the whole test, so the rows after it are not tried until that one is
        // mended. The two checks below let the loop go on.
        ASSERT_TRUE(parse(k.args, cl, error)) << error;
        EXPECT_EQ(cl.offline(), k.offline) << joined(k.args);
        EXPECT_EQ(cl.output.writes(), k.writes) << joined(k.args);
    }
}

// Both spellings of a value, short forms, clusters, prefixes, repeats.
TEST(CommandLine, AcceptsTheUsualSpellings)
{
    // Each row carries its own check, because the rows look at different fields. A check can also
    // cover what must stay unset, as -w does when it tests that help is still off. std::function
    // is needed to keep them in one vector, as each lambda has a type of its own.
    struct Case {
        std::vector<const char*> args;
        std::function<bool(const CommandLine&)> holds;
    };
    // A prefix works while one option matches it, so a new option can break the rows with --win,
    // --no, --disp, --vol, --over or --list-s by sharing their letters. A full name wins over
    // longer ones: --bench is accepted although --bench-json starts with it. Picture sizes come
    // from the video's height or width: 1366x768 gives 768 * 4 / 3 = 1024 wide. An even 4:3 size
    // has a width divisible by 8 and a height divisible by 6, so 1000x748 can't take 1000x750 and
    // falls to 992x744.
    const std::vector<Case> cases = {
        {{"--fps=30"}, [](const CommandLine& c) { return c.fps == 30; }},
        {{"--fps", "30", "--fps", "50"}, [](const CommandLine& c) { return c.fps == 50; }},  // the last one counts
        {{"-w"}, [](const CommandLine& c) { return c.realtime.window && !c.help; }},
        {{"-wh"}, [](const CommandLine& c) { return c.realtime.window && c.help; }},
        {{"-h"}, [](const CommandLine& c) { return c.help && !c.version; }},
        {{"-V"}, [](const CommandLine& c) { return c.version && !c.help; }},
        {{"--version"}, [](const CommandLine& c) { return c.version; }},
        {{"--win"}, [](const CommandLine& c) { return c.realtime.window; }},  // an unambiguous prefix
        {{"--capture=out", "--from=4:8", "--until", "6"},
         [](const CommandLine& c) {
             // Mixes both ways to give a value in one line. "4:8" sets order 4 and row 8, while
             // "6" leaves the row at 0.
             return c.output.captureDir == "out" && c.hasFrom && c.from.order == 4 && c.from.row == 8 && c.hasUntil &&
                    c.until.order == 6 && c.until.row == 0;
         }},
        {{"--capture", "out", "--frames=0,5-7"},
         [](const CommandLine& c) {
             // The size comes first so that && stops before element 1 is read if the list is too
             // short.
             return c.output.frames.size() == 2 && c.output.frames[1].first == 5 && c.output.frames[1].last == 7;
         }},
        {{"--video", "v.mp4"},
         [](const CommandLine& c) {
             // Without --video-size or --size the video is 800x600. The rows below show what takes
             // precedence: --video-size if given, else the --size of the picture. A join with
             // neither leaves 0x0, which videoFitFilter answers with an empty filter.
             return c.output.videoPath == "v.mp4" && c.output.videoWidth == 800 && c.output.videoHeight == 600;
         }},
        {{"--video", "v.mp4", "--video-size=1920x1080"},
         [](const CommandLine& c) { return c.output.videoWidth == 1920 && c.output.videoHeight == 1080; }},
        {{"--video=v.mp4", "--video-size", "3840x2160"},
         [](const CommandLine& c) { return c.output.videoWidth == 3840 && c.output.videoHeight == 2160; }},
        // The picture's size: asked for, or the video's 4:3 area.
        {{"--size", "1600x1200", "--capture", "d"},
         [](const CommandLine& c) { return c.picture.width == 1600 && c.picture.height == 1200 && c.picture.supersample == 1; }},
        {{"--capture", "d"}, [](const CommandLine& c) { return c.picture.width == 0 && !c.picture.native; }},
        {{"--video", "v.mp4", "--video-size", "1920x1080"},
         [](const CommandLine& c) { return c.picture.width == 1440 && c.picture.height == 1080; }},
        {{"--video", "v.mp4", "--video-size", "1366x768"},
         [](const CommandLine& c) { return c.picture.width == 1024 && c.picture.height == 768; }},
        {{"--video", "v.mp4", "--video-size", "1000x748"},  // 997 by 748 has no even 4:3
         [](const CommandLine& c) { return c.picture.width == 992 && c.picture.height == 744; }},
        {{"--video", "v.mp4", "--video-size", "320x240"},  // the smallest picture, scaled down
         [](const CommandLine& c) { return c.picture.width == 400 && c.picture.height == 300; }},
        {{"--video", "v.mp4", "--video-size", "3840x2160", "--size", "1600x1200"},
         [](const CommandLine& c) { return c.picture.width == 1600 && c.output.videoWidth == 3840; }},
        {{"--video", "v.mp4", "--size", "1600x1200"},  // the video as large as its picture
         [](const CommandLine& c) { return c.output.videoWidth == 1600 && c.output.videoHeight == 1200; }},
        {{"--join", "s1", "s2", "--video", "v.mp4"},  // the stretches' size, whatever --size drew them at
         [](const CommandLine& c) { return c.output.videoWidth == 0 && c.output.videoHeight == 0; }},
        {{"--join", "s1", "--video", "v.mp4", "--video-size", "1920x1080"},
         [](const CommandLine& c) { return c.output.videoWidth == 1920 && c.picture.width == 1440; }},
        {{"--size", "native"}, [](const CommandLine& c) { return c.picture.native && c.picture.width == 0; }},
        {{"--size", "1600x1200", "--size", "native", "-w"},
         [](const CommandLine& c) { return c.picture.native && c.picture.width == 0 && c.realtime.window; }},
        {{"--size=400x300", "--bench"}, [](const CommandLine& c) { return c.picture.width == 400; }},
        {{"--size", "4096x3072", "--bench"}, [](const CommandLine& c) { return c.picture.height == 3072; }},
        {{"--bench", "--size", "1440x1080", "--supersample", "4"},
         [](const CommandLine& c) { return c.picture.width == 1440 && c.picture.supersample == 4; }},
        {{"--capture", "d", "--supersample=2"},
         [](const CommandLine& c) { return c.picture.width == 0 && c.picture.supersample == 2; }},
        {{"--bench"}, [](const CommandLine& c) { return c.bench.on && !c.bench.json && c.bench.report.empty(); }},
        {{"--bench-json"}, [](const CommandLine& c) { return c.bench.on && c.bench.json && c.bench.report.empty(); }},
        {{"--bench-report", "r.txt"},
         [](const CommandLine& c) { return c.bench.on && !c.bench.json && c.bench.report == "r.txt"; }},
        {{"--steps"}, [](const CommandLine& c) { return c.bench.on && c.bench.steps && !c.bench.json; }},
        // The benchmark of a capture: its report says where the time went.
        {{"--bench", "--capture", "d"}, [](const CommandLine& c) { return c.bench.on && c.output.captureDir == "d"; }},
        {{"--bench-json", "--video", "v.mp4"},
         [](const CommandLine& c) { return c.bench.json && c.output.videoPath == "v.mp4"; }},
        {{"--bench-report=r.json", "--bench-json"},
         [](const CommandLine& c) { return c.bench.on && c.bench.json && c.bench.report == "r.json"; }},
        {{"--data", "/opt/demo"}, [](const CommandLine& c) { return c.dataDir == "/opt/demo"; }},
        {{"--data=share", "-w"}, [](const CommandLine& c) { return c.dataDir == "share" && c.realtime.window; }},
        {{"--display", "1"},
         [](const CommandLine& c) { return c.realtime.hasDisplay && c.realtime.display == 1 && !c.realtime.window; }},
        {{"-w", "--display=0"},
         [](const CommandLine& c) { return c.realtime.hasDisplay && c.realtime.display == 0 && c.realtime.window; }},
        {{"--disp", "63"}, [](const CommandLine& c) { return c.realtime.display == 63; }},
        {{"--no-vsync", "-w"}, [](const CommandLine& c) { return c.realtime.noVsync && c.realtime.window; }},
        {{"--no"}, [](const CommandLine& c) { return c.realtime.noVsync; }},
        {{"--capture", "out", "--jobs", "8"}, [](const CommandLine& c) { return c.jobs == 8; }},
        {{"--loop", "-w"}, [](const CommandLine& c) { return c.realtime.loop && c.realtime.window; }},
        {{"--window"}, [](const CommandLine& c) { return !c.realtime.loop; }},
        {{"--video=v.mp4", "--jobs=64"}, [](const CommandLine& c) { return c.jobs == 64; }},
        {{"--capture", "out"}, [](const CommandLine& c) { return c.jobs == 1 && !c.output.overwrite && !c.farm.any(); }},
        // A capture split for a runner: the folders of --join run on to the next option.
        {{"--plan", "8", "--json", "--until", "3"},
         [](const CommandLine& c) { return c.farm.plan == 8 && c.farm.json && c.hasUntil; }},
        {{"--plan=1"}, [](const CommandLine& c) { return c.farm.plan == 1 && !c.farm.json; }},
        {{"--stretch", "3/64", "--capture", "s3", "--fps", "5"},
         [](const CommandLine& c) { return c.farm.stretch == 3 && c.farm.stretches == 64 && c.fps == 5; }},
        {{"--stretch=1/1", "--capture", "s"}, [](const CommandLine& c) { return c.farm.stretch == 1 && c.farm.stretches == 1; }},
        {{"--join", "a", "b", "c", "--video", "v.mp4"},
         [](const CommandLine& c) {
             // --join takes folders until the next option, so --video is not swallowed as a fourth
             // one. Comparing whole vectors checks the order as well, which has to be the order
             // given.
             return c.farm.join == std::vector<std::string>{"a", "b", "c"} && c.output.videoPath == "v.mp4";
         }},
        {{"--capture", "out", "--join=a", "b", "--fps", "5"},
         [](const CommandLine& c) { return c.farm.join == std::vector<std::string>{"a", "b"} && c.fps == 5; }},
        {{"--fingerprint"}, [](const CommandLine& c) { return c.farm.fingerprint && !c.offline(); }},
        {{"-y", "--capture", "out"},
         [](const CommandLine& c) { return c.output.overwrite && c.output.captureDir == "out"; }},
        {{"-wy", "--video", "v.mp4"}, [](const CommandLine& c) { return c.output.overwrite && c.realtime.window; }},
        {{"--video", "v.mp4", "--over"}, [](const CommandLine& c) { return c.output.overwrite; }},
        // --until just after --from, or after the start without one.
        {{"--from", "5", "--until", "5:1"}, [](const CommandLine& c) { return c.until.row == 1; }},
        {{"--from", "4:63", "--until", "5"}, [](const CommandLine& c) { return c.until.order == 5; }},
        {{"--until", "0:1"}, [](const CommandLine& c) { return c.hasUntil && !c.hasFrom; }},
        // The sound while watching.
        {{"--audio-device", "Built-in Audio Analog Stereo"},
         [](const CommandLine& c) { return c.realtime.audioDevice == "Built-in Audio Analog Stereo"; }},
        {{"--audio-device=hw:1", "-w"}, [](const CommandLine& c) { return c.realtime.audioDevice == "hw:1"; }},
        {{"--volume", "0"}, [](const CommandLine& c) { return c.realtime.volume == 0; }},
        {{"--volume=100", "--loop"}, [](const CommandLine& c) { return c.realtime.volume == 100; }},
        {{"--vol", "55"}, [](const CommandLine& c) { return c.realtime.volume == 55; }},
        {{"--list-audio-devices"}, [](const CommandLine& c) { return c.listAudioDevices && !c.listScenes; }},
        {{"--list-s"}, [](const CommandLine& c) { return c.listScenes && !c.listAudioDevices; }},
        // How a video is encoded.
        {{"--video", "v.mp4"},
         [](const CommandLine& c) {
             // A crf of -1 means none was asked for, and the codec's own default applies later; 0
             // can't serve for that, because --crf 0 is a valid request. Bitrates are in bits a
             // second and k is 1000, not 1024: 128k becomes 128000.
             return c.output.videoCodec == "h264" && c.output.crf == -1 && c.output.audioBitrate == 192000;
         }},
        {{"--video", "v.mkv", "--video-codec", "h265", "--crf", "51"},
         [](const CommandLine& c) { return c.output.videoCodec == "h265" && c.output.crf == 51; }},
        {{"--video=v.webm", "--video-codec=vp9", "--crf=63"},
         [](const CommandLine& c) { return c.output.videoCodec == "vp9" && c.output.crf == 63; }},
        {{"--video", "v.mkv", "--video-codec", "av1", "--crf", "0"},
         [](const CommandLine& c) { return c.output.videoCodec == "av1" && c.output.crf == 0; }},
        {{"--video", "v.mp4", "--audio-bitrate", "128k"}, [](const CommandLine& c) { return c.output.audioBitrate == 128000; }},
        {{"--video", "v.mp4", "--audio-bitrate=96000"}, [](const CommandLine& c) { return c.output.audioBitrate == 96000; }},
        {{"--video", "v.mp4", "--audio-b", "512K"}, [](const CommandLine& c) { return c.output.audioBitrate == 512000; }},
        {{"--video", "v.mp4", "--audio-bitrate", "32k"}, [](const CommandLine& c) { return c.output.audioBitrate == 32000; }},
    };
    for (const Case& k : cases) {
        CommandLine cl;
        std::string error;
        // The error text is printed after the arguments, so a refused row shows both what was
        // given and why it failed. holds is not run on settings from a refused line.
        ASSERT_TRUE(parse(k.args, cl, error)) << joined(k.args) << error;
        EXPECT_TRUE(k.holds(cl)) << joined(k.args);
    }
}

// Each refusal names what is wrong.
TEST(CommandLine, RefusesWhatItCannotUse)
{
    // The message is a fragment, so that wording around it can change. The first row for an option
    // tends to hold a longer text and the later ones just enough to tell which check answered.
    struct Case {
        std::vector<const char*> args;
        const char* message;  // part of the error
    };
    // Some rows pass one check to reach a later one. --crf 60 is within the general 0 to 63 but
    // past h265's 51, while 64 fails the general check even with vp9. The supersample limit is on
    // the drawn size: 4096x3072 times 3 is 12288x9216, and a 3840x2160 video has a 2880x2160
    // picture, which times 3 is 8640x6480. In the cluster -wx the error names -x alone, as -w is
    // good. Positions compare by order, then row, so 5:7 is before 5:8, and equal ones are refused
    // as well.
    const std::vector<Case> cases = {
        {{"--fullscreen"}, "unknown option \"--fullscreen\""},
        {{"--fullscreen=yes"}, "unknown option \"--fullscreen\""},
        {{"-x"}, "unknown option \"-x\""},
        {{"-wx"}, "unknown option \"-x\""},
        {{"--window=yes"}, "--window takes no value"},
        {{"--bench=1"}, "--bench takes no value"},
        {{"--no-vsync=1"}, "--no-vsync takes no value"},
        {{"--ben"}, "ambiguous option \"--ben\""},
        {{"--fps", "0"}, "--fps must be"},  // no frames at all
        {{"--fps", "-5"}, "--fps must be"},
        {{"--fps", "sixty"}, "--fps must be"},
        {{"--fps="}, "--fps must be"},
        {{"--fps"}, "--fps needs a value"},
        {{"--capture"}, "--capture needs a value"},  // missing value
        {{"--capture", ""}, "--capture needs a directory"},
        {{"--capture="}, "--capture needs a directory"},
        {{"--video="}, "--video needs a file name"},
        {{"--bench-report="}, "--bench-report needs a file name"},
        {{"--data", ""}, "--data needs a directory"},
        {{"--from", "4:"}, "--from wants ORDER or ORDER:ROW"},
        {{"--from", ":4"}, "--from wants"},
        {{"--from", "4:300"}, "--from wants"},  // no such row in any pattern
        {{"--until", "x"}, "--until wants ORDER or ORDER:ROW, got \"x\""},
        {{"--frames", "5-2", "--capture", "d"}, "--frames wants"},
        {{"--frames", "1,,2", "--capture", "d"}, "--frames wants"},
        {{"--frames", "1"}, "--frames needs --capture"},  // nothing to write them to
        {{"--video-size", "1920x1080"}, "--video-size needs --video"},
        {{"--jobs", "4"}, "--jobs splits a capture: it needs --capture or --video"},
        {{"--loop", "--capture", "d"}, "--loop is for watching"},
        {{"--loop", "--bench"}, "--loop is for watching"},
        {{"--video", "v.mp4", "--loop"}, "--loop is for watching"},
        {{"--bench", "--jobs", "4"}, "--jobs splits a capture"},
        {{"--capture", "d", "--jobs", "0"}, "--jobs must be a whole number from 1 to 64"},
        {{"--capture", "d", "--jobs", "65"}, "--jobs must be"},
        {{"--capture", "d", "--jobs", "two"}, "--jobs must be"},
        {{"--video", "v.mp4", "--video-size", "1921x1080"}, "--video-size wants"},  // odd: no 4:2:0 colour planes
        {{"--video", "v.mp4", "--video-size", "1920"}, "--video-size wants"},
        {{"--video", "v.mp4", "--video-size", "0x0"}, "--video-size wants"},
        {{"--video", "v.mp4", "--video-size", "16384x8192"}, "--video-size wants"},
        {{"--video", "v.mp4", "--video-size", "1920x1080x2"}, "--video-size wants"},
        {{"--video", "v.mp4", "--video-size", "1920X1080"}, "--video-size wants"},
        // The picture's size and its supersampling.
        {{"--size", "1601x1200"}, "--size wants a 4:3 WIDTHxHEIGHT in even numbers from 400x300 to 4096x3072"},
        {{"--size", "404x303"}, "--size wants"},    // 4:3, but an odd height
        {{"--size", "1600x1000"}, "--size wants"},  // not 4:3
        {{"--size", "1920x1080"}, "--size wants"},
        {{"--size", "392x294"}, "--size wants"},    // smaller than 400x300
        {{"--size", "4104x3078"}, "--size wants"},  // larger than 4096x3072
        {{"--size", "1600X1200"}, "--size wants"},
        {{"--size", "Native"}, "--size wants"},
        {{"--size", ""}, "--size wants"},
        {{"--size"}, "--size needs a value"},
        {{"--capture", "d", "--supersample", "5"}, "--supersample wants a whole number from 2 to 4, got \"5\""},
        {{"--capture", "d", "--supersample", "1"}, "--supersample wants"},
        {{"--capture", "d", "--supersample", "two"}, "--supersample wants"},
        {{"--supersample", "2"}, "--supersample filters a capture, a video or the benchmark"},
        {{"--supersample", "2", "--size", "native"}, "--supersample filters"},
        {{"--size", "native", "--capture", "d"}, "--size native is the display's"},
        {{"--size", "native", "--bench"}, "--size native is the display's"},
        {{"--video", "v.mp4", "--video-size", "1280x720", "--size", "1600x1200"},
         "--size 1600x1200 does not fit in --video-size 1280x720"},
        {{"--video", "v.mp4", "--video-size", "1600x1080", "--size", "1600x1200"}, "does not fit"},  // too tall only
        {{"--bench", "--size", "4096x3072", "--supersample", "3"},
         "--supersample 3 would draw 12288x9216 pixels, past 8192x6144"},
        {{"--video", "v.mp4", "--video-size", "3840x2160", "--supersample", "3"}, "would draw 8640x6480 pixels"},
        {{"--plan", "4", "--size", "1600x1200"}, "--plan, --join and --fingerprint draw none"},
        {{"--fingerprint", "--supersample", "2"}, "--plan, --join and --fingerprint draw none"},
        {{"--display", "-1"}, "--display wants a display number from 0 to 63, got \"-1\""},
        {{"--display", "64"}, "--display wants"},
        {{"--display", "first"}, "--display wants"},
        {{"--display"}, "--display needs a value"},
        {{"--d", "1"}, "ambiguous option \"--d\": it could be --data --display"},
        {{"--display", "1", "--capture", "d"}, "--display picks a screen for the real-time run"},
        {{"--bench", "--display", "0"}, "--display picks a screen"},
        {{"--video", "v.mp4", "--display", "0"}, "--display picks a screen"},
        {{"-y"}, "--overwrite replaces a capture or a video: it needs --capture or --video"},
        {{"--overwrite", "--bench"}, "--overwrite replaces a capture or a video"},
        // A stretch that ends where it starts, or before, holds nothing.
        {{"--capture", "d", "--until", "2", "--from", "5"}, "--until 2:0 is not after --from 5:0"},
        {{"--from", "5:8", "--until", "5:8"}, "--until 5:8 is not after --from 5:8"},
        {{"--from", "5:8", "--until", "5:7"}, "--until 5:7 is not after --from 5:8"},
        {{"--video", "v.mp4", "--until", "0"}, "--until 0:0 is not after the song's start"},
        // The sound while watching.
        {{"--audio-device", ""}, "--audio-device needs a device name"},
        {{"--audio-device"}, "--audio-device needs a value"},
        {{"--volume", "101"}, "--volume wants a whole number from 0 to 100, got \"101\""},
        {{"--volume", "-1"}, "--volume wants"},
        {{"--volume", "half"}, "--volume wants"},
        {{"--volume", "50%"}, "--volume wants"},
        {{"--volume="}, "--volume wants"},
        {{"--volume", "50", "--capture", "d"}, "--audio-device and --volume are for watching"},
        {{"--video", "v.mp4", "--audio-device", "x"}, "--audio-device and --volume are for watching"},
        {{"--bench", "--volume", "10"}, "are for watching"},
        {{"--list-audio-devices=yes"}, "--list-audio-devices takes no value"},
        {{"--list"}, "ambiguous option \"--list\": it could be --list-audio-devices --list-scenes"},
        // How a video is encoded.
        {{"--video", "v.mp4", "--video-codec", "mpeg2"}, "--video-codec wants h264, h265, vp9 or av1, got \"mpeg2\""},
        {{"--video", "v.mp4", "--video-codec", "H264"}, "--video-codec wants"},
        {{"--video", "v.mp4", "--video-codec", "libx264"}, "--video-codec wants"},  // a codec, not an encoder
        {{"--video", "v.mp4", "--video-codec="}, "--video-codec wants"},
        {{"--video-codec", "vp9"}, "they need --video"},
        {{"--crf", "20", "--capture", "d"}, "they need --video"},
        {{"--audio-bitrate", "128k"}, "they need --video"},
        {{"--video", "v.mp4", "--crf", "52"}, "--crf 52 is past h264's range of 0 to 51"},
        {{"--video", "v.mp4", "--video-codec", "h265", "--crf", "60"}, "--crf 60 is past h265's range"},
        {{"--video", "v.mkv", "--video-codec", "vp9", "--crf", "64"}, "--crf wants a whole number from 0 to 63"},
        {{"--video", "v.mp4", "--crf", "-1"}, "--crf wants"},
        {{"--video", "v.mp4", "--crf", "18.5"}, "--crf wants"},
        {{"--video", "v.mp4", "--audio-bitrate", "31k"}, "--audio-bitrate wants bits a second from 32k to 512k"},
        {{"--video", "v.mp4", "--audio-bitrate", "513k"}, "--audio-bitrate wants"},
        {{"--video", "v.mp4", "--audio-bitrate", "128kb"}, "--audio-bitrate wants"},
        {{"--video", "v.mp4", "--audio-bitrate", "k"}, "--audio-bitrate wants"},
        {{"--video", "v.mp4", "--audio-bitrate", "1M"}, "--audio-bitrate wants"},
        {{"--video", "v.mp4", "--audio-bitrate", "99999999999999999999k"}, "--audio-bitrate wants"},
        {{"--plan", "0"}, "--plan wants a whole number from 1 to 64, got \"0\""},
        {{"--plan", "65"}, "--plan wants"},
        {{"--plan", "2", "--capture", "d"}, "--plan prints and writes nothing"},
        {{"--json"}, "--json prints the plan: it needs --plan"},
        {{"--stretch", "0/3", "--capture", "d"}, "--stretch wants K/N, stretch K of N from 1 to 64, got \"0/3\""},
        {{"--stretch", "4/3", "--capture", "d"}, "--stretch wants K/N"},
        {{"--stretch", "1/65", "--capture", "d"}, "--stretch wants K/N"},
        {{"--stretch", "3", "--capture", "d"}, "--stretch wants K/N"},
        {{"--stretch", "1/x", "--capture", "d"}, "--stretch wants K/N"},
        {{"--stretch", "1/2"}, "--stretch renders into a folder for --join: it needs --capture and no --video"},
        {{"--stretch", "1/2", "--capture", "d", "--video", "v.mp4"}, "--stretch renders into a folder"},
        {{"--stretch", "1/2", "--capture", "d", "--jobs", "2"}, "--jobs and --bench do not go"},
        {{"--join", "a", "b"}, "--join needs --capture or --video to join into"},
        {{"--join", "a", "--video", "o.mp4", "--from", "1"}, "--join takes where its stretches are"},
        {{"--join", "", "--capture", "o"}, "--join needs the stretches' folders"},
        {{"--fingerprint", "--fps", "60"}, "--fingerprint renders frames of its own"},
        {{"--fingerprint", "--video", "v.mp4"}, "--fingerprint prints and writes nothing"},
        {{"--fingerprint", "--plan", "2"}, "--plan, --stretch, --join and --fingerprint are runs of their own"},
        {{"--join", "a", "--capture", "o", "--stretch", "1/2"}, "are runs of their own"},
        {{"window"}, "unexpected argument \"window\""},
        {{"-w", "--", "--fps"}, "unexpected argument \"--fps\""},
    };
    for (const Case& k : cases) {
        CommandLine cl;
        std::string error;
        // EXPECT, unlike the ASSERT of the tables above, lets the remaining rows run, so one pass
        // lists all the refusals that have gone wrong.
        EXPECT_FALSE(parse(k.args, cl, error)) << joined(k.args);
        // The right refusal matters, not just a refusal: a row could otherwise pass because some
        // other check turned it down. An empty message would be found at position 0 and prove
        // nothing, so a new row needs real text.
        EXPECT_NE(error.find(k.message), std::string::npos) << joined(k.args) << "-> " << error;
    }
}

// Relative output paths are tied to the folder the program was started in. makePathsAbsolute
// therefore has to run while that folder is still the current one.
TEST(CommandLine, OutputPathsBecomeAbsoluteAndTheRestStaysAsGiven)
{
    CommandLine cl;
    std::string error;
    ASSERT_TRUE(parse({"--capture", "shots", "--data", "share"}, cl, error)) << error;
    makePathsAbsolute(cl);
    // The expected path is built from the current folder at run time, so the test works from
    // whatever folder it is started in.
    EXPECT_EQ(cl.output.captureDir, (std::filesystem::current_path() / "shots").string());
    EXPECT_EQ(cl.dataDir, "share");  // read before the folder changes
    // An option that was not given has to stay empty. Joined to the current folder it would turn
    // into a path and look like a request for a video, and likewise for the report below.
    EXPECT_TRUE(cl.output.videoPath.empty());
    EXPECT_TRUE(cl.bench.report.empty());
    // Parses into the same CommandLine again. Just farm.join is looked at afterwards, so the check
    // doesn't depend on whether the earlier capture folder is still set.
    ASSERT_TRUE(parse({"--join", "s1", "/farm/s2", "--video", "v.mp4"}, cl, error)) << error;
    makePathsAbsolute(cl);
    // The relative folder gets the current one in front, the absolute one is left alone, and their
    // order is kept. The extra parentheses are needed: the preprocessor doesn't group by braces,
    // so it would take the comma inside them as one between macro arguments.
    EXPECT_EQ(cl.farm.join, (std::vector<std::string>{(std::filesystem::current_path() / "s1").string(), "/farm/s2"}));
}

// What --video-size gives ffmpeg: the picture centred, the rest black; as
// it is where it fits (never scaled up), else at the largest even size
// that fits.
TEST(VideoSize, PictureFitsWithItsAspectKept)
{
    // The first pair is the picture as drawn, the second the video it goes into. The filter text
    // is compared in full, so its order counts too: scale if needed, then pad with the video's
    // size and the picture's left and top offset, then setsar=1 for square pixels.
    struct Case {
        int pictureWidth, pictureHeight, width, height;
        const char* filter;
    };
    // Offsets are half of what is left over: 800x600 in 1920x1080 gives (1920 - 800) / 2 = 560 and
    // (1080 - 600) / 2 = 240. Too large a picture is first limited by the tighter side: 1600x1200
    // in 1080x1920 is cut to 1080 wide, so 1080 * 3 / 4 = 810 high, with 555 above. Sizes are kept
    // even but offsets may be odd, as 171 and 555 are. A picture of exactly the video's size gets
    // no filter, whereas one scaled to fill it still gets a pad with zero offsets.
    const std::vector<Case> cases = {
        {1440, 1080, 1920, 1080, "pad=1920:1080:240:0:black,setsar=1"},  // drawn at the video's 4:3 area
        {2880, 2160, 3840, 2160, "pad=3840:2160:480:0:black,setsar=1"},
        {800, 600, 1920, 1080, "pad=1920:1080:560:240:black,setsar=1"},  // --size 800x600: not scaled up
        {800, 600, 1080, 1920, "pad=1080:1920:140:660:black,setsar=1"},  // bars on all four sides
        {1600, 1200, 1080, 1920, "scale=1080:810:flags=lanczos,pad=1080:1920:0:555:black,setsar=1"},  // larger: down
        {1600, 1200, 1366, 768, "scale=1024:768:flags=lanczos,pad=1366:768:171:0:black,setsar=1"},
        {1600, 1200, 1000, 748, "scale=996:748:flags=lanczos,pad=1000:748:2:0:black,setsar=1"},  // 997.3 rounded down to even
        {800, 600, 400, 300, "scale=400:300:flags=lanczos,pad=400:300:0:0:black,setsar=1"},
        {800, 600, 800, 600, ""},  // as it comes
        {800, 600, 0, 0, ""},      // no size asked for
    };
    for (const Case& c : cases)
        EXPECT_EQ(videoFitFilter(c.pictureWidth, c.pictureHeight, c.width, c.height), c.filter)
            << c.pictureWidth << "x" << c.pictureHeight << " in " << c.width << "x" << c.height;
}

// The encoder for a codec is one ffmpeg lists as a video encoder: the
// first of the codec's in the list, nothing for a name that is only part
// of another's or an audio encoder's.
TEST(VideoCodec, EncoderIsPickedFromFfmpegsList)
{
    // Holds an encoder for each of the codecs, below heading lines like those ffmpeg prints. "
    // V..... = Video" starts with a video encoder's flags but is part of the legend. libaom-av1 is
    // listed before libsvtav1 on purpose, see the av1 row.
    const std::string full =
        "Encoders:\n"
        " V..... = Video\n"
        " ------\n"
        " V....D libaom-av1           libaom AV1 (codec av1)\n"
        " V..... libsvtav1            SVT-AV1 encoder (codec av1)\n"
        " V....D libx264              libx264 H.264 (codec h264)\n"
        " V....D libx265              libx265 H.265 / HEVC (codec hevc)\n"
        " V....D libvpx-vp9           libvpx VP9 (codec vp9)\n";
    // Near misses. libx264rgb begins with libx264 but is another encoder, libx265 has the A of an
    // audio encoder, and libvpx-vp9 appears only in the description of mpeg4. A plain text search
    // would accept all three; the name column has to match as a whole, on a line flagged V.
    const std::string sparse =
        " V....D libx264rgb           libx264 H.264 RGB (codec h264)\n"
        " V....D libaom-av1           libaom AV1 (codec av1)\n"
        " A..... libx265              not a video encoder\n"
        " V....D mpeg4                MPEG-4 part 2, mentions libvpx-vp9 \n";
    struct Case {
        const char* codec;
        // A reference, so the rows share the two lists without copying them. Whatever a row names
        // here must outlive the table; a string made on the spot in a row would be gone before the
        // loop reads it.
        const std::string& list;
        const char* encoder;
    };
    // With the full list av1 gives libsvtav1 although libaom-av1 stands above it: the codec's
    // order of preference decides, not ffmpeg's. With the sparse list av1 falls back to
    // libaom-av1, and the other codecs get an empty string, which means that no encoder was found.
    const std::vector<Case> cases = {
        {"h264", full, "libx264"},  {"h265", full, "libx265"}, {"vp9", full, "libvpx-vp9"},
        {"av1", full, "libsvtav1"}, {"h264", sparse, ""},      {"h265", sparse, ""},
        {"vp9", sparse, ""},        {"av1", sparse, "libaom-av1"},
    };
    for (const Case& c : cases) {
        const VideoCodec* codec = findVideoCodec(c.codec);
        // Has to come before the dereference below, as an unknown name gives a null pointer.
        ASSERT_NE(codec, nullptr) << c.codec;
        EXPECT_EQ(pickVideoEncoder(*codec, c.list), c.encoder) << c.codec;
    }
    // An unknown codec is reported as null and not replaced by a default, which lets a caller tell
    // a mistyped name from a valid one.
    EXPECT_EQ(findVideoCodec("mpeg2"), nullptr);
}

// The default encode is the one every video so far was made with, so that
// a video without the new options has the same bytes as before.
TEST(VideoCodec, TheDefaultEncodeIsUnchangedAndTheCrfReachesTheEncoder)
{
    const VideoCodec* h264 = findVideoCodec("h264");
    ASSERT_NE(h264, nullptr);
    const std::vector<std::string> before = {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p"};
    // -1 stands for no --crf, and h264 then gets 18. Whole lists are compared, so an argument
    // added, dropped or moved fails here, even one that looks harmless: it could change the bytes
    // of the default video.
    EXPECT_EQ(videoEncodeArgs(*h264, "libx264", -1), before);
    for (const char* name : {"h264", "h265", "vp9", "av1"}) {
        const VideoCodec* codec = findVideoCodec(name);
        ASSERT_NE(codec, nullptr);
        // Takes each codec's preferred encoder with a crf of 27. That is a valid value for all
        // four, and differs from h264's default of 18, so the default can't pass for it.
        const std::vector<std::string> args = videoEncodeArgs(*codec, codec->encoders[0], 27);
        const auto crf = std::find(args.begin(), args.end(), "-crf");
        // Stops before the next line reads the element after "-crf", which can't be done from the
        // end of the list.
        ASSERT_NE(crf, args.end()) << name;
        EXPECT_EQ(*(crf + 1), "27") << name;
        // The encoder's name has to follow the first argument directly, as "-c:v" and "libx264" do
        // in the list above.
        EXPECT_EQ(args[1], codec->encoders[0]) << name;
        // Keeps the codec table consistent: a default above the maximum would be used without
        // --crf, yet refused when given as one.
        EXPECT_LE(codec->defaultCrf, codec->maxCrf) << name;
    }
    // Whole thousands are shortened with k. 96500 is not one, so it stays in plain digits and
    // doesn't lose its last 500 to rounding.
    EXPECT_EQ(bitrateText(192000), "192k");
    EXPECT_EQ(bitrateText(96500), "96500");
}

TEST(FrameList, ParsesSinglesAndRanges)
{
    std::vector<FrameRange> ranges;
    // Gives a range for each entry, and a single number is a range whose first and last are the
    // same.
    ASSERT_TRUE(parseFrameList("0,10,100-120", ranges));
    // Both ends belong to a range. The ranges are captured by reference, so the lambda reads the
    // list that was just parsed.
    auto listed = [&](uint64_t frame) {
        for (const FrameRange& r : ranges)
            if (frame >= r.first && frame <= r.last) return true;
        return false;
    };
    // Covers the singles, both ends of 100-120 and a frame in its middle.
    for (uint64_t in : {0, 10, 100, 110, 120}) EXPECT_TRUE(listed(in)) << in;
    // Mostly the direct neighbours of the listed frames, 99 and 121 among them, where a bound that
    // is off by one would show.
    for (uint64_t out : {1, 9, 11, 99, 121, 100000}) EXPECT_FALSE(listed(out)) << out;
    // Neither spaces, signs, open ranges nor empty entries are let through, and a range may not
    // run backwards. The last one, about 10 to the power of 20, is past what 64 bits hold (about
    // 1.8 times 10 to the 19) and has to be refused instead of wrapping round to a small frame
    // number.
    for (const char* bad : {"", "a", "5-3", "1,,2", "-4", "3-", "1-2-3", "7,", " 7", "99999999999999999999"}) {
        // Starts with one range so that a change would show. In "7," and "1,,2" a good entry comes
        // before the bad one, so the parser can't simply append to the caller's list as it reads.
        std::vector<FrameRange> kept = {{4, 5}};
        EXPECT_FALSE(parseFrameList(bad, kept)) << bad;
        ASSERT_EQ(kept.size(), 1u) << "a refused list leaves the old one: " << bad;
    }
}

TEST(BenchReport, PercentilesByNearestRank)
{
    std::vector<uint32_t> v;
    // Fills in 100 down to 1, so percentile has to find the order itself and can't count on sorted
    // input. Each value is also its own rank, which makes the results easy to read. The loop stops
    // at 1 because i is unsigned: with i >= 0 it would wrap round and not end.
    for (uint32_t i = 100; i >= 1; --i) v.push_back(i);
    // Nearest rank takes a value that is really in the list, with no averaging: 0.5 of 100 is rank
    // 50, so the answer is 50 and not 50.5.
    EXPECT_EQ(percentile(v, 0.5), 50u);
    EXPECT_EQ(percentile(v, 0.99), 99u);
    EXPECT_EQ(percentile(v, 1.0), 100u);
    // With one sample the rank 0.99 is rounded up to 1, so that sample is the answer for a high
    // percentile too.
    EXPECT_EQ(percentile({7}, 0.99), 7u);
    // An empty list has no rank to take and gives 0, so a caller needn't check for samples first.
    // A result of 0 may therefore also mean that nothing was measured.
    EXPECT_EQ(percentile({}, 0.5), 0u);
}

}  // namespace
