// Capture mode through its interface: numbered PNG frames read back from the
// GL buffer, the WAV in lockstep with the frames, the music position per
// frame against the tempo, sleeps as repeated frames, the frame filter,
// bit-identical reruns, the video through ffmpeg, and refused settings.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <IL/il.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/app_clock.h"
#include "platform/app_window.h"
#include "platform/capture.h"
#include "platform/music.h"
#include "platform/video_pipe.h"
#include "tests/platform/test_module.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened comes back as an empty vector, not as an error, so a caller that
// depends on the contents also has to check existence or size.
std::vector<uint8_t> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads four bytes, lowest first, as WAV headers store numbers. There is no range check: `at + 3`
// must lie inside `bytes`. The top byte is widened to unsigned before the shift because a value of
// 128 or more shifted by 24 does not fit a signed int.
uint32_t u32At(const std::vector<uint8_t>& bytes, size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// The test's "demo": a loading frame, a 100 ms pause, then the song plays
// for `frames` frames, each showing a colour of its own over a fixed band.
struct DemoRun {
    int fps = 60;
    int frames = 40;
    TestSong song{3, 32, 150, 3};
    static constexpr int PauseMs = 100;
    static constexpr int Width = 64, Height = 48;

    // Rounds the pause to the nearest whole frame: at 60 fps (6000 + 500) / 1000 = 6 frames, at 25
    // fps (2500 + 500) / 1000 = 3, where 2.5 goes up.
    int pauseFrames() const { return (PauseMs * fps + 500) / 1000; }
    // The loading frame is number 0 and the pause follows it, so at 60 fps the song starts at
    // frame 1 + 6 = 7.
    int firstSongFrame() const { return 1 + pauseFrames(); }
    int totalFrames() const { return firstSongFrame() + frames; }
};

struct RunResult {
    std::vector<int> linearRows;  // per song frame: order * rows + row, as read before drawing it
    CaptureStats stats;
};

// The red channel repeats every eight frames, so two frames whose numbers differ by a multiple of
// eight look the same. Tests that compare pictures have to pick frames that differ modulo 8.
void drawFrame(int frame)
{
    // glClear respects the scissor box, so the test must be off for the colour to reach the whole
    // picture.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(static_cast<float>(frame % 8) / 7.0f, 0.25f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // A white band over the top quarter tells which way up the picture is.
    glEnable(GL_SCISSOR_TEST);
    // GL counts the scissor box from the bottom: y = 36 and height 12 cover the upper quarter of a
    // 48-row window.
    glScissor(0, DemoRun::Height * 3 / 4, DemoRun::Width, DemoRun::Height / 4);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

class CaptureTest : public testing::Test {
protected:
    void SetUp() override
    {
        // SDL picks its video driver when video starts, so this has to be set before capture()
        // creates the window. The offscreen driver needs no display.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        root = makeTempDir();
        songPath = root + "/song.it";
    }

    // Also runs after a test that failed or never started a capture, so the result of captureEnd
    // is ignored. The offline sound output and the clock are process-wide choices that would
    // otherwise carry over into the next test.
    void TearDown() override
    {
        std::string ignored;
        captureEnd(ignored);
        destroyAppWindow();
        soundClose();
        soundUseOfflineOutput(false);
        appUseRealClock();
        fs::remove_all(root);
    }

    // Captures `run` with `settings` (fps taken from the run).
    RunResult capture(const DemoRun& run, CaptureSettings settings)
    {
        RunResult result;
        settings.fps = run.fps;
        settings.progress = false;
        // Saved once per test, so a second capture plays the same file as the first.
        if (!fs::exists(songPath)) it::saveModule(makeTestModule(run.song), songPath);
        std::string error;
        // This method returns a value, and gtest's ASSERT macros need a void function, so failures
        // here are recorded and the run goes on.
        EXPECT_TRUE(captureBegin(settings, error)) << error;
        EXPECT_TRUE(captureActive());
        EXPECT_TRUE(createAppWindow("capture", DemoRun::Width, DemoRun::Height, 24, AppFlagOpenGL | AppFlagFullScreen));
        soundInit(44100, 64, 2);
        MusicModule* module = musicLoadSong(songPath.c_str());
        EXPECT_NE(module, nullptr);
        drawFrame(0);
        swapAppBuffers();
        const uint64_t wallBefore = appWallMicros();
        appSleep(DemoRun::PauseMs);
        // The 100 ms pause must pass on the capture's clock while taking less than half of that in
        // real time.
        EXPECT_LT(appWallMicros() - wallBefore, 50000u) << "a capture pause does not wait";
        musicPlaySong(module);
        for (int i = 0; i < run.frames; ++i) {
            // Time follows from the frame number, not from adding up steps: the first song frame
            // at 60 fps is 7, so the clock must read 7 * 1000 / 60 = 116 ms.
            EXPECT_EQ(appTime(), static_cast<uint32_t>((run.firstSongFrame() + i) * 1000 / run.fps));
            // Read before the swap, so the position reflects the sound rendered up to the previous
            // frame; the lockstep test computes its expected rows on that basis.
            result.linearRows.push_back(musicGetOrder(module) * run.song.rows + musicGetRow(module));
            drawFrame(run.firstSongFrame() + i);
            swapAppBuffers();
        }
        // Taken while the capture is still running, before captureEnd closes it.
        result.stats = captureStats();
        EXPECT_TRUE(captureEnd(error)) << error;
        EXPECT_FALSE(captureActive());
        musicFreeSong(module);
        // Sound and window are closed here and not left to TearDown, so that a test can call
        // capture() twice and start afresh each time.
        soundClose();
        destroyAppWindow();
        return result;
    }

    std::string root;
    std::string songPath;
};

TEST_F(CaptureTest, FramesSoundAndPositionInLockstep)
{
    const DemoRun run;
    const std::string dir = root + "/shots";
    CaptureSettings settings;
    settings.directory = dir;
    const RunResult result = capture(run, settings);

    // One PNG per frame, numbered from 0, nothing more.
    EXPECT_EQ(result.stats.frames, static_cast<uint64_t>(run.totalFrames()));
    EXPECT_EQ(result.stats.framesWritten, static_cast<uint64_t>(run.totalFrames()));
    int pngs = 0;
    for (const auto& entry : fs::directory_iterator(dir)) pngs += entry.path().extension() == ".png";
    EXPECT_EQ(pngs, run.totalFrames());
    EXPECT_TRUE(fs::exists(dir + "/frame_000000.png"));
    // The run has 1 + 6 + 40 = 47 frames, so 46 is the last number.
    EXPECT_TRUE(fs::exists(dir + "/frame_000046.png"));

    // The sound: 44100 / fps frames per picture, silent until the song plays.
    const std::vector<uint8_t> wav = readFile(dir + "/audio.wav");
    const uint64_t soundFrames = static_cast<uint64_t>(run.totalFrames()) * 44100 / run.fps;
    // A 44-byte header, then four bytes per sound frame. 47 pictures at 60 fps take 47 * 735 =
    // 34545 sound frames, or 138180 bytes of data.
    ASSERT_EQ(wav.size(), 44 + soundFrames * 4);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // In a WAV header of this size the sample rate stands at byte 24 and the length of the data at
    // byte 40.
    EXPECT_EQ(u32At(wav, 24), 44100u);
    EXPECT_EQ(u32At(wav, 40), soundFrames * 4);
    EXPECT_EQ(result.stats.audioFrames, soundFrames);
    // 735 is 44100 / 60, the sound of one picture. With seven pictures before the song, its first
    // byte is 44 + 7 * 735 * 4 = 20624.
    const size_t songStart = 44 + static_cast<size_t>(run.firstSongFrame()) * 735 * 4;
    EXPECT_TRUE(std::all_of(wav.begin() + 44, wav.begin() + static_cast<std::ptrdiff_t>(songStart),
                            [](uint8_t b) { return b == 0; }));
    EXPECT_GT(std::count_if(wav.begin() + static_cast<std::ptrdiff_t>(songStart), wav.end(),
                            [](uint8_t b) { return b != 0; }),
              1000);

    // Each frame reads the position of the sound rendered before it.
    const int perRow = run.song.framesPerRow();
    for (int i = 0; i < run.frames; ++i) {
        const int rendered = i * 44100 / run.fps;  // since play
        // The row is that of the last sound frame rendered, hence the minus one: when exactly
        // `perRow` frames are done, the position is still row 0, and it moves to row 1 with the
        // next one. Before anything is rendered the song stands at row 0.
        const int expected = rendered == 0 ? 0 : (rendered - 1) / perRow;
        EXPECT_EQ(result.linearRows[static_cast<size_t>(i)], expected) << "song frame " << i;
    }
    EXPECT_GT(result.linearRows.back(), 10) << "the song got somewhere";
}

TEST_F(CaptureTest, PicturesAreTheBackBufferTopRowFirst)
{
    const DemoRun run;
    const std::string dir = root + "/shots";
    CaptureSettings settings;
    settings.directory = dir;
    capture(run, settings);

    ilInit();
    // Makes DevIL hand out rows from the top whatever order the file uses, so `y` in `pixel`
    // counts downwards from the top edge.
    ilEnable(IL_ORIGIN_SET);
    ilOriginFunc(IL_ORIGIN_UPPER_LEFT);
    // Gives an empty vector when the picture cannot be loaded or converted, which matches none of
    // the expected colours, so a missing file fails the comparison.
    auto pixel = [&](int frame, int x, int y) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%06d.png", frame);
        ILuint image = 0;
        ilGenImages(1, &image);
        ilBindImage(image);
        std::vector<int> rgb;
        if (ilLoadImage((dir + name).c_str()) && ilConvertImage(IL_RGB, IL_UNSIGNED_BYTE)) {
            EXPECT_EQ(ilGetInteger(IL_IMAGE_WIDTH), DemoRun::Width);
            EXPECT_EQ(ilGetInteger(IL_IMAGE_HEIGHT), DemoRun::Height);
            const ILubyte* data = ilGetData() + (y * DemoRun::Width + x) * 3;
            rgb = {data[0], data[1], data[2]};
        }
        ilDeleteImages(1, &image);
        return rgb;
    };
    const std::vector<int> white = {255, 255, 255};
    EXPECT_EQ(pixel(0, 5, 2), white) << "the band is at the top";
    // Frame 0 has no red; 0.25 and 0.5 of 255 are 63.75 and 127.5, stored as 64 and 128.
    EXPECT_EQ(pixel(0, 5, DemoRun::Height - 2), (std::vector<int>{0, 64, 128}));
    const int song = run.firstSongFrame();
    // Song frame 7 + 3 = 10 has red 2/7, and 2 * 255 / 7 is 72.86. Integer division gives 72, and
    // the added 1 makes up for the rounding to 73. Another frame may need a different correction
    // if its fraction is below one half.
    EXPECT_EQ(pixel(song + 3, 5, DemoRun::Height - 2), (std::vector<int>{(song + 3) % 8 * 255 / 7 + 1, 64, 128}));
    // The pause repeats the last picture.
    EXPECT_EQ(readFile(dir + "/frame_000000.png"), readFile(dir + "/frame_000006.png"));
    // Frame 7 is the first of the song and has full red where frame 0 has none.
    EXPECT_NE(readFile(dir + "/frame_000000.png"), readFile(dir + "/frame_000007.png"));
}

TEST_F(CaptureTest, TwoCapturesAreIdentical)
{
    DemoRun run;
    run.fps = 30;
    CaptureSettings first, second;
    first.directory = root + "/first";
    second.directory = root + "/second";
    capture(run, first);
    capture(run, second);
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(first.directory)) {
        const fs::path twin = fs::path(second.directory) / entry.path().filename();
        ASSERT_TRUE(fs::exists(twin)) << twin;
        EXPECT_EQ(readFile(entry.path()), readFile(twin)) << entry.path().filename();
        ++compared;
    }
    // At 30 fps the run has 1 + 3 + 40 = 44 frames, so 45 files are compared. The count keeps the
    // loop from passing on an empty or short directory.
    EXPECT_EQ(compared, run.totalFrames() + 1);  // and audio.wav
}

TEST_F(CaptureTest, FrameFilterWritesOnlyListedFrames)
{
    const DemoRun run;
    CaptureSettings settings;
    settings.directory = root + "/some";
    std::string error;
    // Frame 1000 lies beyond the 47 of this run: listing it is accepted and simply yields no file.
    // The blank after the comma is accepted too.
    ASSERT_TRUE(parseFrameList("0, 10,20-22,1000", settings.frameFilter, error)) << error;
    const RunResult result = capture(run, settings);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(settings.directory)) names.push_back(entry.path().filename());
    // A directory iterator gives its entries in no set order.
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {"audio.wav", "frame_000000.png", "frame_000010.png",
                                               "frame_000020.png", "frame_000021.png", "frame_000022.png"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(result.stats.frames, static_cast<uint64_t>(run.totalFrames()));
    EXPECT_EQ(fs::file_size(settings.directory + "/audio.wav"),
              44 + static_cast<uint64_t>(run.totalFrames()) * 735 * 4) << "the sound stays whole";
}

TEST_F(CaptureTest, BenchWritesNothing)
{
    const DemoRun run;
    // Settings with neither a directory nor a video file still run the whole capture, clock and
    // sound included, with nothing stored.
    const RunResult result = capture(run, CaptureSettings{});
    EXPECT_EQ(result.stats.frames, static_cast<uint64_t>(run.totalFrames()));
    EXPECT_EQ(result.stats.framesWritten, 0u);
    EXPECT_GT(result.linearRows.back(), 10) << "the music advances offline";
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root)) ++files;
    EXPECT_EQ(files, 1) << "only the song";
}

TEST_F(CaptureTest, VideoThroughFfmpeg)
{
    const std::string ffprobe = findProgram("ffprobe");
    if (findProgram("ffmpeg").empty() || ffprobe.empty()) GTEST_SKIP() << "ffmpeg is not installed";
    DemoRun run;
    run.fps = 25;
    run.frames = 20;
    CaptureSettings settings;
    settings.videoFile = root + "/demo.mp4";
    capture(run, settings);
    ASSERT_TRUE(fs::exists(settings.videoFile));
    EXPECT_FALSE(fs::exists(settings.videoFile + ".audio.wav")) << "temporary files are removed";
    EXPECT_FALSE(fs::exists(settings.videoFile + ".video.mp4"));
    const std::string streams = root + "/streams.txt";
    std::string error;
    // ffprobe lists the streams; its output goes to a file through -o.
    ASSERT_TRUE(runProgram(ffprobe, {"-v", "error", "-show_entries", "stream=codec_type,width,nb_frames", "-of",
                                     "csv=p=0", "-o", streams, settings.videoFile},
                           error))
        << error;
    const std::vector<uint8_t> text = readFile(streams);
    const std::string listing(text.begin(), text.end());
    // With these options ffprobe prints the type, width and frame count of the video separated by
    // commas. At 25 fps that is 1 + 3 + 20 = 24 frames, so the text sought is "video,64,24".
    EXPECT_NE(listing.find("video,64," + std::to_string(run.totalFrames())), std::string::npos) << listing;
    EXPECT_NE(listing.find("audio"), std::string::npos) << listing;
}

TEST_F(CaptureTest, RefusedSettingsChangeNothing)
{
    std::ofstream(root + "/plain.txt") << "a file";
    // An empty directory that serves as the whole PATH, so that no ffmpeg can be found even where
    // one is installed.
    const std::string emptyPath = root + "/nobin";
    fs::create_directory(emptyPath);
    struct Case {
        std::string directory, video;
        int fps;
        std::string path;  // PATH while checking
        std::string message;
    };
    // The rates lie just outside 1 to 1000. A missing directory is refused when its parent is a
    // plain file or is missing as well. The last case has a usable directory and fails on ffmpeg
    // alone, which shows that the check comes before the directory is made.
    const Case cases[] = {
        {root + "/a", "", 0, "", "frame rate 0"},
        {root + "/a", "", 1001, "", "frame rate 1001"},
        {root + "/plain.txt", "", 60, "", "is not a directory"},
        {root + "/plain.txt/sub", "", 60, "", "is not a writable directory"},
        {root + "/missing/deeper", "", 60, "", "is not a writable directory"},
        {"", root + "/plain.txt/demo.mp4", 60, "", "is not a writable directory"},
        {root + "/a", root + "/demo.mp4", 60, emptyPath, "ffmpeg is not installed"},
    };
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    for (const Case& c : cases) {
        CaptureSettings settings;
        settings.directory = c.directory;
        settings.videoFile = c.video;
        settings.fps = c.fps;
        if (!c.path.empty()) setenv("PATH", c.path.c_str(), 1);
        std::string error;
        const bool began = captureBegin(settings, error);
        // Restored before the checks, so PATH is back whatever they find.
        setenv("PATH", savedPath.c_str(), 1);
        EXPECT_FALSE(began) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_FALSE(captureActive());
        EXPECT_FALSE(appClockIsVirtual());
        EXPECT_FALSE(fs::exists(root + "/a")) << "nothing made for " << c.message;
    }
}

TEST(FrameList, ParsesSinglesAndRanges)
{
    CaptureFrameFilter filter;
    std::string error;
    ASSERT_TRUE(parseFrameList("0,10,100-120", filter, error)) << error;
    for (uint64_t in : {0, 10, 100, 110, 120}) EXPECT_TRUE(filter(in)) << in;
    for (uint64_t out : {1, 9, 11, 99, 121, 100000}) EXPECT_FALSE(filter(out)) << out;
    // Covers empty items (also after a trailing comma), signs, reversed and half-open ranges, and
    // a number too large for 64 bits.
    for (const char* bad : {"", "a", "5-3", "1,,2", "-4", "3-", "1-2-3", "7,", "99999999999999999999"}) {
        // Otherwise the message of the previous bad list could satisfy the check below.
        error.clear();
        EXPECT_FALSE(parseFrameList(bad, filter, error)) << bad;
        EXPECT_NE(error.find("bad frame list item"), std::string::npos) << bad << ": " << error;
    }
}

TEST(CaptureSound, FramesShareTheSecondExactly)
{
    for (int fps : {1, 7, 24, 25, 30, 60, 144, 1000}) {
        uint64_t total = 0;
        int smallest = 1 << 30, largest = 0;
        for (uint64_t frame = 0; frame < static_cast<uint64_t>(fps) * 3; ++frame) {
            const int share = captureAudioFramesOf(frame, fps);
            total += static_cast<uint64_t>(share);
            smallest = std::min(smallest, share);
            largest = std::max(largest, share);
        }
        // Three seconds of pictures must add up to exactly 132300 sound frames, also at rates such
        // as 1000 fps that do not divide 44100; rounding each share on its own would drift.
        EXPECT_EQ(total, 3u * 44100u) << fps << " fps";
        EXPECT_LE(largest - smallest, 1) << fps << " fps";
    }
    EXPECT_EQ(captureAudioFramesOf(0, 60), 735);
    EXPECT_EQ(captureAudioFramesOf(0, 1000), 44);
    // At 1000 fps a picture is due 44.1 sound frames. Nine shares of 44 make 396, so the tenth
    // takes 45 to reach the 441 due after ten.
    EXPECT_EQ(captureAudioFramesOf(9, 1000), 45);
}

}  // namespace
