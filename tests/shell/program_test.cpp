// The real program, headless, on a short generated module: it plays through
// and ends at the terminator, captures deterministically, and refuses bad
// arguments without writing anything.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "effects/scene_list.h"
#include "tests/platform/xvfb_display.h"
#include "tests/support/test_song.h"
#include "tests/support/program_run.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string readWhole(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Outcome {
    int status = -1;  // exit status, or -1 when killed by a signal
    std::string out, err;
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
    void TearDown() override
    {
        unsetenv("DISPLAY");
        fs::remove_all(dir_);
    }

    // The program on the test's own data set, not the build's beside it.
    pid_t spawn(const std::vector<std::string>& args, bool ownData = true, const std::string& log = "")
    {
        std::vector<std::string> all = {BRASTELWICK_PROGRAM};
        if (ownData) all.insert(all.end(), {"--data", dir_.string()});
        all.insert(all.end(), args.begin(), args.end());
        return spawnCommand(all, log);
    }

    // Any command, in the test folder, its output into stdout.txt and
    // stderr.txt, or LOG.stdout.txt and LOG.stderr.txt.
    pid_t spawnCommand(std::vector<std::string> all, const std::string& log = "")
    {
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = (dir_ / logFile(log, "stdout.txt")).string();
        const std::string err = (dir_ / logFile(log, "stderr.txt")).string();
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        pid_t pid = -1;
        int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(rc, 0) << all[0];
        return pid;
    }

    Outcome wait(pid_t pid, const std::string& log = "")
    {
        Outcome r;
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = read(dir_ / logFile(log, "stdout.txt"));
        r.err = read(dir_ / logFile(log, "stderr.txt"));
        return r;
    }

    static std::string logFile(const std::string& log, const std::string& name)
    {
        return log.empty() ? name : log + "." + name;
    }

    // Runs of the program side by side, each logged under its own name; the
    // outcomes in the same order.
    std::vector<Outcome> runAll(const std::vector<std::vector<std::string>>& runs, bool ownData = true)
    {
        std::vector<pid_t> pids;
        for (size_t i = 0; i < runs.size(); ++i) pids.push_back(spawn(runs[i], ownData, "run" + std::to_string(i)));
        std::vector<Outcome> outcomes;
        for (size_t i = 0; i < runs.size(); ++i) outcomes.push_back(wait(pids[i], "run" + std::to_string(i)));
        return outcomes;
    }

    Outcome run(const std::vector<std::string>& args, bool ownData = true) { return wait(spawn(args, ownData)); }

    // Waits at most `seconds` for pid, calling `meanwhile` every 100 ms;
    // kills it (status -1) if it runs on.
    Outcome waitWithin(pid_t pid, double seconds, const std::function<void()>& meanwhile = [] {})
    {
        const auto begin = std::chrono::steady_clock::now();
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() > seconds) {
                kill(pid, SIGKILL);
                ADD_FAILURE() << "still running after " << seconds << " s";
                return wait(pid);
            }
            meanwhile();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        Outcome r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = read(dir_ / "stdout.txt");
        r.err = read(dir_ / "stderr.txt");
        return r;
    }

    // Waits until pid's stderr holds `text`; false, pid killed, if it ends
    // first or a minute passes.
    testing::AssertionResult awaitStderr(pid_t pid, const std::string& text)
    {
        const auto begin = std::chrono::steady_clock::now();
        int status = 0;
        while (read(dir_ / "stderr.txt").find(text) == std::string::npos) {
            const bool ended = waitpid(pid, &status, WNOHANG) != 0;
            if (ended || std::chrono::steady_clock::now() - begin > std::chrono::minutes(1)) {
                if (!ended) {
                    kill(pid, SIGKILL);
                    waitpid(pid, &status, 0);
                }
                return testing::AssertionFailure() << "no \"" << text << "\" on stderr:\n" << read(dir_ / "stderr.txt");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return testing::AssertionSuccess();
    }

    // From now on the programs started run on this X display.
    static void useXDisplay(const XvfbDisplay& x)
    {
        setenv("DISPLAY", x.name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }

    static std::string read(const fs::path& p) { return readWhole(p); }

    // Whether jq finds `check` true of the JSON file (in the test folder).
    testing::AssertionResult jqHolds(const std::string& check, const std::string& file)
    {
        Outcome q = wait(spawnCommand({"jq", "-e", check, file}));
        if (q.status == 0) return testing::AssertionSuccess();
        return testing::AssertionFailure() << q.err << read(dir_ / file);
    }

    fs::path dir_;
};

// The brightest channel value in columns x0 to x1 of an RGB picture, top
// row first, and its mean.
std::pair<int, double> columnStrip(const uint8_t* rgb, int width, int height, int x0, int x1)
{
    int most = 0;
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = x0; x < x1; ++x) {
            const size_t at = (static_cast<size_t>(y) * width + x) * 3;
            const int v = std::max({rgb[at], rgb[at + 1], rgb[at + 2]});
            most = std::max(most, v);
            sum += v;
        }
    return {most, sum / (static_cast<double>(x1 - x0) * height)};
}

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
    // The module is looked for once the window is open, and with it SDL's
    // handling of the interrupt: on a busy machine that may take a while.
    ASSERT_TRUE(awaitStderr(pid, "data/beq2.it"));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the demo ended on its own";
    kill(pid, SIGINT);  // it ends the show as Escape does, and says so in its status
    Outcome r = wait(pid);
    EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
    EXPECT_NE(r.err.find("data/beq2.it"), std::string::npos) << r.err;
}

// Sets each variable for as long as it lives (null: unset), then puts back
// what was there.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::vector<std::pair<std::string, const char*>>& values)
    {
        for (const auto& [name, value] : values) {
            const char* was = std::getenv(name.c_str());
            before_.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
            value ? setenv(name.c_str(), value, 1) : unsetenv(name.c_str());
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : before_) value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> before_;
};

// An X display name that no server holds: no socket, no lock.
std::string deadXDisplay()
{
    for (int n = 5000;; ++n)
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) && !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            return ":" + std::to_string(n);
}

// With no display to reach and no video driver asked for, a real-time run
// would play to no one: it ends at once, status 1, with one line that says
// why and where to turn. A capture and the benchmark need no display.
TEST_F(ProgramTest, WithoutADisplayARealTimeRunRefusesAndCaptureNeedsNone)
{
    DemoSong song;
    song.tempo = 255;
    song.speed = 1;  // a few seconds, so that a run that plays is over soon
    ASSERT_TRUE(writeDemoSong(song, dir_));
    const std::string deadX = deadXDisplay();
    const struct {
        const char *x, *wayland;
        std::string why;
    } cases[] = {
        {nullptr, nullptr, "DISPLAY and WAYLAND_DISPLAY are not set"},
        {deadX.c_str(), nullptr, "none answers at DISPLAY=" + deadX},
        {nullptr, "brastelwick-nowhere", "none answers at WAYLAND_DISPLAY=brastelwick-nowhere"},
    };
    // Wayland's sockets are looked for in the (empty) test folder.
    const ScopedEnvironment bare({{"SDL_VIDEODRIVER", nullptr}, {"XDG_RUNTIME_DIR", dir_.c_str()}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const ScopedEnvironment display({{"DISPLAY", c.x}, {"WAYLAND_DISPLAY", c.wayland}});
        for (const char* mode : {"--window", "--loop"}) {  // in a window, and full screen for ever
            Outcome r = waitWithin(spawn({mode}), 30);
            EXPECT_EQ(r.status, 1) << mode << "\n" << r.err;
            EXPECT_EQ(r.err, "brastelwick: no display to show the demo on: " + c.why +
                                 "; --capture DIR or --video FILE.mp4 render it without one\n")
                << mode;
        }
        Outcome capture = run({"--capture", "c", "--fps", "5", "--until", "1"});
        EXPECT_EQ(capture.status, 0) << capture.err;
        EXPECT_GT(filesIn(dir_ / "c").size(), 10u);
        fs::remove_all(dir_ / "c");
        Outcome bench = run({"--bench", "--until", "1"});
        EXPECT_EQ(bench.status, 0) << bench.err;
        EXPECT_NE(bench.err.find("median ms"), std::string::npos) << bench.err;
    }
}

// Sample frames of one time through a song whose ticks last a whole number
// of them at 44.1 kHz (libopenmpt rounds a tick to whole frames).
uint64_t songSoundFrames(const DemoSong& song, int orders)
{
    const int tick = 44100 * 5 / (2 * song.tempo);
    EXPECT_EQ(tick * 2 * song.tempo, 44100 * 5) << "a tempo with whole ticks";
    return static_cast<uint64_t>(orders) * song.rows * song.speed * tick;
}

// A capture's frames and its sound: the silent loading frames and pause,
// then the song once. The last frame is the one in which the song ends
// (its sound cut there); the next would hear the repeat.
void expectOneTimeThrough(const fs::path& dir, const std::vector<std::string>& files, int fps, uint64_t song)
{
    ASSERT_FALSE(files.empty());
    const size_t frames = files.size() - 1;  // and audio.wav
    EXPECT_EQ(files.back(), "frame_" + std::string(6 - std::to_string(frames - 1).size(), '0') +
                                std::to_string(frames - 1) + ".png");
    const uint64_t perFrame = 44100 / fps;
    const uint64_t silent = (LoadingFrames + fps) * perFrame;
    EXPECT_EQ(frames, LoadingFrames + fps + song / perFrame + 1);
    // 16-bit stereo: 4 bytes per sample frame after a 44-byte header.
    EXPECT_EQ(fs::file_size(dir / "audio.wav"), 44 + (silent + song) * 4);
}

TEST_F(ProgramTest, CaptureWritesEveryFrameAndTheWholeSoundIdenticallyTwice)
{
    DemoSong song;
    song.tempo = 250;  // ticks of 441 sample frames
    ASSERT_TRUE(writeDemoSong(song, dir_));
    const int fps = 30;
    Outcome a = run({"--capture", "a", "--fps", std::to_string(fps)});
    ASSERT_EQ(a.status, 0) << a.err;
    Outcome b = run({"--capture", "b", "--fps", std::to_string(fps)});
    ASSERT_EQ(b.status, 0) << b.err;

    std::vector<std::string> files = filesIn(dir_ / "a");
    ASSERT_EQ(files, filesIn(dir_ / "b"));
    expectOneTimeThrough(dir_ / "a", files, fps, songSoundFrames(song, song.orders));
    for (const std::string& f : files) EXPECT_EQ(read(dir_ / "a" / f), read(dir_ / "b" / f)) << f;
}

// The last order jumps back to order 1, so the order never reads 0 again:
// the show still ends after the song's first time through, in a capture
// and in real time.
TEST_F(ProgramTest, ASongThatRepeatsFromOrderOneEndsAfterOneTimeThrough)
{
    DemoSong song;
    song.tempo = 250;
    song.speed = 1;  // about 4.5 seconds
    song.jumpFrom = song.orders - 1;
    song.jumpTo = 1;
    ASSERT_TRUE(writeDemoSong(song, dir_));
    const int fps = 20;
    Outcome c = run({"--capture", "c", "--fps", std::to_string(fps)});
    ASSERT_EQ(c.status, 0) << c.err;
    expectOneTimeThrough(dir_ / "c", filesIn(dir_ / "c"), fps, songSoundFrames(song, song.orders));

    const auto begin = std::chrono::steady_clock::now();
    const pid_t pid = spawn({"--window"});
    int status = 0;
    // Only a show that would never end runs this long, loaded machine or not.
    const double limit = 1.0 + song.seconds() + 90.0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() > limit) {
            kill(pid, SIGKILL);
            wait(pid);
            FAIL() << "still playing after " << limit << " s";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << read(dir_ / "stderr.txt");
    EXPECT_GT(took, 1.0 + song.seconds()) << "it ends when the end is heard, not when it is decoded";
}

TEST_F(ProgramTest, FromAndUntilCaptureOneStretch)
{
    DemoSong song;
    ASSERT_TRUE(writeDemoSong(song, dir_));
    const int fps = 30;
    Outcome r = run({"--capture", "c", "--fps", std::to_string(fps), "--from", "4:8", "--until", "6"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> files = filesIn(dir_ / "c");
    ASSERT_GT(files.size(), 2u);
    // From order 4 row 8 to order 6 row 0: 56 rows of music, the frames
    // numbered as in the whole show, whose music starts after the loading
    // frames and the pause.
    const size_t frames = files.size() - 1;
    EXPECT_NEAR(static_cast<double>(frames), 56 / song.rowsPerSecond() * fps, 2.0);
    const double first = LoadingFrames + fps + (4 * song.rows + 8) / song.rowsPerSecond() * fps;
    ASSERT_EQ(files.front(), "audio.wav");
    EXPECT_NEAR(std::stod(files[1].substr(6, 6)), first, 1.0) << files[1];
    EXPECT_EQ(fs::file_size(dir_ / "c" / "audio.wav"), 44 + frames * (44100 / fps) * 4);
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
        {"--fps=abc"},
        {"-x"},
        {"--capture", "out", "--data", "no-such-folder"},
        {"--bench-report", "no-such-folder/report.txt"},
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

TEST_F(ProgramTest, VersionNamesTheProgramAndItsLibraries)
{
    Outcome r = run({"--version"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("brastelwick " BRASTELWICK_VERSION "\n", 0), 0u) << r.out;
    for (const char* line : {"\nSDL2 2.", "\nlibopenmpt 0.", "\nzlib 1.", "\nDevIL 1.", "\nGL renderer: "})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << " in\n" << r.out;
    EXPECT_EQ(run({"-V"}).out, r.out);
}

TEST_F(ProgramTest, BenchReportStaysOutOfTheScenesOutput)
{
    DemoSong song;
    ASSERT_TRUE(writeDemoSong(song, dir_));
    Outcome r = run({"--bench", "--until", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("median ms"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("median ms"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\ntitle "), std::string::npos) << r.err;

    Outcome j = run({"--bench-json", "--bench-report=report.json", "--until", "2"});
    ASSERT_EQ(j.status, 0) << j.err;
    EXPECT_EQ(j.err.find("median"), std::string::npos) << "the report goes only into its file\n" << j.err;
    const std::string json = read(dir_ / "report.json");
    Outcome q = wait(spawnCommand({"jq", "-e",
                                   ".scenes[0].scene == \"title\" and .scenes[0].frames > 0 and "
                                   "(.scenes[0].median_ms | type) == \"number\" and (.loads | length) == 7",
                                   "report.json"}));
    EXPECT_EQ(q.status, 0) << q.err << json;
}

TEST_F(ProgramTest, StepsSplitEverySceneFrameIntoItsDrawingSteps)
{
    // The demo's own data, so that the title draws its steps.
    const std::string data = fs::path(BRASTELWICK_PROGRAM).parent_path().string();
    Outcome r = run({"--data", data, "--steps", "--fps", "10", "--from", "0:32", "--until", "0:36"}, false);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("steps (ms/frame)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\n  background "), std::string::npos) << r.err;

    // At 60 frames a second for enough samples of the CPU time, which come a
    // scheduler tick of it apart.
    Outcome j = run({"--data", data, "--steps", "--bench-json", "--bench-report=steps.json", "--from", "0:32",
                     "--until", "0:48"},
                    false);
    ASSERT_EQ(j.status, 0) << j.err;
    // The title's steps in the order drawn, their shares making the whole
    // frame, and the main thread's CPU time split without loss where sampled.
    const char* check =
        "[.steps[] | select(.scene == \"title\")] as $t"
        " | ($t | map(.step)) == [\"set-up\", \"background\", \"name\", \"logo\", \"flash grid\", \"swap\", \"(all)\"]"
        " and ($t[-1].share == 1) and (([$t[:-1][].share] | add) - 1 | fabs) < 0.001"
        " and ($t[-1].frames == .scenes[0].frames)"
        " and all($t[] | select(.cpu_gl_ms_per_frame != null);"
        "         (.cpu_gl_ms_per_frame + .cpu_program_ms_per_frame + .cpu_libraries_ms_per_frame"
        "          - .cpu_ms_per_frame | fabs) < 0.001 + 0.01 * .cpu_ms_per_frame)"
        " and $t[-1].cpu_gl_ms_per_frame != null";
    EXPECT_TRUE(jqHolds(check, "steps.json"));
}

TEST_F(ProgramTest, ACaptureBenchmarkedStillWritesEveryFrameAndSaysWhereTheTimeWent)
{
    DemoSong song;
    ASSERT_TRUE(writeDemoSong(song, dir_));
    Outcome r = run({"--bench-json", "--bench-report=r.json", "--capture", "c", "--fps", "10", "--until", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t pngs = filesIn(dir_ / "c").size() - 1;  // and audio.wav
    ASSERT_GT(pngs, 10u);
    const std::string check =
        ".capture as $c | $c.frames == " + std::to_string(pngs) + " and $c.png_files == $c.frames"
        " and $c.real_time > 0 and $c.png_threads >= 1"
        " and ($c.ms_per_frame | keys) == [\"gl_finish\", \"music\", \"other\", \"present\", \"read_back\","
        " \"scenes_and_load\", \"sound_file\", \"video\", \"waiting_for_encoders\"]"
        " and $c.encoder_ms_per_frame.deflate > 0 and $c.ms_per_frame.read_back > 0";
    EXPECT_TRUE(jqHolds(check, "r.json"));
}

TEST_F(ProgramTest, FindsTheDataBesideItselfFromAnyFolder)
{
    // An empty working folder and no --data: the build's data set beside
    // the program; the capture still lands in the working folder.
    Outcome r = run({"--capture", "c", "--fps", "5", "--until", "0:8"}, false);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GT(filesIn(dir_ / "c").size(), 10u);
    EXPECT_FALSE(fs::exists(fs::path(BRASTELWICK_PROGRAM).parent_path() / "c"));
}

TEST_F(ProgramTest, VideoSizeFitsThePictureWithBarsAndKeepsTheSound)
{
    // The demo's own data: its title card is not black, so the picture can
    // be told from the bars.
    const std::string data = fs::path(BRASTELWICK_PROGRAM).parent_path().string();
    const int fps = 5;
    struct Case {
        const char* size;  // null: the default
        int width, height, bar;
    };
    for (const Case& c : {Case{nullptr, 800, 600, 0}, Case{"1920x1080", 1920, 1080, 240},
                          Case{"3840x2160", 3840, 2160, 480}}) {
        const std::string label = c.size ? c.size : "default";
        std::vector<std::string> args = {"--data", data, "--video", "v.mp4", "-y", "--fps", std::to_string(fps),
                                         "--until", "0:8"};
        if (c.size) args.insert(args.end(), {"--video-size", c.size});
        Outcome r = run(args, false);
        ASSERT_EQ(r.status, 0) << label << r.err;

        Outcome probe = wait(spawnCommand({"ffprobe", "-v", "error", "-show_entries",
                                           "stream=codec_type,width,height,nb_frames,duration", "-of", "flat",
                                           "v.mp4"}));
        ASSERT_EQ(probe.status, 0) << probe.err;
        const std::string& p = probe.out;
        // "-of flat" lines: streams.stream.0.width=1920, strings in quotes.
        const auto field = [&p](const std::string& key) {
            const size_t at = p.find(key + "=");
            if (at == std::string::npos) return std::string();
            const size_t from = p.find_first_not_of('"', at + key.size() + 1);
            return p.substr(from, p.find_first_of("\"\n", from) - from);
        };
        EXPECT_EQ(field("streams.stream.0.codec_type"), "video") << p;
        EXPECT_EQ(field("streams.stream.0.width"), std::to_string(c.width)) << label << p;
        EXPECT_EQ(field("streams.stream.0.height"), std::to_string(c.height)) << label << p;
        ASSERT_EQ(field("streams.stream.1.codec_type"), "audio") << p;
        const double frames = std::stod(field("streams.stream.0.nb_frames"));
        const double audio = std::stod(field("streams.stream.1.duration"));
        // The sound is as long as the pictures, within one AAC block.
        EXPECT_NEAR(audio, frames / fps, 0.05) << label << p;
        EXPECT_GT(frames, LoadingFrames + fps) << label << p;

        Outcome last = wait(spawnCommand({"ffmpeg", "-v", "error", "-y", "-sseof", "-0.5", "-i", "v.mp4", "-frames:v",
                                          "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "last.rgb"}));
        ASSERT_EQ(last.status, 0) << last.err;
        const std::string rgb = read(dir_ / "last.rgb");
        ASSERT_EQ(rgb.size(), static_cast<size_t>(c.width) * c.height * 3) << label;
        const auto strip = [&](int x0, int x1) {
            return columnStrip(reinterpret_cast<const uint8_t*>(rgb.data()), c.width, c.height, x0, x1);
        };
        // A few columns of slack at the edges, where the encoder blurs. The
        // title's backdrop is nowhere black, so the picture shows right up
        // to both bars: scaled to fit, not just centred.
        if (c.bar > 0) {
            EXPECT_LE(strip(0, c.bar - 8).first, 12) << label << ": the left bar is black";
            EXPECT_LE(strip(c.width - c.bar + 8, c.width).first, 12) << label << ": the right bar is black";
        }
        EXPECT_GE(strip(c.bar + 8, c.bar + 40).second, 15) << label << ": the picture's left edge";
        EXPECT_GE(strip(c.width - c.bar - 40, c.width - c.bar - 8).second, 15) << label << ": the picture's right edge";
    }
}

// --- Stretches of the demo's own show ----------------------------------------
// The build's data set: the real scenes, whose state carries from one to
// the next, copies into textures included.

std::string demoData() { return fs::path(BRASTELWICK_PROGRAM).parent_path().string(); }

struct Capture {
    std::map<uint64_t, std::string> frames;  // by frame number
    std::string samples;                     // audio.wav's sound, 4 bytes a sample frame
};

Capture readCapture(const fs::path& dir)
{
    Capture c;
    if (!fs::exists(dir)) return c;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("frame_", 0) == 0) c.frames[std::stoull(name.substr(6, 6))] = readWhole(e.path());
    }
    const std::string wav = readWhole(dir / "audio.wav");
    const size_t data = wav.find("data");
    if (data != std::string::npos && data + 8 <= wav.size()) c.samples = wav.substr(data + 8);
    return c;
}

uint64_t firstSample(uint64_t frame, int fps) { return frame * 44100 / static_cast<uint64_t>(fps); }

// Whether `part` is a stretch of `whole`: frames one after the other, each
// the same file as the whole's frame of that number, and the sound of
// exactly those frames.
void expectStretchOf(const Capture& part, const Capture& whole, int fps)
{
    ASSERT_FALSE(part.frames.empty());
    ASSERT_FALSE(whole.frames.empty());
    const uint64_t first = part.frames.begin()->first, last = part.frames.rbegin()->first;
    EXPECT_EQ(last - first + 1, part.frames.size()) << "frames " << first << " to " << last;
    for (const auto& [number, bytes] : part.frames) {
        ASSERT_TRUE(whole.frames.count(number)) << "frame " << number;
        EXPECT_TRUE(bytes == whole.frames.at(number)) << "frame " << number << " differs";
    }
    // The whole's sound begins with its first frame, 0 for a whole show.
    const uint64_t base = firstSample(whole.frames.begin()->first, fps);
    const uint64_t from = firstSample(first, fps) - base, to = firstSample(last + 1, fps) - base;
    ASSERT_EQ(part.samples.size(), (to - from) * 4);
    ASSERT_LE(to * 4, whole.samples.size());
    EXPECT_TRUE(part.samples == whole.samples.substr(from * 4, (to - from) * 4)) << "the sound of frames " << first
                                                                                << " to " << last;
}

// A moment in the middle of each scene, captured with --from, is the whole
// show's at that moment: the light, fog and clear colour earlier scenes
// leave, the random generator, the music's mixer.
TEST_F(ProgramTest, FromGivesTheWholeShowsFramesAndSoundInEveryScene)
{
    const std::string fps = "5";
    const struct {
        const char *scene, *from, *until;
    } moments[] = {
        {"title", "0:64", "0:68"},          {"metaball tunnel", "2:64", "2:68"}, {"tunnel flight", "3:64", "3:68"},
        {"boy's surface", "5:64", "5:68"},  {"deadline", "7:64", "7:68"},        {"character room", "9:64", "9:68"},
        {"greetings", "11:64", "11:68"},
    };
    std::vector<std::vector<std::string>> runs = {
        {"--data", demoData(), "--capture", "whole", "--fps", fps, "--until", "11:68"}};
    for (const auto& m : moments)
        runs.push_back({"--data", demoData(), "--capture", m.from, "--fps", fps, "--from", m.from, "--until", m.until});
    const std::vector<Outcome> outcomes = runAll(runs, false);
    for (const Outcome& o : outcomes) ASSERT_EQ(o.status, 0) << o.err;

    const Capture whole = readCapture(dir_ / "whole");
    for (const auto& m : moments) {
        SCOPED_TRACE(std::string(m.scene) + " from " + m.from);
        expectStretchOf(readCapture(dir_ / m.from), whole, 5);
    }
}

// Captures of adjacent stretches join into the capture of both: one that
// starts just after the room copied its inset, which the next frame still
// shows, and one across a change of scene.
TEST_F(ProgramTest, AdjacentStretchesJoinIntoTheWholeStretch)
{
    const int fps = 10;
    const struct {
        const char *a, *b, *c;
    } cases[] = {{"9:120", "10:1", "10:3"}, {"10:124", "11:0", "11:3"}};
    std::vector<std::vector<std::string>> runs;
    for (const auto& k : cases) {
        const std::string base = std::string(k.b) + "-";
        for (const auto& [name, from, until] : {std::tuple{"ac", k.a, k.c}, {"ab", k.a, k.b}, {"bc", k.b, k.c}})
            runs.push_back({"--data", demoData(), "--capture", base + name, "--fps", std::to_string(fps), "--from",
                            from, "--until", until});
    }
    for (const Outcome& o : runAll(runs, false)) ASSERT_EQ(o.status, 0) << o.err;

    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.a) + " to " + k.b + " and on to " + k.c);
        const std::string base = std::string(k.b) + "-";
        const Capture whole = readCapture(dir_ / (base + "ac"));
        Capture joined = readCapture(dir_ / (base + "ab"));
        const Capture second = readCapture(dir_ / (base + "bc"));
        ASSERT_FALSE(joined.frames.empty());
        ASSERT_FALSE(second.frames.empty());
        EXPECT_EQ(joined.frames.rbegin()->first + 1, second.frames.begin()->first);
        joined.frames.insert(second.frames.begin(), second.frames.end());
        joined.samples += second.samples;
        EXPECT_EQ(joined.frames.size(), whole.frames.size());
        expectStretchOf(joined, whole, fps);
    }
}

// --jobs: stretches rendered side by side by processes of their own join
// into exactly what one process writes; their videos join into one as long.
TEST_F(ProgramTest, JobsJoinIntoExactlyTheCaptureOfOneProcess)
{
    const std::vector<std::string> common = {"--data", demoData(), "--fps", "5", "--until", "3:32"};
    const auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), common.begin(), common.end());
        return args;
    };
    const std::vector<Outcome> outcomes = runAll({with({"--capture", "one"}), with({"--capture", "three", "--jobs", "3"}),
                                                  with({"--video", "one.mp4"}), with({"--video", "two.mp4", "--jobs", "2"})},
                                                 false);
    for (const Outcome& o : outcomes) ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(outcomes[1].err.find("capture: 3 stretches rendered side by side and joined in "), std::string::npos)
        << outcomes[1].err;

    const std::vector<std::string> files = filesIn(dir_ / "one");
    ASSERT_GT(files.size(), 100u);
    EXPECT_EQ(filesIn(dir_ / "three"), files) << "every frame once, one audio.wav, nothing left over";
    for (const std::string& f : files) EXPECT_TRUE(read(dir_ / "one" / f) == read(dir_ / "three" / f)) << f;

    const auto probe = [&](const std::string& video) {
        Outcome p = wait(spawnCommand({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                       "stream=codec_type,nb_read_frames", "-of", "csv=p=0", video}));
        EXPECT_EQ(p.status, 0) << p.err;
        return p.out;
    };
    const std::string one = probe("one.mp4");
    EXPECT_NE(one.find("video,"), std::string::npos) << one;
    EXPECT_NE(one.find("audio,"), std::string::npos) << one;
    EXPECT_EQ(probe("two.mp4"), one);
    for (const std::string& name : filesIn(dir_)) EXPECT_EQ(name.find(".brastelwick-parts"), std::string::npos) << name;
}

}  // namespace

namespace {

// Full screen on X displays that have no 800 by 600 mode: the desktop is
// covered, the picture scaled to fit with black bars (none on a 4:3
// display), as a screenshot shows it; Escape ends the run with status 0.
TEST_F(ProgramTest, FullScreenWithoutTheModeShowsThePictureScaledAndEscapeEndsIt)
{
    struct Case {
        int width, height, bar;  // the bars left and right
    };
    for (const Case& c : {Case{1024, 768, 0}, Case{1280, 720, 160}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        XvfbDisplay x(c.width, c.height);
        if (x.name().empty()) GTEST_SKIP() << "Xvfb does not start";
        useXDisplay(x);
        // The demo's own data: its loading screen and title are nowhere
        // black, so the picture can be told from the bars.
        const pid_t pid = spawn({}, false);
        const auto strip = [&c](const std::vector<uint8_t>& rgb, int x0, int x1) {
            return columnStrip(rgb.data(), c.width, c.height, x0, x1);
        };
        std::vector<uint8_t> shot;
        bool shown = false;
        for (int i = 0; i < 300 && !shown; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            shot = x.screenshot();
            ASSERT_FALSE(shot.empty()) << "no screenshot";
            shown = strip(shot, c.bar, c.bar + 4).second > 15 && strip(shot, c.width - c.bar - 4, c.width - c.bar).second > 15;
        }
        EXPECT_TRUE(shown) << "the picture reaches both edges of its place";
        if (c.bar > 0) {
            EXPECT_EQ(strip(shot, 0, c.bar).first, 0) << "the left bar is black";
            EXPECT_EQ(strip(shot, c.width - c.bar, c.width).first, 0) << "the right bar is black";
        }
        // Escape into the demo's window (by its class: its title changes),
        // again until it ends.
        bool pressed = false;
        Outcome r = waitWithin(pid, 30, [&] { pressed |= x.sendKey(x.windowNamed("brastelwick"), "Escape"); });
        EXPECT_TRUE(pressed);
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

// Where neither the scaled picture nor the mode can be had, or the display
// asked for is not there: one line says why, and the status is 1.
TEST_F(ProgramTest, WithoutAWayToShowThePictureItSaysSoAndFails)
{
    XvfbDisplay x(1024, 768);
    if (x.name().empty()) GTEST_SKIP() << "Xvfb does not start";
    useXDisplay(x);
    Outcome missing = waitWithin(spawn({"--display", "2"}, false), 30);
    EXPECT_EQ(missing.status, 1) << missing.err;
    EXPECT_EQ(missing.err, "window: there is no display 2 (displays: 1, counted from 0)\n"
                           "brastelwick: could not open the 800x600 window with an OpenGL context\n");

    // A GL 2.1 driver without framebuffer objects: the old way, a display
    // mode change, which this display refuses.
    setenv("MESA_GL_VERSION_OVERRIDE", "2.1", 1);
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_framebuffer_object -GL_EXT_framebuffer_object -GL_EXT_framebuffer_blit", 1);
    const pid_t pid = spawn({}, false);
    unsetenv("MESA_GL_VERSION_OVERRIDE");
    unsetenv("MESA_EXTENSION_OVERRIDE");
    // Where the error box can be shown it waits for its OK: Return, into the
    // box itself (the focus stays with the demo's window), again until the
    // program ends. Where it cannot (the X server has no font for it), its
    // line says the same.
    bool boxShown = false;
    Outcome r = waitWithin(pid, 60, [&] {
        if (const unsigned long box = x.windowNamed("Tolvaric Error Message")) {
            boxShown = true;
            x.sendKey(box, "Return");
        }
    });
    EXPECT_EQ(r.status, 1) << r.err;
    if (!boxShown) {
        EXPECT_NE(r.err.find("Tolvaric Error Message: Display Mode Not Compatible\n"), std::string::npos) << r.err;
    }
    EXPECT_NE(r.err.find("window: the OpenGL driver (2.1 "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("has no framebuffer objects with blits; the picture goes straight to the window\n"),
              std::string::npos) << r.err;
    EXPECT_NE(r.err.find("brastelwick: could not open the 800x600 window with an OpenGL context\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("cannot read"), std::string::npos) << "nothing is loaded for no window\n" << r.err;
}

}  // namespace

namespace {

// The left column of --help's option and key lines: "-w, --window",
// "--fps N", "F, Alt+Enter".
std::vector<std::string> helpColumn(const std::string& help, bool keys)
{
    std::vector<std::string> found;
    const size_t keysAt = help.find("\nWhile the show plays:\n");
    std::istringstream in(keys ? help.substr(keysAt + 1) : help.substr(0, keysAt));
    for (std::string line; std::getline(in, line);) {
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos || start == 0 || (!keys && line[start] != '-')) continue;
        const size_t end = line.find("  ", start);
        if (end != std::string::npos && end > start) found.push_back(line.substr(start, end - start));
    }
    return found;
}

}  // namespace

TEST_F(ProgramTest, TheManPageTellsEveryOptionAndKeyOfHelp)
{
    Outcome help = run({"--help"}, false);
    ASSERT_EQ(help.status, 0) << help.err;
    const std::vector<std::string> options = helpColumn(help.out, false), keys = helpColumn(help.out, true);
    ASSERT_GT(options.size(), 20u) << help.out;
    ASSERT_GT(keys.size(), 8u) << help.out;
    // One line a paragraph, in plain ASCII.
    const ScopedEnvironment plain({{"MANWIDTH", "1000"}, {"LC_ALL", "C"}, {"MANPAGER", "cat"}});
    Outcome man = wait(spawnCommand({"man", "-l", BRASTELWICK_MAN_PAGE}));
    ASSERT_EQ(man.status, 0) << man.err;
    EXPECT_NE(man.out.find("BRASTELWICK(6)"), std::string::npos) << man.out;
    EXPECT_NE(man.out.find("brastelwick " BRASTELWICK_VERSION), std::string::npos) << man.out;
    // A tag on a line of its own, or a short one with its text after it.
    const auto tagged = [&man](const std::string& tag) {
        for (const char* after : {"\n", " "})
            if (man.out.find("\n       " + tag + after) != std::string::npos) return true;
        return false;
    };
    for (const std::string& option : options) EXPECT_TRUE(tagged(option)) << option;
    for (const std::string& key : keys) EXPECT_TRUE(tagged(key)) << key;
    for (const char* key : {"F, Alt+Enter", "Q, Escape", "M", "+, -", "S, F12"})
        EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key << " in --help";
}

TEST_F(ProgramTest, ListScenesGivesEachScenesFirstOrderAndStartFromTheModule)
{
    DemoSong song;
    ASSERT_TRUE(writeDemoSong(song, dir_));
    Outcome r = run({"--list-scenes"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& scene : SceneList) {
        const size_t at = r.out.find(std::string("\n") + scene.name + " ");
        ASSERT_NE(at, std::string::npos) << scene.name << " in\n" << r.out;
        std::istringstream line(r.out.substr(at + 1 + std::strlen(scene.name)));
        int order = -1;
        std::string clock;
        double seconds = -1;
        line >> order >> clock >> seconds;
        EXPECT_EQ(order, scene.firstOrder) << scene.name;
        const double expected = scene.firstOrder * song.rows / song.rowsPerSecond();
        EXPECT_NEAR(seconds, expected, 0.006) << scene.name;
        char minutes[16];
        std::snprintf(minutes, sizeof minutes, "%d:%05.2f", static_cast<int>(expected) / 60, std::fmod(expected, 60.0));
        EXPECT_EQ(clock, minutes) << scene.name;
    }
    EXPECT_NE(r.out.find("(the song's end)"), std::string::npos) << r.out;

    // The times come from the module: without it there is nothing to say.
    fs::remove(dir_ / "data" / "beq2.it");
    Outcome none = run({"--list-scenes"});
    EXPECT_EQ(none.status, 2);
    EXPECT_TRUE(none.out.empty()) << none.out;
    EXPECT_NE(none.err.find("brastelwick: data/beq2.it could not be loaded"), std::string::npos) << none.err;
}

TEST_F(ProgramTest, TheAudioDeviceIsOneTheDriverLists)
{
    DemoSong song;
    song.tempo = 255;
    song.speed = 1;
    ASSERT_TRUE(writeDemoSong(song, dir_));
    Outcome list = run({"--list-audio-devices"});
    ASSERT_EQ(list.status, 0) << list.err;
    std::vector<std::string> names;
    std::istringstream in(list.out);
    for (std::string name; std::getline(in, name);) names.push_back(name);
    ASSERT_FALSE(names.empty()) << "the dummy driver lists its device";
    for (const std::string& name : names) {
        Outcome r = run({"--window", "--audio-device", name, "--volume", "20", "--until", "1"});
        EXPECT_EQ(r.status, 0) << name << r.err;
        EXPECT_EQ(r.err.find("no audio device"), std::string::npos) << name << r.err;
    }
    Outcome unknown = run({"--window", "--audio-device", "no such device"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, "brastelwick: there is no sound device \"no such device\" (--list-audio-devices lists them)\n");
}

TEST_F(ProgramTest, EachVideoCodecEncodesWithItsCrfAndTheSoundsBitrate)
{
    DemoSong song;
    ASSERT_TRUE(writeDemoSong(song, dir_));
    struct Case {
        const char* codec;
        const char* probed;  // ffprobe's codec_name
        const char* audioBitrate;
    };
    std::map<std::string, double> soundRate;
    for (const Case& c : {Case{"h264", "h264", "32k"}, Case{"h265", "hevc", "256k"}, Case{"vp9", "vp9", "32k"},
                          Case{"av1", "av1", "256k"}}) {
        Outcome r = run({"--video", "v.mp4", "-y", "--fps", "5", "--until", "1", "--video-codec", c.codec, "--crf",
                         "40", "--audio-bitrate", c.audioBitrate});
        ASSERT_EQ(r.status, 0) << c.codec << r.err;
        EXPECT_EQ(r.err.find("Svt["), std::string::npos) << r.err;
        Outcome probe = wait(spawnCommand({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,bit_rate",
                                           "-of", "csv=p=0", "v.mp4"}));
        ASSERT_EQ(probe.status, 0) << probe.err;
        std::istringstream lines(probe.out);
        std::string video, audio;
        std::getline(lines, video);
        std::getline(lines, audio);
        EXPECT_EQ(video.substr(0, video.find(',')), c.probed) << probe.out;
        ASSERT_EQ(audio.substr(0, 4), "aac,") << probe.out;
        const double rate = std::stod(audio.substr(4));
        if (soundRate.count(c.audioBitrate)) {
            EXPECT_NEAR(rate, soundRate[c.audioBitrate], 2000) << c.codec;
        }
        soundRate[c.audioBitrate] = rate;
    }
    // The encoder keeps under the rate asked, and spends more when let.
    EXPECT_LE(soundRate["32k"], 34000);
    EXPECT_GT(soundRate["256k"], 2.5 * soundRate["32k"]);
}

TEST_F(ProgramTest, TheDefaultVideoIsTheH264OneAndSpelledOutGivesTheSameBytes)
{
    DemoSong song;
    ASSERT_TRUE(writeDemoSong(song, dir_));
    const std::vector<std::vector<std::string>> runs = {
        {"--video", "a.mp4", "--fps", "5", "--until", "1"},
        {"--video", "b.mp4", "--fps", "5", "--until", "1", "--video-codec", "h264", "--crf", "18", "--audio-bitrate",
         "192k"},
    };
    for (const Outcome& r : runAll(runs)) ASSERT_EQ(r.status, 0) << r.err;
    const std::string a = read(dir_ / "a.mp4");
    EXPECT_GT(a.size(), 1000u);
    EXPECT_TRUE(a == read(dir_ / "b.mp4"));
}

// Before the first frame, one line and status 2, and no file: a codec the
// container cannot hold, AAC where it is refused, and an ffmpeg without the
// codec's encoders (a stand-in on PATH that lists only H.264's).
TEST_F(ProgramTest, AVideoFfmpegCannotMakeIsRefusedBeforeRendering)
{
    DemoSong song;
    ASSERT_TRUE(writeDemoSong(song, dir_));
    const std::string real = wait(spawnCommand({"sh", "-c", "command -v ffmpeg"})).out;
    ASSERT_FALSE(real.empty());
    fs::create_directories(dir_ / "bin");
    std::ofstream(dir_ / "bin" / "ffmpeg")
        << "#!/bin/sh\n"
           "if [ \"$2\" = -encoders ]; then echo ' V....D libx264              libx264 H.264 (codec h264)'; exit 0; fi\n"
           "exec "
        << real.substr(0, real.find('\n')) << " \"$@\"\n";
    fs::permissions(dir_ / "bin" / "ffmpeg", fs::perms::owner_all);
    struct Case {
        std::vector<std::string> args;
        bool onlyH264;  // the stand-in ffmpeg
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"--video", "v.webm", "--video-codec", "vp9"}, false, "ffmpeg has no container for \".webm\" that holds VP9 video"},
        {{"--video", "v.flv", "--video-codec", "h265"}, false, "ffmpeg has no container for \".flv\" that holds H.265 video"},
        {{"--video", "v.mp4", "--video-codec", "av1"}, true, "this ffmpeg has no encoder for av1 (libsvtav1 or libaom-av1)"},
        {{"--video", "v.mkv", "--video-codec", "vp9"}, true, "this ffmpeg has no encoder for vp9 (libvpx-vp9)"},
    };
    const std::string plain = std::getenv("PATH"), path = (dir_ / "bin").string() + ":" + plain;
    for (const Case& c : cases) {
        const char* searched = c.onlyH264 ? path.c_str() : plain.c_str();
        const ScopedEnvironment onPath({{std::string("PATH"), searched}});
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.message << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        for (const char* file : {"v.webm", "v.flv", "v.mp4", "v.mkv"}) EXPECT_FALSE(fs::exists(dir_ / file)) << file;
    }
}
