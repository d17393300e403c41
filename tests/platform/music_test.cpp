// The music both backends share, decoded directly: position against the
// tempo, repeat, seeking and song times, load failures and the callbacks;
// the real-time backend's silent output following its clock; order, row
// and play-through read as one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/music_module.h"
#include "platform/offline/offline_platform.h"
#include "platform/platform.h"
#include "platform/platform_backend.h"
#include "platform/realtime/device_music.h"
#include "platform/realtime/realtime_platform.h"
#include "tests/support/test_song.h"

namespace {

class MusicTest : public testing::Test {
protected:
    void TearDown() override
    {
        destroyMusicModule(module);
        soundSetFileCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
        for (const std::string& dir : dirs) std::filesystem::remove_all(dir);
    }

    std::string songFile(const TestSong& song)
    {
        const std::string path = writeTestModule(song);
        dirs.push_back(std::filesystem::path(path).parent_path());
        return path;
    }

    void load(const TestSong& song)
    {
        module = musicLoadSong(songFile(song).c_str());
        ASSERT_NE(module, nullptr);
    }

    void render(int frames)
    {
        std::vector<int16_t> buffer(static_cast<size_t>(frames) * 2);
        decodeMusic(*module, 44100, buffer.data(), buffer.size() / 2, [](size_t, MusicPosition) {});
    }

    MusicPosition position() { return musicModulePosition(*module); }

    // Rows played since the start, counting through the orders.
    int linearRow(const TestSong& song) { return position().order * song.rows + position().row; }

    MusicModule* module = nullptr;
    std::vector<std::string> dirs;
};

// The position after rendering is that of the last frame rendered.
TEST_F(MusicTest, OfflinePositionFollowsTheTempo)
{
    const TestSong songs[] = {{3, 32, 125, 6}, {2, 64, 150, 3}, {4, 32, 90, 4}, {2, 40, 105, 1}};
    for (const TestSong& song : songs) {
        SCOPED_TRACE(testing::Message() << "tempo " << song.tempo << " speed " << song.speed);
        load(song);
        EXPECT_EQ(position(), (MusicPosition{0, 0}));
        const int perRow = song.framesPerRow();
        const int songRows = song.orders * song.rows;
        int rendered = 0;
        // Both sides of every few row boundaries, through most of the song.
        for (int boundary = 1; boundary < songRows; boundary += 7) {
            for (int target : {boundary * perRow - 1, boundary * perRow, boundary * perRow + 1}) {
                render(target - rendered);
                rendered = target;
                EXPECT_EQ(linearRow(song), (rendered - 1) / perRow) << "after " << rendered << " frames";
            }
        }
        destroyMusicModule(module);
        module = nullptr;
    }
}

// Each time round is counted; the first time through ends on the very
// frame the tempo gives.
TEST_F(MusicTest, SongRepeatsFromOrderZero)
{
    const TestSong song{3, 32, 150, 3};
    load(song);
    const int songFrames = song.orders * song.rows * song.framesPerRow();
    render(songFrames - 1);
    EXPECT_EQ(position(), (MusicPosition{2, song.rows - 1, 0}));
    EXPECT_EQ(musicModuleProgress(*module).firstPass, static_cast<uint64_t>(songFrames - 1)) << "not ended yet";
    render(2);
    EXPECT_EQ(position(), (MusicPosition{0, 0, 1}));
    EXPECT_EQ(musicModuleProgress(*module).firstPass, static_cast<uint64_t>(songFrames));
    EXPECT_EQ(musicModuleProgress(*module).decoded, static_cast<uint64_t>(songFrames + 1));
    // And again on the second time round.
    render(songFrames);
    EXPECT_EQ(position(), (MusicPosition{0, 0, 2}));
    render(song.rows * song.framesPerRow());
    EXPECT_EQ(position().order, 1);
    EXPECT_EQ(musicModuleProgress(*module).firstPass, static_cast<uint64_t>(songFrames));
}

// Songs whose end is a jump back to an order already played end there, at
// libopenmpt's duration, and repeat from the jump's target; a seek starts
// the count afresh. Rendered in odd pieces, so the end falls inside a chunk.
TEST_F(MusicTest, APlayThroughEndsAtTheSongsDuration)
{
    struct Case {
        const char* what;
        int jumpTo;   // from the last row of the last order; -1: none
        int seekTo;   // start order; -1: from the start
        int playedOrders;
        int repeatOrder;  // where the second time round begins
    };
    const Case cases[] = {
        {"to the end of the order list", -1, -1, 4, 0},
        {"a jump back to order 1", 1, -1, 4, 1},
        {"a jump back to order 2, started at order 1", 2, 1, 3, 2},
        {"a jump back to order 0 from order 3", 0, -1, 4, 0},
    };
    const TestSong song{4, 32, 125, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        it::Module shape = makeTestModule(song);
        if (c.jumpTo >= 0) {
            it::Cell& last = shape.patterns.back().at(song.rows - 1, 0);
            last.command = it::command('B');
            last.param = static_cast<uint8_t>(c.jumpTo);
        }
        const std::string dir = makeTempDir();
        dirs.push_back(dir);
        ASSERT_TRUE(it::saveModule(shape, dir + "/song.it"));
        module = musicLoadSong((dir + "/song.it").c_str());
        ASSERT_NE(module, nullptr);
        if (c.seekTo >= 0) {
            render(1000);
            ASSERT_TRUE(seekMusicModule(*module, c.seekTo, 0));
            EXPECT_EQ(musicModuleProgress(*module).decoded, 0u);
        }
        const uint64_t songFrames = static_cast<uint64_t>(c.playedOrders * song.rows * song.framesPerRow());
        const double from = c.seekTo >= 0 ? musicSecondsAt(module, c.seekTo, 0) : 0.0;
        EXPECT_NEAR((musicDurationSeconds(module) - from) * 44100, static_cast<double>(songFrames), 0.5);
        uint64_t rendered = 0;
        while (rendered < songFrames + 3000) {
            EXPECT_EQ(musicRead(module).playedThrough, rendered > songFrames) << rendered;
            render(999);
            rendered += 999;
        }
        EXPECT_EQ(musicModuleProgress(*module).firstPass, songFrames);
        EXPECT_EQ(position().order, c.repeatOrder);
        EXPECT_EQ(position().laps, 1);
        destroyMusicModule(module);
        module = nullptr;
    }
}

TEST_F(MusicTest, SetPositionStartsMidSong)
{
    const TestSong song{3, 32, 125, 6};
    load(song);
    EXPECT_EQ(musicOrderCount(module), 3);
    ASSERT_TRUE(seekMusicModule(*module, 2, 5));
    EXPECT_EQ(position(), (MusicPosition{2, 5}));
    render(song.framesPerRow() * 3 + 1);
    EXPECT_EQ(position(), (MusicPosition{2, 8}));

    struct Refused {
        int order, row;
    };
    for (const Refused bad : {Refused{3, 0}, Refused{-1, 0}, Refused{0, 32}, Refused{1, -1}}) {
        EXPECT_FALSE(seekMusicModule(*module, bad.order, bad.row)) << bad.order << ", " << bad.row;
    }
    EXPECT_EQ(position(), (MusicPosition{2, 8})) << "a refused position leaves the song where it was";
}

// 120 ms rows, 32 to an order: song times by the tempo; asking after a
// seek, as the driver does before the music starts, leaves the song there.
TEST_F(MusicTest, SecondsAtPositionsByTheTempo)
{
    const TestSong song{3, 32, 125, 6};
    load(song);
    ASSERT_TRUE(seekMusicModule(*module, 0, 5));
    const MusicPosition before = position();
    EXPECT_NEAR(musicSecondsAt(module, 0, 0), 0.0, 1e-6);
    EXPECT_NEAR(musicSecondsAt(module, 0, 10), 1.2, 1e-6);
    EXPECT_NEAR(musicSecondsAt(module, 2, 1), 7.8, 1e-6);
    EXPECT_NEAR(musicSecondsAt(module, 3, 0), 3 * 32 * 0.12, 1e-6) << "past the end: the duration";
    EXPECT_NEAR(musicDurationSeconds(module), 3 * 32 * 0.12, 1e-6);
    EXPECT_EQ(musicSecondsAt(module, -1, 0), -1);
    EXPECT_EQ(position(), before);
    render(song.framesPerRow());
    EXPECT_EQ(linearRow(song), 5);
}

// Asking in the middle of a row, as a capture that ends at a position does
// before the music starts and the progress line may at any time, leaves the
// sound sample for sample what it would have been.
TEST_F(MusicTest, AskingSongTimesNeverDisturbsTheSound)
{
    const TestSong song{3, 32, 125, 6};
    const std::string path = songFile(song);
    MusicModule* asked = musicLoadSong(path.c_str());
    MusicModule* quiet = musicLoadSong(path.c_str());
    ASSERT_NE(asked, nullptr);
    ASSERT_NE(quiet, nullptr);
    const auto decode = [](MusicModule* m, size_t frames) {
        std::vector<int16_t> out(frames * 2);
        decodeMusic(*m, 44100, out.data(), frames, [](size_t, MusicPosition) {});
        return out;
    };
    const size_t halfRow = static_cast<size_t>(song.framesPerRow() / 2);
    EXPECT_EQ(decode(asked, 3 * halfRow + 7), decode(quiet, 3 * halfRow + 7));
    for (const MusicPosition p : {MusicPosition{2, 1}, MusicPosition{0, 0}, MusicPosition{1, 31}})
        musicSecondsAt(asked, p.order, p.row);
    EXPECT_EQ(musicModulePosition(*asked), musicModulePosition(*quiet));
    EXPECT_EQ(decode(asked, 40 * halfRow), decode(quiet, 40 * halfRow));
    EXPECT_TRUE(musicHasPosition(asked, 2, 31));
    EXPECT_FALSE(musicHasPosition(asked, 2, 32));
    EXPECT_FALSE(musicHasPosition(nullptr, 0, 0));
    destroyMusicModule(asked);
    destroyMusicModule(quiet);
}

// The viewer's scene loop: the music plays only the orders asked for, going
// back to the first one's row 0, until the loop is lifted.
TEST_F(MusicTest, ALoopKeepsTheMusicInsideItsOrders)
{
    const TestSong song{4, 32, 150, 3};
    load(song);
    const int orderFrames = song.rows * song.framesPerRow();
    struct Refused {
        int first, end;
    };
    for (const Refused bad : {Refused{-1, 2}, Refused{2, 2}, Refused{3, 1}, Refused{0, 5}, Refused{-1, 0}})
        EXPECT_FALSE(musicSetLoop(module, bad.first, bad.end)) << bad.first << " to " << bad.end;
    EXPECT_FALSE(musicSetLoop(nullptr, 1, 3));
    ASSERT_TRUE(musicSetLoop(module, 1, 3));
    bool sawFirst = false, sawSecond = false;
    for (int step = 0; step < 12 * song.rows; ++step) {
        render(song.framesPerRow() / 2);
        const MusicPosition p = position();
        ASSERT_TRUE(p.order == 1 || p.order == 2) << p.order << ":" << p.row << " after " << step << " half rows";
        sawFirst |= p.order == 1 && p.row == 0;
        sawSecond |= p.order == 2;
    }
    EXPECT_TRUE(sawFirst && sawSecond);
    ASSERT_TRUE(musicSetLoop(module, -1, -1));
    render(4 * orderFrames);
    bool left = false;
    for (int step = 0; step < 4 * song.rows && !left; ++step) {
        render(song.framesPerRow());
        left = position().order == 3 || position().order == 0;
    }
    EXPECT_TRUE(left) << "the whole song again";
}

TEST_F(MusicTest, NullModuleIsHarmless)
{
    std::string error;
    ASSERT_TRUE(useOfflinePlatform(OfflineSettings{}, error)) << error;
    ASSERT_TRUE(soundInit(44100, 64, 2));
    EXPECT_EQ(musicRead(nullptr), (MusicReading{-1, -1, false}));
    EXPECT_FALSE(musicPlaySong(nullptr));
    EXPECT_FALSE(musicStopSong(nullptr));
    EXPECT_FALSE(musicFreeSong(nullptr));
    EXPECT_FALSE(musicSetPosition(nullptr, 0, 0));
    EXPECT_EQ(musicOrderCount(nullptr), 0);
    EXPECT_EQ(musicSecondsAt(nullptr, 0, 0), -1);
    soundClose();
    EXPECT_TRUE(endOfflinePlatform(error)) << error;
}

TEST_F(MusicTest, BadModuleFilesGiveNullAndOneLine)
{
    const std::string dir = makeTempDir();
    dirs.push_back(dir);
    std::ofstream(dir + "/empty.it").close();
    std::ofstream(dir + "/text.it") << "this is not a module at all";
    {
        // A real module cut short after its header.
        const std::vector<uint8_t> bytes = it::writeModule(makeTestModule(TestSong{}));
        std::ofstream(dir + "/cut.it", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 40);
    }
    struct Case {
        std::string file;
        std::string reason;
    };
    const Case cases[] = {
        {dir + "/missing.it", "cannot be opened"},
        {dir + "/empty.it", "is empty"},
        {dir + "/text.it", "not a playable module"},
        {dir + "/cut.it", "not a playable module"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        MusicModule* loaded = musicLoadSong(c.file.c_str());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded, nullptr) << c.file;
        musicFreeSong(loaded);
        EXPECT_NE(err.find(c.file), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

// A module cut short still loads and plays, with one line naming the file
// and the cut; the whole one says nothing.
TEST_F(MusicTest, ACutModulePlaysWithOneLine)
{
    const std::string dir = makeTempDir();
    dirs.push_back(dir);
    const std::vector<uint8_t> bytes = it::writeModule(makeTestModule(TestSong{}));
    for (size_t keep : {bytes.size(), bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(keep);
        const std::string file = dir + "/song" + std::to_string(keep) + ".it";
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), keep);
        testing::internal::CaptureStderr();
        module = musicLoadSong(file.c_str());
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_NE(module, nullptr);
        if (keep == bytes.size()) {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(err, "music: \"" + file + "\" is cut short (" + std::to_string(keep) + " of " +
                               std::to_string(bytes.size()) + " bytes); it plays damaged\n");
        }
        render(10000);
        EXPECT_EQ(position().order, 0) << "it plays";
        destroyMusicModule(module);
        module = nullptr;
    }
}

// The load goes through the installed callbacks, in the order open, seek to
// the end, tell, seek back, read, close; a short read is reported.
struct CallbackLog {
    std::vector<std::string> calls;
    std::vector<uint8_t> bytes;
    size_t position = 0;
    int readLimit = 1 << 30;  // bytes the file gives before failing
};
CallbackLog callbackLog;

void* logOpen(const char* name)
{
    callbackLog.calls.push_back(std::string("open ") + name);
    return std::string(name) == "packed/song.it" ? &callbackLog : nullptr;
}
void logClose(void*) { callbackLog.calls.push_back("close"); }
int logRead(void* buffer, int size, void*)
{
    callbackLog.calls.push_back("read");
    const size_t left = std::min(callbackLog.bytes.size() - callbackLog.position, static_cast<size_t>(size));
    const size_t given = std::min(left, static_cast<size_t>(callbackLog.readLimit));
    std::copy_n(callbackLog.bytes.begin() + static_cast<std::ptrdiff_t>(callbackLog.position), given,
                static_cast<uint8_t*>(buffer));
    callbackLog.position += given;
    callbackLog.readLimit -= static_cast<int>(given);
    return static_cast<int>(given);
}
int logSeek(void*, int position, signed char mode)
{
    callbackLog.calls.push_back("seek " + std::to_string(position) + " " + std::to_string(mode));
    callbackLog.position = mode == 2 ? callbackLog.bytes.size() + static_cast<size_t>(position)
                                     : static_cast<size_t>(position);
    return 0;
}
int logTell(void*)
{
    callbackLog.calls.push_back("tell");
    return static_cast<int>(callbackLog.position);
}

TEST_F(MusicTest, LoadReadsThroughTheCallbacks)
{
    callbackLog = CallbackLog{};
    callbackLog.bytes = it::writeModule(makeTestModule(TestSong{}));
    soundSetFileCallbacks(logOpen, logClose, logRead, logSeek, logTell);
    module = musicLoadSong("packed/song.it");
    ASSERT_NE(module, nullptr);
    const std::vector<std::string> expected = {"open packed/song.it", "seek 0 2", "tell", "seek 0 0", "read", "close"};
    EXPECT_EQ(callbackLog.calls, expected);
    EXPECT_EQ(musicOrderCount(module), 3);

    callbackLog.calls.clear();
    callbackLog.position = 0;
    callbackLog.readLimit = 100;
    testing::internal::CaptureStderr();
    EXPECT_EQ(musicLoadSong("packed/song.it"), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("packed/song.it\" is truncated"), std::string::npos) << err;
    EXPECT_EQ(callbackLog.calls.back(), "close") << "the handle is closed after a failed read";
}

// Without an audio device the song still follows the clock, silently.
uint32_t fakeClockMs = 0;
uint64_t fakeClock() { return fakeClockMs * uint64_t{1000}; }

// Opens music where no driver is found; what it said on stderr.
std::string openSilent(DeviceMusic& music)
{
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(music.open(44100));
    unsetenv("SDL_AUDIODRIVER");
    return testing::internal::GetCapturedStderr();
}

TEST_F(MusicTest, WithoutDeviceTheSongFollowsTheClock)
{
    fakeClockMs = 5000;
    DeviceMusic music(fakeClock, 1024);
    const std::string err = openSilent(music);
    EXPECT_NE(err.find("no audio device"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

    const TestSong song{3, 32, 125, 6};  // 120 ms rows
    load(song);
    fakeClockMs += 500;
    EXPECT_EQ(music.position(*module, fakeClock(), 0), (MusicPosition{0, 0})) << "nothing advances before play";
    ASSERT_TRUE(music.play(*module));
    struct Reading {
        uint32_t ms;  // clock advanced before reading
        int order, row;
    };
    // Row n starts at n * 120 ms after play, order 1 at 32 rows.
    const Reading readings[] = {{110, 0, 0}, {10, 0, 0}, {10, 0, 1}, {30, 0, 1}, {500, 0, 5}, {3350, 1, 1}};
    uint32_t played = 0;
    for (const Reading& r : readings) {
        fakeClockMs += r.ms;
        played += r.ms;
        EXPECT_EQ(music.position(*module, fakeClock(), 0), (MusicPosition{r.order, r.row})) << "at " << played << " ms";
    }
    // A jump counts on from where it lands.
    ASSERT_TRUE(music.setPosition(*module, 2, 0));
    fakeClockMs += 250;
    EXPECT_EQ(music.position(*module, fakeClock(), 0), (MusicPosition{2, 2}));
    ASSERT_TRUE(music.stop(*module));
    EXPECT_EQ(music.position(*module, fakeClock(), 0), (MusicPosition{0, 0})) << "stopped is back at the start";
    fakeClockMs += 1000;
    EXPECT_EQ(music.position(*module, fakeClock(), 0), (MusicPosition{0, 0}));
    EXPECT_FALSE(music.stop(*module));
    music.close();
    EXPECT_FALSE(music.play(*module)) << "no output once closed";
}

// Paused, the silent output holds where it is heard however long the pause,
// and counts on from there; a jump or a play while paused waits for the
// end of the pause too.
TEST_F(MusicTest, TheSilentOutputHoldsWhilePaused)
{
    fakeClockMs = 1000;
    DeviceMusic music(fakeClock, 1024);
    openSilent(music);
    const TestSong song{3, 32, 125, 6};  // 120 ms rows
    load(song);
    ASSERT_TRUE(music.play(*module));
    struct Step {
        const char* what;
        uint32_t ms;      // clock advanced before it
        int pause;        // 1 pause, 0 resume, -1 neither
        int seekOrder;    // a jump to this order's start first; -1 none
        int order, row;   // the position read after it
    };
    const Step steps[] = {
        {"played 250 ms", 250, -1, -1, 0, 2},
        {"paused", 0, 1, -1, 0, 2},
        {"a long pause", 5000, -1, -1, 0, 2},
        {"resumed", 0, 0, -1, 0, 2},
        {"on from where it stood", 130, -1, -1, 0, 3},
        {"paused again", 10, 1, -1, 0, 3},
        {"a jump while paused", 3000, -1, 1, 1, 0},
        {"the jump holds", 2000, -1, -1, 1, 0},
        {"resumed after the jump", 0, 0, -1, 1, 0},
        {"on from the jump", 250, -1, -1, 1, 2},
    };
    for (const Step& s : steps) {
        fakeClockMs += s.ms;
        if (s.pause >= 0) music.pause(s.pause == 1);
        if (s.seekOrder >= 0) {
            ASSERT_TRUE(music.setPosition(*module, s.seekOrder, 0));
        }
        EXPECT_EQ(music.position(*module, fakeClock(), 0), (MusicPosition{s.order, s.row})) << s.what;
    }
    music.pause(true);
    ASSERT_TRUE(music.stop(*module));
    ASSERT_TRUE(music.play(*module));
    fakeClockMs += 4000;
    EXPECT_EQ(music.position(*module, fakeClock(), 0), (MusicPosition{0, 0})) << "played while paused";
    music.pause(false);
    fakeClockMs += 250;
    EXPECT_EQ(music.position(*module, fakeClock(), 0), (MusicPosition{0, 2})) << "played, then resumed";
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// On SDL's dummy driver, paced by the program, a pause is not a gap the
// output ran dry in: resumed, the music goes on from where it stopped
// instead of skipping the length of the pause.
TEST_F(MusicTest, ADevicePausedDoesNotSkipThePause)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    DeviceMusic music(appWallMicros, 1024);
    const bool opened = music.open(44100);
    unsetenv("SDL_AUDIODRIVER");
    if (!opened) GTEST_SKIP() << "no dummy audio driver";
    const TestSong song{8, 32, 125, 6};  // 120 ms rows, 3.84 s orders
    load(song);
    ASSERT_TRUE(music.play(*module));
    sleepMs(300);
    music.pause(true);
    sleepMs(50);  // what the device held is played
    const MusicPosition paused = music.position(*module, appWallMicros(), 0);
    sleepMs(2500);
    EXPECT_EQ(music.position(*module, appWallMicros(), 0), paused) << "held while paused";
    music.pause(false);
    sleepMs(300);
    const MusicPosition resumed = music.position(*module, appWallMicros(), 0);
    const int rows = (resumed.order - paused.order) * song.rows + resumed.row - paused.row;
    // 300 ms are 2 or 3 rows; the pause skipped would be 20 more.
    EXPECT_GE(rows, 1);
    EXPECT_LE(rows, 8) << "from " << paused.order << ":" << paused.row << " to " << resumed.order << ":"
                       << resumed.row;
    music.close();
}

// The gain applied to what the device is given: the samples as decoded at
// full volume, scaled towards zero below it, silence at none.
TEST(DeviceVolume, ScalesTheSamplesAndLeavesThemAloneAtFull)
{
    struct Case {
        int volume;
        std::vector<int16_t> expected;
    };
    const std::vector<int16_t> decoded = {32767, -32768, 1000, -3, 0, 99};
    const std::vector<Case> cases = {
        {100, decoded},
        {150, decoded},
        {50, {16383, -16384, 500, -1, 0, 49}},
        {10, {3276, -3276, 100, 0, 0, 9}},
        {0, {0, 0, 0, 0, 0, 0}},
        {-5, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> samples = decoded;
        scaleSamples(samples.data(), samples.size(), c.volume);
        EXPECT_EQ(samples, c.expected) << "volume " << c.volume;
    }
}

// The device by the name SDL lists: each listed one opens, and one that is
// not there gives the line naming it and the silent output.
TEST_F(MusicTest, TheDeviceOpensByItsListedName)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<std::string> names;
    std::string error;
    const bool listed = audioDeviceNames(names, error);
    if (!listed || names.empty()) {
        unsetenv("SDL_AUDIODRIVER");
        GTEST_SKIP() << "the dummy driver lists no device: " << error;
    }
    DeviceMusic music(appWallMicros, 1024);
    for (const std::string& name : names) {
        music.useDeviceName(name);
        EXPECT_TRUE(music.open(44100)) << name;
        music.close();
    }
    music.useDeviceName("no such device");
    testing::internal::CaptureStderr();
    const bool opened = music.open(44100);
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv("SDL_AUDIODRIVER");
    music.close();
    EXPECT_FALSE(opened);
    EXPECT_NE(err.find("\"no such device\""), std::string::npos) << err;
}

// A backend whose music moves on at every look: each reading must be one
// look, its order, row and play-through all from it.
class MovingMusic final : public PlatformBackend {
public:
    int looks = 0;

    MusicPosition musicPosition(MusicModule&) override
    {
        ++looks;
        return {looks, 2 * looks, looks % 2};
    }

    bool createAppWindow(const char*, int, int, int, unsigned) override { return false; }
    void destroyAppWindow() override {}
    void pumpAppMessages() override {}
    void swapAppBuffers() override {}
    void setFramesSkipped(bool) override {}
    uint32_t appTime() override { return 0; }
    void appSleep(uint32_t) override {}
    bool soundInit(int) override { return false; }
    void soundClose() override {}
    bool musicPlaySong(MusicModule&) override { return false; }
    bool musicStopSong(MusicModule&) override { return false; }
    bool musicSetPosition(MusicModule&, int, int) override { return false; }
    void appExpectSecondsLeft(double) override {}
    ViewerCommand takeViewerCommand() override { return ViewerCommand::None; }
    void setPaused(bool) override {}
    void showHeldFrame() override {}
    void setViewerStatus(const ViewerStatus&) override {}
    int showErrorBox(const char*, const char*) override { return 0; }
};

TEST_F(MusicTest, OrderRowAndPlayThroughAreOneReading)
{
    load(TestSong{3, 32, 125, 3});
    MovingMusic moving;
    usePlatformBackend(&moving);
    const std::vector<MusicReading> readings = {musicRead(module), musicRead(module), musicRead(module)};
    useRealtimePlatform();
    EXPECT_EQ(moving.looks, 3);
    EXPECT_EQ(readings, (std::vector<MusicReading>{{1, 2, true}, {2, 4, false}, {3, 6, true}}));
}

}  // namespace
