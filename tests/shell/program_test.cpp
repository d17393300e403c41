// The real program, headless, on a short generated module: it plays through
// and ends at the terminator, captures deterministically, and refuses bad
// arguments without writing anything.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/shell/demo_song.h"
#include "tests/support/program_run.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;  // exit status, or -1 when killed by a signal
    std::string err;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("brastelwick-program-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override { fs::remove_all(dir_); }

    pid_t spawn(const std::vector<std::string>& args)
    {
        std::vector<std::string> all = {BRASTELWICK_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        const pid_t pid = spawnProgram(all, dir_, dir_ / "stdout.txt", dir_ / "stderr.txt");
        EXPECT_GE(pid, 0);
        return pid;
    }

    Outcome wait(pid_t pid)
    {
        Outcome r;
        r.status = waitForProgram(pid);
        std::ifstream in(dir_ / "stderr.txt");
        r.err.assign(std::istreambuf_iterator<char>(in), {});
        return r;
    }

    Outcome run(const std::vector<std::string>& args) { return wait(spawn(args)); }

    std::vector<std::string> filesIn(const fs::path& d)
    {
        std::vector<std::string> names;
        if (fs::exists(d))
            for (const auto& e : fs::directory_iterator(d)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir_;
};

// Frames before the music starts: the first loading frame, one after each of
// the seven loads, and the one-second pause.
constexpr int LoadingFrames = 8;

TEST_F(ProgramTest, PlaysThroughInRealTimeAndEndsAtTheTerminator)
{
    DemoSong song;
    song.tempo = 255;
    song.speed = 1;  // about 4.4 seconds of music
    ASSERT_TRUE(writeDemoSong(song, dir_));
    Outcome r = run({"--window"});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(ProgramTest, WithoutTheModuleItKeepsRunningUntilAskedToQuit)
{
    pid_t pid = spawn({"--window"});
    std::this_thread::sleep_for(std::chrono::seconds(3));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the demo ended on its own";
    kill(pid, SIGINT);  // SDL turns it into a quit event: the window is closed
    Outcome r = wait(pid);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("data/beq2.it"), std::string::npos) << r.err;
}

TEST_F(ProgramTest, CaptureWritesEveryFrameAndTheWholeSoundIdenticallyTwice)
{
    DemoSong song;
    ASSERT_TRUE(writeDemoSong(song, dir_));
    const int fps = 30;
    Outcome a = run({"--capture", "a", "--fps", std::to_string(fps)});
    ASSERT_EQ(a.status, 0) << a.err;
    Outcome b = run({"--capture", "b", "--fps", std::to_string(fps)});
    ASSERT_EQ(b.status, 0) << b.err;

    std::vector<std::string> files = filesIn(dir_ / "a");
    ASSERT_EQ(files, filesIn(dir_ / "b"));
    ASSERT_FALSE(files.empty());
    size_t frames = files.size() - 1;  // and audio.wav
    EXPECT_EQ(files.back(), "frame_" + std::string(6 - std::to_string(frames - 1).size(), '0') +
                                std::to_string(frames - 1) + ".png");
    // The song takes orders * rows / rowsPerSecond seconds; the run ends on
    // the first frame at which the order reads 0 again.
    double expected = LoadingFrames + fps + song.seconds() * fps;
    EXPECT_NEAR(static_cast<double>(frames), expected, 2.0);

    // 16-bit stereo: 4 bytes per sample frame after a 44-byte header, exactly
    // 44100 / fps sample frames per picture.
    std::string wav = read(dir_ / "a" / "audio.wav");
    EXPECT_EQ(wav.size(), 44 + frames * (44100 / fps) * 4);
    for (const std::string& f : files) EXPECT_EQ(read(dir_ / "a" / f), read(dir_ / "b" / f)) << f;
}

TEST_F(ProgramTest, FromAndUntilCaptureOneStretch)
{
    DemoSong song;
    ASSERT_TRUE(writeDemoSong(song, dir_));
    const int fps = 30;
    Outcome r = run({"--capture", "c", "--fps", std::to_string(fps), "--from", "4:8", "--until", "6"});
    ASSERT_EQ(r.status, 0) << r.err;
    size_t frames = filesIn(dir_ / "c").size() - 1;
    // From order 4 row 8 to order 6 row 0: 56 rows of music.
    double expected = LoadingFrames + fps + 56 / song.rowsPerSecond() * fps;
    EXPECT_NEAR(static_cast<double>(frames), expected, 2.0);
}

TEST_F(ProgramTest, BadArgumentsGiveOneMessageAndStatusTwoAndWriteNothing)
{
    DemoSong song;
    ASSERT_TRUE(writeDemoSong(song, dir_));
    std::ofstream(dir_ / "plainfile") << "x";
    const std::vector<std::vector<std::string>> cases = {
        {"--capture", "plainfile/sub"},          // a directory that cannot be made
        {"--capture", "out", "--fps", "0"},      // no frames at all
        {"--capture", "out", "--from", "20"},    // past the song's end
        {"--capture", "out", "--until", "3:x"},  // not a position
        {"--fullscreen"},                        // unknown
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const std::string& a : args) joined += a + " ";
        Outcome r = run(args);
        EXPECT_EQ(r.status, 2) << joined << r.err;
        EXPECT_NE(r.err.find("brastelwick: "), std::string::npos) << joined << r.err;
        EXPECT_TRUE(filesIn(dir_ / "out").empty()) << joined;
        fs::remove_all(dir_ / "out");
    }
}

}  // namespace
