// Music layer: position against the tempo when rendered offline, repeat,
// seeking, load failures, the silent real-time output and the audible
// position of a real-time device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/app_clock.h"
#include "platform/audio_position.h"
#include "platform/music.h"
#include "tests/platform/test_module.h"

namespace {

class MusicTest : public testing::Test {
protected:
    void TearDown() override
    {
        musicFreeSong(module);
        soundClose();
        soundUseOfflineOutput(false);
        soundSetFileCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
        appUseRealClock();
        for (const std::string& dir : dirs) std::filesystem::remove_all(dir);
    }

    std::string songFile(const TestSong& song)
    {
        const std::string path = writeTestModule(song);
        dirs.push_back(std::filesystem::path(path).parent_path());
        return path;
    }

    // Offline output with the song loaded and playing.
    void playOffline(const TestSong& song)
    {
        soundUseOfflineOutput(true);
        ASSERT_TRUE(soundInit(44100, 64, 2));
        module = musicLoadSong(songFile(song).c_str());
        ASSERT_NE(module, nullptr);
        ASSERT_TRUE(musicPlaySong(module));
    }

    void render(int frames)
    {
        std::vector<int16_t> buffer(static_cast<size_t>(frames) * 2);
        ASSERT_EQ(soundRenderOffline(buffer.data(), frames), frames);
    }

    // Rows played since the start, counting through the orders.
    int linearRow(const TestSong& song) { return musicGetOrder(module) * song.rows + musicGetRow(module); }

    MusicModule* module = nullptr;
    std::vector<std::string> dirs;
};

// The position after rendering is that of the last frame rendered.
TEST_F(MusicTest, OfflinePositionFollowsTheTempo)
{
    const TestSong songs[] = {{3, 32, 125, 6}, {2, 64, 150, 3}, {4, 32, 90, 4}, {2, 40, 105, 1}};
    for (const TestSong& song : songs) {
        SCOPED_TRACE(testing::Message() << "tempo " << song.tempo << " speed " << song.speed);
        playOffline(song);
        EXPECT_EQ(musicGetOrder(module), 0);
        EXPECT_EQ(musicGetRow(module), 0);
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
        musicFreeSong(module);
        module = nullptr;
        soundClose();
    }
}

TEST_F(MusicTest, SongRepeatsFromOrderZero)
{
    const TestSong song{3, 32, 150, 3};
    playOffline(song);
    const int songFrames = song.orders * song.rows * song.framesPerRow();
    render(songFrames - 1);
    EXPECT_EQ(musicGetOrder(module), 2);
    EXPECT_EQ(musicGetRow(module), song.rows - 1);
    render(2);
    EXPECT_EQ(musicGetOrder(module), 0);
    EXPECT_EQ(musicGetRow(module), 0);
    // And again on the second time round.
    render(songFrames);
    EXPECT_EQ(musicGetOrder(module), 0);
    EXPECT_EQ(musicGetRow(module), 0);
    render(song.rows * song.framesPerRow());
    EXPECT_EQ(musicGetOrder(module), 1);
}

TEST_F(MusicTest, OfflineRenderGivesSoundOnlyWhilePlaying)
{
    const TestSong song;
    soundUseOfflineOutput(true);
    ASSERT_TRUE(soundInit(44100, 64, 2));
    module = musicLoadSong(songFile(song).c_str());
    ASSERT_NE(module, nullptr);
    std::vector<int16_t> buffer(8192, 1);
    ASSERT_EQ(soundRenderOffline(buffer.data(), 4096), 4096);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 8192) << "silence before play";
    EXPECT_EQ(musicGetRow(module), 0) << "nothing advances before play";
    ASSERT_TRUE(musicPlaySong(module));
    ASSERT_EQ(soundRenderOffline(buffer.data(), 4096), 4096);
    EXPECT_GT(std::count_if(buffer.begin(), buffer.end(), [](int16_t s) { return s != 0; }), 1000);
    ASSERT_TRUE(musicStopSong(module));
    EXPECT_EQ(musicGetOrder(module), 0);
    EXPECT_EQ(musicGetRow(module), 0);
    ASSERT_EQ(soundRenderOffline(buffer.data(), 4096), 4096);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 8192) << "silence after stop";
    EXPECT_FALSE(musicStopSong(module)) << "not playing any more";
}

TEST_F(MusicTest, SetPositionStartsMidSong)
{
    const TestSong song{3, 32, 125, 6};
    playOffline(song);
    EXPECT_EQ(musicOrderCount(module), 3);
    ASSERT_TRUE(musicSetPosition(module, 2, 5));
    EXPECT_EQ(musicGetOrder(module), 2);
    EXPECT_EQ(musicGetRow(module), 5);
    render(song.framesPerRow() * 3 + 1);
    EXPECT_EQ(musicGetOrder(module), 2);
    EXPECT_EQ(musicGetRow(module), 8);

    struct Refused {
        int order, row;
    };
    for (const Refused bad : {Refused{3, 0}, Refused{-1, 0}, Refused{0, 32}, Refused{1, -1}}) {
        EXPECT_FALSE(musicSetPosition(module, bad.order, bad.row)) << bad.order << ", " << bad.row;
    }
    EXPECT_EQ(musicGetOrder(module), 2) << "a refused position leaves the song where it was";
    EXPECT_EQ(musicGetRow(module), 8);
}

TEST_F(MusicTest, NullModuleIsHarmless)
{
    soundUseOfflineOutput(true);
    ASSERT_TRUE(soundInit(44100, 64, 2));
    EXPECT_EQ(musicGetOrder(nullptr), -1);
    EXPECT_EQ(musicGetRow(nullptr), -1);
    EXPECT_FALSE(musicPlaySong(nullptr));
    EXPECT_FALSE(musicStopSong(nullptr));
    EXPECT_FALSE(musicFreeSong(nullptr));
    EXPECT_FALSE(musicSetPosition(nullptr, 0, 0));
    EXPECT_EQ(musicOrderCount(nullptr), 0);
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
    soundUseOfflineOutput(true);
    ASSERT_TRUE(soundInit(44100, 64, 2));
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
    soundUseOfflineOutput(true);
    ASSERT_TRUE(soundInit(44100, 64, 2));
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

// Without an audio device the song still follows appTime, silently.
TEST_F(MusicTest, WithoutDeviceTheSongFollowsTheClock)
{
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    appUseVirtualClock(100);  // 10 ms per frame
    testing::internal::CaptureStderr();
    EXPECT_FALSE(soundInit(44100, 64, 2));
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_NE(err.find("no audio device"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

    const TestSong song{3, 32, 125, 6};  // 120 ms rows
    module = musicLoadSong(songFile(song).c_str());
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(musicPlaySong(module));
    struct Reading {
        int frames;  // clock frames advanced before reading
        int order, row;
    };
    // Frame 0 at play; row n starts at n * 120 ms, order 1 at 32 rows.
    const Reading readings[] = {{11, 0, 0}, {1, 0, 0}, {1, 0, 1}, {3, 0, 1}, {50, 0, 5}, {335, 1, 1}};
    int clockFrames = 0;
    for (const Reading& r : readings) {
        for (int i = 0; i < r.frames; ++i) appAdvanceFrame();
        clockFrames += r.frames;
        EXPECT_EQ(musicGetOrder(module), r.order) << "at " << clockFrames * 10 << " ms";
        EXPECT_EQ(musicGetRow(module), r.row) << "at " << clockFrames * 10 << " ms";
    }
    appSleep(3720);  // sleeps count as time too: 7730 ms
    EXPECT_EQ(musicGetOrder(module), 2);
    EXPECT_EQ(musicGetRow(module), 0);
}

}  // namespace
