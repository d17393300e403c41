// The offline backend through platform.h: numbered PNG frames read back from
// the GL buffer, the WAV in lockstep with the frames, the music position per
// frame against the tempo, sleeps as repeated frames, play and stop, the
// frame filter, bit-identical reruns, the video through ffmpeg, a window
// that never takes the display, and refused settings.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <IL/il.h>
#include <SDL.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/offline/offline_platform.h"
#include "platform/offline/video_pipe.h"
#include "platform/platform.h"
#include "platform/realtime/realtime_platform.h"
#include "platform/stop_signals.h"
#include "tests/support/test_song.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty vector, so callers check the size before they index
// into the bytes.
std::vector<uint8_t> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads four bytes little-endian, as WAV headers store their numbers; at + 3 must lie inside the
// vector. The top byte is widened to unsigned before its shift, because a byte of 128 or more
// moved up by 24 bits does not fit a signed int.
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
    int shownFrom = 0;  // frames before this one (counted from the first) are skipped
    int stopAt = -1;    // before drawing this frame a stop signal arrives
    int stopSignal = SIGTERM;
    int lengthToldShort = 0;  // frames the length told falls short of the run's, as a decoder's can
    static constexpr int PauseMs = 100;
    static constexpr int Width = 64, Height = 48;

    // Rounds to the nearest whole frame, halves upwards: 100 ms are 6 frames at 60 fps, 3 at 30
    // fps, and at 25 fps 2.5 frames become 3.
    int pauseFrames() const { return (PauseMs * fps + 500) / 1000; }
    int firstSongFrame() const { return 1 + pauseFrames(); }
    int totalFrames() const { return firstSongFrame() + frames; }
};

struct RunResult {
    std::vector<int> linearRows;  // per song frame: order * rows + row, as read before drawing it
    uint32_t endTime = 0;         // appTime after the last frame
    bool runningAtEnd = false;    // appRunning after the last swap
    std::string stopReport;       // offlineStopReport once ended
};

// Red steps through eight levels by frame number, so neighbouring frames differ and a picture can
// be matched to its frame; green and blue stay fixed.
void drawFrame(int frame)
{
    // glClear obeys the scissor, so it must be off for the background to cover the whole picture.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(static_cast<float>(frame % 8) / 7.0f, 0.25f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // A white band over the top quarter tells which way up the picture is.
    glEnable(GL_SCISSOR_TEST);
    // OpenGL counts rows from the bottom: with a height of 48 the band starts at row 36 and is 12
    // rows high, which is the top of the picture.
    glScissor(0, DemoRun::Height * 3 / 4, DemoRun::Width, DemoRun::Height / 4);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

class OfflineTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Lets the window and its GL context be made on a machine without a display.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        root = makeTempDir();
        songPath = root + "/song.it";
    }

    void TearDown() override
    {
        std::string ignored;
        endOfflinePlatform(ignored);
        forgetStopSignal();
        destroyAppWindow();
        soundClose();
        fs::remove_all(root);
    }

    // Captures `run` with `settings`; `adjust` may change the offline
    // settings made from them. Like the driver, it says how long the run
    // is after the loading frame: until the song's end, which falls inside
    // the last frame. Unlike the driver it draws every frame whatever
    // appRunning says, to show what a stopped run does with them.
    RunResult capture(const DemoRun& run, CaptureSettings settings,
                      const std::function<void(OfflineSettings&)>& adjust = {})
    {
        RunResult result;
        if (!fs::exists(songPath)) it::saveModule(makeTestModule(run.song), songPath);
        std::string error;
        OfflineSettings offline;
        offline.fps = run.fps;
        offline.capture = std::move(settings);
        if (adjust) adjust(offline);
        EXPECT_TRUE(useOfflinePlatform(offline, error)) << error;
        EXPECT_TRUE(createAppWindow("capture", DemoRun::Width, DemoRun::Height, 24, AppFlagOpenGL | AppFlagFullScreen));
        soundInit(44100, 64, 2);
        MusicModule* module = musicLoadSong(songPath.c_str());
        EXPECT_NE(module, nullptr);
        const auto skipOrShow = [&](int frame) {
            if (frame == 0 && run.shownFrom > 0) appSkipFrames({});
            if (frame == run.shownFrom) appShowFrames();
        };
        skipOrShow(0);
        drawFrame(0);
        swapAppBuffers();
        appExpectSecondsLeft((run.pauseFrames() + run.frames - 0.4 - run.lengthToldShort) / run.fps);
        const uint64_t wallBefore = appWallMicros();
        appSleep(DemoRun::PauseMs);
        EXPECT_LT(appWallMicros() - wallBefore, 50000u) << "a capture pause does not wait";
        musicPlaySong(module);
        for (int i = 0; i < run.frames; ++i) {
            skipOrShow(run.firstSongFrame() + i);
            if (run.firstSongFrame() + i == run.stopAt) std::raise(run.stopSignal);
            // A stopped run's clock stands still.
            if (run.stopAt < 0 || run.firstSongFrame() + i <= run.stopAt) {
                EXPECT_EQ(appTime(), static_cast<uint32_t>((run.firstSongFrame() + i) * 1000 / run.fps));
            }
            const MusicReading music = musicRead(module);
            result.linearRows.push_back(music.order * run.song.rows + music.row);
            drawFrame(run.firstSongFrame() + i);
            swapAppBuffers();
        }
        result.endTime = appTime();
        result.runningAtEnd = appRunning;
        EXPECT_TRUE(endOfflinePlatform(error)) << error;
        result.stopReport = offlineStopReport();
        musicFreeSong(module);
        soundClose();
        destroyAppWindow();
        return result;
    }

    std::string root;
    std::string songPath;
};

// Holds the three clocks of a capture against each other: the number of pictures, the length of
// the sound and the row the music reports must all follow from the frame count.
TEST_F(OfflineTest, FramesSoundAndPositionInLockstep)
{
    const DemoRun run;
    const std::string dir = root + "/shots";
    CaptureSettings settings;
    settings.directory = dir;
    const RunResult result = capture(run, settings);

    // One PNG per frame, numbered from 0, nothing more.
    EXPECT_EQ(result.endTime, static_cast<uint32_t>(run.totalFrames() * 1000 / run.fps));
    int pngs = 0;
    for (const auto& entry : fs::directory_iterator(dir)) pngs += entry.path().extension() == ".png";
    // Together with the two names checked next, 47 files means the numbers run from 0 to 46.
    EXPECT_EQ(pngs, run.totalFrames());
    EXPECT_TRUE(fs::exists(dir + "/frame_000000.png"));
    EXPECT_TRUE(fs::exists(dir + "/frame_000046.png"));

    // The sound: 44100 / fps frames per picture, silent until the song plays.
    const std::vector<uint8_t> wav = readFile(dir + "/audio.wav");
    // 47 frames at 60 fps are 47 * 735 = 34545 sound frames. Each takes 4 bytes, two channels of
    // 16 bits, and the header adds 44, so the file has 138224 bytes.
    const uint64_t soundFrames = static_cast<uint64_t>(run.totalFrames()) * 44100 / run.fps;
    ASSERT_EQ(wav.size(), 44 + soundFrames * 4);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // In the 44-byte WAV header the sample rate stands at byte 24 and the size of the sound data
    // at byte 40.
    EXPECT_EQ(u32At(wav, 24), 44100u);
    EXPECT_EQ(u32At(wav, 40), soundFrames * 4);
    // Seven silent frames of 735 * 4 bytes put the song's first byte at 44 + 20580 = 20624.
    const size_t songStart = 44 + static_cast<size_t>(run.firstSongFrame()) * 735 * 4;
    EXPECT_TRUE(std::all_of(wav.begin() + 44, wav.begin() + static_cast<std::ptrdiff_t>(songStart),
                            [](uint8_t b) { return b == 0; }));
    // Single zero bytes are normal inside music, so this asks for plenty of non-zero ones instead
    // of none that are zero.
    EXPECT_GT(std::count_if(wav.begin() + static_cast<std::ptrdiff_t>(songStart), wav.end(),
                            [](uint8_t b) { return b != 0; }),
              1000);

    // Each frame reads the position of the sound rendered before it.
    const int perRow = run.song.framesPerRow();
    for (int i = 0; i < run.frames; ++i) {
        const int rendered = i * 44100 / run.fps;  // since play
        // The position is that of the last sound frame rendered, hence the minus one: after
        // exactly perRow frames the row is still 0, and one frame more makes it 1.
        const int expected = rendered == 0 ? 0 : (rendered - 1) / perRow;
        EXPECT_EQ(result.linearRows[static_cast<size_t>(i)], expected) << "song frame " << i;
    }
    // Guards the loop above against passing on a song that hardly moves.
    EXPECT_GT(result.linearRows.back(), 10) << "the song got somewhere";
}

// Loads the PNGs back and checks single pixels against the colours drawFrame() gave, which catches
// a flipped picture, swapped channels or a picture saved under the wrong number.
TEST_F(OfflineTest, PicturesAreTheBackBufferTopRowFirst)
{
    const DemoRun run;
    const std::string dir = root + "/shots";
    CaptureSettings settings;
    settings.directory = dir;
    capture(run, settings);

    ilInit();
    // Makes DevIL hand out the top row first whatever the file's own order, so y counts down from
    // the top in the lookups below.
    ilEnable(IL_ORIGIN_SET);
    ilOriginFunc(IL_ORIGIN_UPPER_LEFT);
    // Returns red, green and blue, or an empty vector when the file cannot be loaded, so a missing
    // picture fails the comparison instead of reading through a null pointer.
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
            // Rows are packed without padding, three bytes a pixel: (5, 2) is at (2 * 64 + 5) * 3
            // = 399.
            const ILubyte* data = ilGetData() + (y * DemoRun::Width + x) * 3;
            rgb = {data[0], data[1], data[2]};
        }
        ilDeleteImages(1, &image);
        return rgb;
    };
    const std::vector<int> white = {255, 255, 255};
    EXPECT_EQ(pixel(0, 5, 2), white) << "the band is at the top";
    // Two rows above the bottom is well below the band, so it shows the background: frame 0 has no
    // red, 0.25 of 255 rounds to 64 and 0.5 to 128.
    EXPECT_EQ(pixel(0, 5, DemoRun::Height - 2), (std::vector<int>{0, 64, 128}));
    const int song = run.firstSongFrame();
    // Frame 10 has red level 10 % 8 = 2, and 2 / 7 of 255 is 72.86, stored as 73. The integer
    // division gives 72, so the + 1 does the rounding up; it would be wrong for levels 0 and 7,
    // which are exact.
    EXPECT_EQ(pixel(song + 3, 5, DemoRun::Height - 2), (std::vector<int>{(song + 3) % 8 * 255 / 7 + 1, 64, 128}));
    // The pause repeats the last picture.
    EXPECT_EQ(readFile(dir + "/frame_000000.png"), readFile(dir + "/frame_000006.png"));
    // Frame 7 is the first of the song, drawn with full red where frame 0 has none.
    EXPECT_NE(readFile(dir + "/frame_000000.png"), readFile(dir + "/frame_000007.png"));
}

// Covers the sound as well as the pictures, byte for byte, at a frame rate other than the default.
TEST_F(OfflineTest, TwoCapturesAreIdentical)
{
    DemoRun run;
    run.fps = 30;
    CaptureSettings first, second;
    first.directory = root + "/first";
    second.directory = root + "/second";
    // However many encoders share the frames.
    first.pngThreads = 1;
    // With several encoders the pictures may finish in another order, which must change neither
    // their names nor their bytes.
    second.pngThreads = 4;
    capture(run, first);
    capture(run, second);
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(first.directory)) {
        const fs::path twin = fs::path(second.directory) / entry.path().filename();
        ASSERT_TRUE(fs::exists(twin)) << twin;
        EXPECT_EQ(readFile(entry.path()), readFile(twin)) << entry.path().filename();
        ++compared;
    }
    // At 30 fps the run is 1 + 3 + 40 = 44 pictures, so 45 files are compared; the count also
    // keeps an empty folder from passing.
    EXPECT_EQ(compared, run.totalFrames() + 1);  // and audio.wav
}

TEST_F(OfflineTest, FrameFilterWritesOnlyListedFrames)
{
    const DemoRun run;
    CaptureSettings settings;
    settings.directory = root + "/some";
    settings.frameFilter = [](uint64_t frame) {
        // Frame 1000 lies past the end of the 47-frame run: listing a frame that never comes is
        // allowed and writes nothing.
        return frame == 0 || frame == 10 || (frame >= 20 && frame <= 22) || frame == 1000;
    };
    const RunResult result = capture(run, settings);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(settings.directory)) names.push_back(entry.path().filename());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {"audio.wav", "frame_000000.png", "frame_000010.png",
                                               "frame_000020.png", "frame_000021.png", "frame_000022.png"};
    EXPECT_EQ(names, expected);
    // Frames left out by the filter still take their time.
    EXPECT_EQ(result.endTime, static_cast<uint32_t>(run.totalFrames() * 1000 / run.fps));
    EXPECT_EQ(fs::file_size(settings.directory + "/audio.wav"),
              44 + static_cast<uint64_t>(run.totalFrames()) * 735 * 4) << "the sound stays whole";
}

// A run that skips its first frames writes the rest exactly as a run that
// writes them all: the same pictures under the same numbers, and the sound
// from the same sample on; the music goes on through the skipped frames.
TEST_F(OfflineTest, SkippedFramesKeepTheirNumbersAndTheirPlaceInTheSound)
{
    DemoRun run;
    CaptureSettings whole, part;
    whole.directory = root + "/whole";
    part.directory = root + "/part";
    const RunResult all = capture(run, whole);
    // Frame 20, so the skipping covers the loading frame, the pause and the first 13 song frames.
    run.shownFrom = run.firstSongFrame() + 13;
    const RunResult some = capture(run, part);
    // The rows are read during skipped frames too, so equal lists show that the music kept its
    // pace through them.
    EXPECT_EQ(some.linearRows, all.linearRows);
    EXPECT_EQ(some.endTime, all.endTime);

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(part.directory)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    // Frames 20 to 46 are 27 pictures, and audio.wav makes 28 files.
    ASSERT_EQ(names.size(), static_cast<size_t>(run.totalFrames() - run.shownFrom + 1));
    char first[32];
    std::snprintf(first, sizeof first, "frame_%06d.png", run.shownFrom);
    EXPECT_EQ(names.front(), "audio.wav");
    EXPECT_EQ(names[1], first);
    // Starts at 1 because audio.wav sorts first, and the two sound files differ in length.
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_EQ(readFile(part.directory + "/" + names[i]), readFile(whole.directory + "/" + names[i])) << names[i];

    const std::vector<uint8_t> wholeWav = readFile(whole.directory + "/audio.wav");
    const std::vector<uint8_t> partWav = readFile(part.directory + "/audio.wav");
    const size_t perFrame = 44100 / 60 * 4;
    ASSERT_EQ(partWav.size(), 44 + (run.totalFrames() - run.shownFrom) * perFrame);
    EXPECT_EQ(u32At(partWav, 40), partWav.size() - 44) << "the header counts what was written";
    // Past its header the short file must match the whole one from frame 20 on, that is from byte
    // 44 + 20 * 2940 = 58844.
    EXPECT_TRUE(std::equal(partWav.begin() + 44, partWav.end(), wholeWav.begin() + 44 + run.shownFrom * perFrame));
}

// While frames are skipped only the box is rasterised; afterwards the
// scissor is as it was, on or off.
TEST_F(OfflineTest, SkippedFramesRasteriseOnlyInsideTheirBox)
{
    std::string error;
    ASSERT_TRUE(useOfflinePlatform(OfflineSettings{}, error)) << error;
    ASSERT_TRUE(createAppWindow("cut", DemoRun::Width, DemoRun::Height, 24, AppFlagOpenGL));
    const auto clearTo = [](float r, float g, float b) {
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    // Reads the back buffer directly, with no swap in between; the scissor does not limit
    // glReadPixels.
    const auto red = [](int x, int y) {
        unsigned char rgb[3] = {};
        glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        return static_cast<int>(rgb[0]);
    };
    for (const bool scissorOn : {false, true}) {
        SCOPED_TRACE(scissorOn ? "scissor on before" : "scissor off before");
        glDisable(GL_SCISSOR_TEST);
        // The scissor goes off first so that the black covers the whole window, whatever the
        // previous round left.
        clearTo(0, 0, 0);
        // The box is set even in the round where the scissor stays off, because the box itself
        // must come back as well as the switch.
        glScissor(2, 3, 50, 40);
        if (scissorOn) glEnable(GL_SCISSOR_TEST);
        appSkipFrames({4, 4, 8, 8});
        EXPECT_TRUE(appSkippingFrames());
        clearTo(1, 0, 0);
        EXPECT_EQ(red(5, 5), 255);
        // The box starts at 4 and is 8 wide, so it holds pixels 4 to 11: 11 is the last one inside
        // and 12 the first outside.
        EXPECT_EQ(red(11, 11), 255);
        EXPECT_EQ(red(12, 5), 0);
        EXPECT_EQ(red(30, 30), 0);
        // A second call while already skipping changes the box, yet must not replace the scissor
        // state remembered from before the first call; the checks after appShowFrames() depend on
        // that.
        appSkipFrames({});
        // Clearing to black would wipe the red pixel if anything were still rasterised.
        clearTo(0, 0, 0);
        EXPECT_EQ(red(5, 5), 255) << "an empty box: nowhere";
        appShowFrames();
        EXPECT_FALSE(appSkippingFrames());
        EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), scissorOn ? GL_TRUE : GL_FALSE);
        GLint box[4] = {};
        glGetIntegerv(GL_SCISSOR_BOX, box);
        EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{2, 3, 50, 40}));
    }
    glDisable(GL_SCISSOR_TEST);
}

// With neither a folder nor a video file in the settings, the run goes through the same frames and
// the same music but has nowhere to write.
TEST_F(OfflineTest, BenchWritesNothing)
{
    const DemoRun run;
    const RunResult result = capture(run, CaptureSettings{});
    EXPECT_EQ(result.endTime, static_cast<uint32_t>(run.totalFrames() * 1000 / run.fps));
    EXPECT_GT(result.linearRows.back(), 10) << "the music advances offline";
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root)) ++files;
    EXPECT_EQ(files, 1) << "only the song";
}

// Needs both programs: ffmpeg makes the video and ffprobe reads it back. The test is skipped when
// either is absent.
TEST_F(OfflineTest, VideoThroughFfmpeg)
{
    const std::string ffprobe = findProgram("ffprobe");
    if (findProgram("ffmpeg").empty() || ffprobe.empty()) GTEST_SKIP() << "ffmpeg is not installed";
    DemoRun run;
    run.fps = 25;
    // At 25 fps this makes 1 + 3 + 20 = 24 frames, the number ffprobe must report for the video
    // stream.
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
    EXPECT_NE(listing.find("video,64," + std::to_string(run.totalFrames())), std::string::npos) << listing;
    EXPECT_NE(listing.find("audio"), std::string::npos) << listing;
}

// The PNG files in a folder, by name.
std::vector<std::string> framesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename() != "audio.wav") names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string frameName(int frame)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", frame);
    return name;
}

// ffprobe's count of a video's frames and the length of its sound.
struct Probed {
    int frames = -1;
    double soundSeconds = -1;
};
Probed probeVideo(const std::string& video, const std::string& listing)
{
    std::string error;
    Probed probed;
    if (!runProgram(findProgram("ffprobe"), {"-v", "error", "-count_frames", "-show_entries",
                                             "stream=codec_type,nb_read_frames,duration", "-of", "csv=p=0", "-o",
                                             listing, video},
                    error))
        return probed;
    const std::vector<uint8_t> text = readFile(listing);
    std::string line;
    for (char c : std::string(text.begin(), text.end())) {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line.rfind("video,", 0) == 0) probed.frames = std::stoi(line.substr(line.rfind(',') + 1));
        if (line.rfind("audio,", 0) == 0) probed.soundSeconds = std::stod(line.substr(6));
        line.clear();
    }
    return probed;
}

// A stop signal between frames: the frame being drawn is not written, nor
// any after it, and the run is told to end. What was written is whole: the
// frames before it, the sound of exactly those frames, a video that plays
// them; the report says which signal, where, and what the outputs hold.
TEST_F(OfflineTest, AStopSignalEndsTheRunWithWhatItHasWrittenWhole)
{
    const bool video = !findProgram("ffmpeg").empty() && !findProgram("ffprobe").empty();
    struct Case {
        int signal;
        bool frames, video;
        const char* name;
    };
    const Case cases[] = {{SIGINT, true, false, "SIGINT"}, {SIGTERM, true, true, "SIGTERM"},
                          {SIGHUP, false, true, "SIGHUP"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.video && !video) continue;
        DemoRun run;
        run.fps = 25;  // few enough pause frames to fit in the pipe while ffmpeg starts
        run.frames = 20;
        run.stopAt = run.firstSongFrame() + 8;
        run.stopSignal = c.signal;
        const std::string dir = root + "/" + c.name;
        CaptureSettings settings;
        if (c.frames) settings.directory = dir;
        if (c.video) settings.videoFile = root + "/" + c.name + ".mp4";
        const RunResult result = capture(run, settings);
        EXPECT_FALSE(result.runningAtEnd);
        EXPECT_EQ(result.endTime, static_cast<uint32_t>(run.stopAt * 1000 / run.fps)) << "no frame after the stop";
        EXPECT_EQ(stopSignal(), c.signal);
        const std::string last = std::to_string(run.stopAt - 1);
        const std::string held = c.frames && c.video ? dir + "/ and " + settings.videoFile + " hold"
                                 : c.frames          ? dir + "/ holds"
                                                     : settings.videoFile + " holds";
        EXPECT_EQ(result.stopReport, std::string("interrupted by ") + c.name + " at frame " +
                                         std::to_string(run.stopAt) + " of " + std::to_string(run.totalFrames()) +
                                         ": " + held + " frames 0-" + last);
        if (c.frames) {
            const std::vector<std::string> frames = framesIn(dir);
            ASSERT_EQ(frames.size(), static_cast<size_t>(run.stopAt));
            EXPECT_EQ(frames.back(), frameName(run.stopAt - 1));
            const std::vector<uint8_t> wav = readFile(dir + "/audio.wav");
            EXPECT_EQ(wav.size(), 44u + static_cast<size_t>(run.stopAt) * (44100 / run.fps) * 4)
                << "the sound of those frames";
            EXPECT_EQ(u32At(wav, 40), wav.size() - 44);
        }
        if (c.video) {
            const Probed probed = probeVideo(settings.videoFile, root + "/probe.txt");
            EXPECT_EQ(probed.frames, run.stopAt) << "a video finished, which plays";
            EXPECT_NEAR(probed.soundSeconds, static_cast<double>(run.stopAt) / run.fps, 0.03);
            EXPECT_FALSE(fs::exists(settings.videoFile + ".video.mp4"));
        }
        forgetStopSignal();
    }
}

// A write that fails (the folder gone) stops the run at the next frame the
// renderer starts after hearing of it, as a signal would: a full disk is
// not filled for the rest of the show.
TEST_F(OfflineTest, AFailedWriteStopsTheRun)
{
    OfflineSettings settings;
    settings.capture.directory = root + "/shots";
    settings.capture.pngThreads = 2;
    std::string error;
    ASSERT_TRUE(useOfflinePlatform(settings, error)) << error;
    ASSERT_TRUE(createAppWindow("fails", DemoRun::Width, DemoRun::Height, 24, AppFlagOpenGL));
    int frame = 0;
    for (; frame < 2000 && appRunning; ++frame) {
        if (frame == 5) fs::rename(root + "/shots", root + "/moved");
        drawFrame(frame);
        swapAppBuffers();
    }
    EXPECT_FALSE(appRunning) << "still running after " << frame << " frames";
    const uint32_t stoppedAt = appTime();
    swapAppBuffers();
    appSleep(500);
    EXPECT_EQ(appTime(), stoppedAt) << "no frame once stopped";
    EXPECT_FALSE(endOfflinePlatform(error));
    EXPECT_NE(error.find("/shots/frame_0000"), std::string::npos) << error;
    EXPECT_EQ(offlineStopReport(), "") << "no signal, no report";
}

// Progress without a terminal: a plain line every ten seconds of the clock
// (here one that moves a second a frame), the count never past the total,
// even where the song's length comes out a little short of what it plays.
TEST_F(OfflineTest, ProgressWithoutATerminalIsAPlainLineEveryTenSeconds)
{
    for (const int shortBy : {0, 10}) {
        SCOPED_TRACE(testing::Message() << "length told short by " << shortBy << " frames");
        DemoRun run;
        run.lengthToldShort = shortBy;
        uint64_t micros = 0;
        testing::internal::CaptureStderr();
        capture(run, CaptureSettings{}, [&](OfflineSettings& offline) {
            offline.progress = true;
            offline.progressClock = [&micros] { return micros += 1000000; };
        });
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find('\r'), std::string::npos) << said;
        std::vector<std::string> lines;
        for (size_t at = 0, end; (end = said.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(said.substr(at, end - at));
        ASSERT_EQ(lines.size(), static_cast<size_t>(run.totalFrames() / ProgressLineSeconds)) << said;
        for (size_t i = 0; i < lines.size(); ++i) {
            unsigned long long frame = 0, total = 0;
            double fps = 0;
            int minutes = -1, seconds = -1;
            ASSERT_EQ(std::sscanf(lines[i].c_str(), "capture: frame %llu/%llu, %lf fps, %d:%d left", &frame, &total,
                                  &fps, &minutes, &seconds),
                      5)
                << lines[i];
            EXPECT_EQ(frame, (i + 1) * ProgressLineSeconds) << lines[i];
            EXPECT_LE(frame, total) << lines[i];
            EXPECT_NEAR(fps, 1.0, 0.15) << lines[i];
            if (shortBy == 0) {
                EXPECT_EQ(total, static_cast<unsigned long long>(run.totalFrames())) << lines[i];
                EXPECT_EQ(minutes * 60 + seconds, static_cast<int>(total - frame)) << lines[i];
            }
        }
    }
}

// An existing video is replaced only when asked, and then it goes before
// the first frame: a run that fails leaves no old video to pass for new.
TEST_F(OfflineTest, AnExistingVideoGoesFirstWhenItIsToBeReplaced)
{
    if (findProgram("ffmpeg").empty() || findProgram("ffprobe").empty()) GTEST_SKIP() << "ffmpeg is not installed";
    CaptureSettings settings;
    settings.videoFile = root + "/demo.mp4";
    settings.overwrite = true;
    std::ofstream(settings.videoFile) << "an earlier video";
    OfflineSettings offline;
    offline.capture = settings;
    std::string error;
    ASSERT_TRUE(useOfflinePlatform(offline, error)) << error;
    EXPECT_FALSE(fs::exists(settings.videoFile));
    ASSERT_TRUE(endOfflinePlatform(error)) << error;
    EXPECT_FALSE(fs::exists(settings.videoFile)) << "no frame, no video";

    std::ofstream(settings.videoFile) << "an earlier video";
    DemoRun run;
    run.fps = 25;  // see above
    run.frames = 5;
    capture(run, settings);
    EXPECT_EQ(probeVideo(settings.videoFile, root + "/probe.txt").frames, run.totalFrames());
}

TEST_F(OfflineTest, RefusedSettingsChangeNothing)
{
    std::ofstream(root + "/plain.txt") << "a file";
    const std::string emptyPath = root + "/nobin";
    fs::create_directory(emptyPath);
    struct Case {
        std::string directory, video;
        int fps;
        std::string path;  // PATH while checking
        std::string message;
    };
    const Case cases[] = {
        {root + "/a", "", 0, "", "frame rate 0"},
        {root + "/a", "", 1001, "", "frame rate 1001"},
        {root + "/plain.txt", "", 60, "", "is not a directory"},
        {root + "/plain.txt/sub", "", 60, "", "is not a writable directory"},
        {root + "/missing/deeper", "", 60, "", "is not a writable directory"},
        {"", root + "/plain.txt/demo.mp4", 60, "", "is not a writable directory"},
        {root + "/a", root + "/demo.mp4", 60, emptyPath, "ffmpeg is not installed"},
        // Videos that would fail in ffmpeg after the whole show.
        {"", root + "/noext", 60, "", "cannot tell the container of \"" + root + "/noext\" from its name"},
        {"", emptyPath, 60, "", "\"" + emptyPath + "\" is a folder"},
        {"", root + "/plain.txt", 60, "", "\"" + root + "/plain.txt\" exists: -y or --overwrite replaces it"},
        {root + "/a", root + "/demo.webm", 60, "", "ffmpeg has no container for \".webm\" that holds H.264"},
        {root + "/a", root + "/demo.mkv/", 60, "", "cannot tell the container"},
    };
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    useRealtimePlatform();
    for (const Case& c : cases) {
        OfflineSettings settings;
        settings.capture.directory = c.directory;
        settings.capture.videoFile = c.video;
        settings.fps = c.fps;
        if (!c.path.empty()) setenv("PATH", c.path.c_str(), 1);
        std::string error;
        const bool began = useOfflinePlatform(settings, error);
        setenv("PATH", savedPath.c_str(), 1);
        EXPECT_FALSE(began) << c.message;
        if (c.message.find("ffmpeg has no") != std::string::npos && findProgram("ffmpeg").empty()) continue;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(root + "/a")) << "nothing made for " << c.message;
    }
    const std::vector<uint8_t> plain = readFile(root + "/plain.txt");
    EXPECT_EQ(std::string(plain.begin(), plain.end()), "a file") << "a file in the way is left alone";
    for (const auto& entry : fs::directory_iterator(root))
        EXPECT_EQ(entry.path().filename().string().find(".brastelwick"), std::string::npos) << "a trial left behind";
    // Still the real-time platform: a sleep takes its time.
    const uint64_t wallBefore = appWallMicros();
    appSleep(30);
    EXPECT_GE(appWallMicros() - wallBefore, 30000u);

    // One offline run at a time.
    std::string error;
    ASSERT_TRUE(useOfflinePlatform(OfflineSettings{}, error)) << error;
    EXPECT_FALSE(useOfflinePlatform(OfflineSettings{}, error));
    EXPECT_NE(error.find("has not ended"), std::string::npos) << error;
    ASSERT_TRUE(endOfflinePlatform(error)) << error;
    EXPECT_TRUE(useOfflinePlatform(OfflineSettings{}, error)) << error;
}

// A refused run leaves no trace: the folder it made and the sound file go.
TEST_F(OfflineTest, AbandonedRunLeavesNothingBehind)
{
    OfflineSettings settings;
    settings.capture.directory = root + "/made";
    std::string error;
    ASSERT_TRUE(useOfflinePlatform(settings, error)) << error;
    // The sound file exists as soon as the run begins, before any frame, so there is something to
    // clean up.
    EXPECT_TRUE(fs::exists(root + "/made/audio.wav"));
    // Unlike endOfflinePlatform(), which keeps the output, this throws it away.
    abandonOfflinePlatform();
    EXPECT_FALSE(fs::exists(root + "/made"));
}

// The music moves only while it plays, one frame's share per swap; stopped,
// it is back at the start and silent.
TEST_F(OfflineTest, TheMusicPlaysOnlyBetweenPlayAndStop)
{
    const TestSong song{3, 32, 150, 3};  // 882 frames a row
    it::saveModule(makeTestModule(song), songPath);
    OfflineSettings settings;
    settings.capture.directory = root + "/shots";
    std::string error;
    ASSERT_TRUE(useOfflinePlatform(settings, error)) << error;
    MusicModule* module = musicLoadSong(songPath.c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_FALSE(musicPlaySong(module)) << "no sound output yet";
    ASSERT_TRUE(soundInit(44100, 64, 2));
    auto swaps = [](int n) {
        for (int i = 0; i < n; ++i) swapAppBuffers();
    };
    swaps(10);  // silent, and the song stays at its start
    EXPECT_EQ(musicRead(module), (MusicReading{0, 0, false}));
    ASSERT_TRUE(musicPlaySong(module));
    swaps(10);  // 7350 frames of sound
    EXPECT_EQ(musicRead(module), (MusicReading{0, (7350 - 1) / song.framesPerRow(), false}));
    ASSERT_TRUE(musicStopSong(module));
    EXPECT_EQ(musicRead(module), (MusicReading{0, 0, false}));
    EXPECT_FALSE(musicStopSong(module)) << "not playing any more";
    swaps(10);
    EXPECT_EQ(musicRead(module), (MusicReading{0, 0, false}));
    ASSERT_TRUE(endOfflinePlatform(error)) << error;
    musicFreeSong(module);

    const std::vector<uint8_t> wav = readFile(root + "/shots/audio.wav");
    ASSERT_EQ(wav.size(), 44u + 30u * 735u * 4u);
    auto silent = [&](int firstFrame, int frames) {
        const auto from = wav.begin() + 44 + firstFrame * 735 * 4;
        return std::all_of(from, from + frames * 735 * 4, [](uint8_t b) { return b == 0; });
    };
    EXPECT_TRUE(silent(0, 10)) << "silence before play";
    EXPECT_FALSE(silent(10, 10)) << "sound while playing";
    EXPECT_TRUE(silent(20, 10)) << "silence after stop";
}

// Offline the display is never touched: the offscreen driver when none is
// named, and never full screen; errors go to stderr.
TEST_F(OfflineTest, TheWindowNeverTakesTheDisplay)
{
    // SetUp() names the offscreen driver itself; taking that away leaves the choice to the offline
    // platform, which is what this test is about.
    unsetenv("SDL_VIDEODRIVER");
    std::string error;
    ASSERT_TRUE(useOfflinePlatform(OfflineSettings{}, error)) << error;
    // Full screen is asked for on purpose, so the flag check below shows that the offline platform
    // ignores it.
    ASSERT_TRUE(createAppWindow("offline", 320, 200, 24, AppFlagOpenGL | AppFlagFullScreen));
    EXPECT_TRUE(appRunning);
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "offscreen");
    // The window is not handed out by createAppWindow(), so it is found through the GL context
    // that is current on this thread.
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN, 0u);
    testing::internal::CaptureStderr();
    // The call must return at once with 0 instead of waiting for someone to press a button, and
    // the text must be formatted like printf.
    EXPECT_EQ(showErrorBox("no box %d", 7), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Tolvaric Error Message: no box 7\n");
}

}  // namespace
