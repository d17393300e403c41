// The built program's captures as a user meets them when they do not run to
// their end: stopped by a signal, cut off by a full disk, refused before the
// first frame for what is already on disk, or asked for more than the song
// has. Each must leave files that are whole and say what they hold.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_song.h"
#include "tests/support/program_run.h"

namespace fs = std::filesystem;

namespace {

std::string readWhole(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

uint32_t u32At(const std::string& bytes, size_t at)
{
    const auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])); };
    return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

// A PNG file from its signature to its closing IEND chunk.
bool wholePng(const std::string& bytes)
{
    static const std::string signature = "\x89PNG\r\n\x1a\n";
    static const std::string end("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    return bytes.size() > signature.size() + end.size() && bytes.compare(0, signature.size(), signature) == 0 &&
           bytes.compare(bytes.size() - end.size(), end.size(), end) == 0;
}

std::string frameName(uint64_t frame)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06llu.png", static_cast<unsigned long long>(frame));
    return name;
}

struct Outcome {
    int status = -1;  // exit status, or -1 when killed by a signal
    std::string err;
};

class CaptureProgramTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("brastelwick-capture-program-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The program on the test's own data set (a generated song, no
    // pictures), in the test folder; `log` names its stderr file.
    std::vector<std::string> command(const std::vector<std::string>& args) const
    {
        std::vector<std::string> all = {BRASTELWICK_PROGRAM, "--data", dir_.string()};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
    pid_t start(const std::vector<std::string>& args, const std::string& log)
    {
        return spawnProgram(command(args), dir_, "/dev/null", dir_ / (log + ".err"));
    }
    Outcome finish(pid_t pid, const std::string& log)
    {
        return {waitForProgram(pid), readWhole(dir_ / (log + ".err"))};
    }

    // Waits until `ready` holds (checked every 10 ms), for at most a minute.
    static bool waitUntil(const std::function<bool()>& ready)
    {
        for (int tries = 0; tries < 6000; ++tries) {
            if (ready()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The folder holds frames 0 to count - 1 and audio.wav, nothing else,
    // every frame whole.
    void expectFramesFromTheStart(const fs::path& folder, uint64_t count) const
    {
        std::vector<std::string> expected = {"audio.wav"};
        for (uint64_t frame = 0; frame < count; ++frame) expected.push_back(frameName(frame));
        EXPECT_EQ(filesIn(folder), expected);
        for (const std::string& name : expected) {
            if (name != "audio.wav") {
                EXPECT_TRUE(wholePng(readWhole(folder / name))) << name;
            }
        }
    }

    fs::path dir_;
};

// audio.wav's header counts what the file holds; returns its sample frames.
uint64_t soundFramesOf(const fs::path& wav)
{
    const std::string bytes = readWhole(wav);
    EXPECT_GE(bytes.size(), 44u) << wav;
    if (bytes.size() < 44) return 0;
    EXPECT_EQ(bytes.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(u32At(bytes, 4), bytes.size() - 8) << wav;
    EXPECT_EQ(u32At(bytes, 40), bytes.size() - 44) << wav;
    EXPECT_EQ((bytes.size() - 44) % 4, 0u) << wav;
    return (bytes.size() - 44) / 4;
}

// A song of about 84 seconds, long enough never to end before the signal.
DemoSong longSong()
{
    DemoSong song;
    song.speed = 15;
    return song;
}

// A signal some way into a capture or a video: the run stops at once in
// order, says where and what it leaves, and exits 128 + n; what it leaves
// is whole: the frames before the stop, the sound of exactly those frames,
// a video that plays them.
TEST_F(CaptureProgramTest, AStopSignalLeavesWholeFilesAndSaysWhatTheyHold)
{
    ASSERT_TRUE(writeDemoSong(longSong(), dir_.string()));
    const int fps = 20;
    struct Case {
        int signal;
        const char* name;
        std::vector<std::string> args;
        const char* folder;  // the frames' folder, if any
        const char* video;   // the video, if any
        bool listed;         // --frames asks for 0 to 20 alone
    };
    const std::vector<Case> cases = {
        {SIGINT, "SIGINT", {"--capture", "int"}, "int", nullptr, false},
        {SIGTERM, "SIGTERM", {"--capture", "term", "--video", "term.mp4"}, "term", "term.mp4", false},
        {SIGHUP, "SIGHUP", {"--video", "hup.mp4", "--capture", "hup", "--frames", "0-20"}, "hup", "hup.mp4", true},
    };
    std::vector<pid_t> pids;
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--fps", std::to_string(fps)});
        pids.push_back(start(args, c.name));
    }
    // Frame 20 is in the second's pause after loading: the run's length is
    // known by then.
    for (size_t i = 0; i < cases.size(); ++i) {
        const fs::path started = dir_ / cases[i].folder / frameName(20);
        EXPECT_TRUE(waitUntil([&] { return fs::exists(started); })) << cases[i].name;
        kill(pids[i], cases[i].signal);
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const Outcome r = finish(pids[i], c.name);
        EXPECT_EQ(r.status, 128 + c.signal) << r.err;
        std::smatch said;
        const std::regex line("brastelwick: interrupted by " + std::string(c.name) +
                              " at frame ([0-9]+) of ([0-9]+): (.*)\n");
        ASSERT_TRUE(std::regex_search(r.err, said, line)) << r.err;
        const uint64_t at = std::stoull(said[1]), total = std::stoull(said[2]);
        EXPECT_GT(at, 20u);
        EXPECT_LT(at, total / 2) << "stopped well before the end";
        const std::string folder = (dir_ / c.folder).string() + "/";
        const std::string video = c.video ? (dir_ / c.video).string() : "";
        const std::string range = "frames 0-" + std::to_string(at - 1);
        EXPECT_EQ(said[3].str(), !c.video  ? folder + " holds " + range
                                 : c.listed ? video + " holds " + range + ", " + folder + " holds those of " + range +
                                                  " asked for"
                                            : folder + " and " + video + " hold " + range);
        expectFramesFromTheStart(dir_ / c.folder, c.listed ? 21 : at);
        EXPECT_EQ(soundFramesOf(dir_ / c.folder / "audio.wav"), at * (44100 / fps)) << "the sound of those frames";
        if (c.video) {
            const std::string listing = std::string(c.name) + ".probe";
            const int probed = waitForProgram(spawnProgram({"/usr/bin/ffprobe", "-v", "error", "-count_frames",
                                                            "-show_entries", "stream=codec_type,nb_read_frames",
                                                            "-of", "csv=p=0", video},
                                                           dir_, dir_ / listing, "/dev/null"));
            ASSERT_EQ(probed, 0) << video << " does not play";
            EXPECT_EQ(readWhole(dir_ / listing).rfind("video," + std::to_string(at) + "\naudio,", 0), 0u) << video;
            for (const char* temporary : {".video.mp4", ".audio.wav"})
                EXPECT_FALSE(fs::exists(video + temporary)) << temporary;
        }
    }
}

// A real-time run ends at a stop signal as at Escape, and its status says
// which signal ended it.
TEST_F(CaptureProgramTest, AStopSignalEndsARealTimeRunWithItsStatus)
{
    // Without a module the show plays on until it is stopped.
    const pid_t pid = start({"--window"}, "realtime");
    // The missing module is reported after the window opened, which is when
    // the signals are taken.
    EXPECT_TRUE(waitUntil([&] { return readWhole(dir_ / "realtime.err").find("beq2.it") != std::string::npos; }));
    kill(pid, SIGTERM);
    const Outcome r = finish(pid, "realtime");
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
}

// The program started in `folder` with a limit on the size of every file
// it writes (ulimit -f), which makes a write past it fail as on a full disk,
// without needing one. Its stderr comes through a pipe (a file would be
// held to the limit too): `err` is the pipe's end to read from.
pid_t spawnWithFileLimit(const std::vector<std::string>& argv, const fs::path& folder, rlim_t bytes, int& err)
{
    std::vector<std::string> copy = argv;
    std::vector<char*> pointers;
    for (std::string& a : copy) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    const pid_t pid = fork();
    if (pid != 0) {
        close(ends[1]);
        err = ends[0];
        return pid;
    }
    const rlimit limit{bytes, bytes};
    const int out = open("/dev/null", O_WRONLY);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || out < 0 || chdir(folder.c_str()) != 0) _exit(127);
    dup2(out, STDOUT_FILENO);
    dup2(ends[1], STDERR_FILENO);
    execv(pointers[0], pointers.data());
    _exit(127);
}

// All the program says on stderr, then its exit status.
Outcome finishWithPipe(pid_t pid, int err)
{
    Outcome r;
    char buffer[4096];
    for (ssize_t got; (got = read(err, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        r.err.append(buffer, static_cast<size_t>(got));
    }
    close(err);
    r.status = waitForProgram(pid);
    return r;
}

// A write that fails stops the capture there: status 1, one line naming the
// file and the error, and every file left whole (no frame cut short, the
// sound's header as long as the sound) with no half-written file beside.
TEST_F(CaptureProgramTest, AFailedWriteStopsTheCaptureAndLeavesNoFileCutShort)
{
    ASSERT_TRUE(writeDemoSong(longSong(), dir_.string()));
    struct Case {
        const char* name;
        int fps;
        rlim_t limit;
        const char* failing;  // the file the line names, as a pattern
    };
    // At 10 frames a second the sound outgrows the limit first, at 1000
    // the frames do (their sound is 176 bytes a frame).
    const Case cases[] = {
        {"sound", 10, 60000, "/sound/audio\\.wav"},
        {"frames", 1000, 4000, "/frames/frame_[0-9]{6}\\.png"},
    };
    std::vector<pid_t> pids;
    std::vector<int> errs(std::size(cases), -1);
    for (size_t i = 0; i < std::size(cases); ++i)
        pids.push_back(spawnWithFileLimit(command({"--capture", cases[i].name, "--fps", std::to_string(cases[i].fps)}),
                                          dir_, cases[i].limit, errs[i]));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        ASSERT_GT(pids[i], 0);
        const Outcome r = finishWithPipe(pids[i], errs[i]);
        EXPECT_EQ(r.status, 1) << r.err;
        const std::regex named("brastelwick: cannot write [^\n]*" + std::string(c.failing) + ": " +
                               std::strerror(EFBIG) + "\n");
        EXPECT_TRUE(std::regex_search(r.err, named)) << r.err;
        size_t lines = 0;
        for (size_t at = r.err.find(std::strerror(EFBIG)); at != std::string::npos;
             at = r.err.find(std::strerror(EFBIG), at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << "one line\n" << r.err;

        const fs::path folder = dir_ / c.name;
        uint64_t frames = 0;
        for (const std::string& name : filesIn(folder)) {
            if (name == "audio.wav") continue;
            ASSERT_EQ(name.rfind("frame_", 0), 0u) << "a file half written: " << name;
            EXPECT_TRUE(wholePng(readWhole(folder / name))) << name;
            ++frames;
        }
        const uint64_t sound = soundFramesOf(folder / "audio.wav");
        EXPECT_LE(44 + sound * 4, c.limit);
        EXPECT_LT(sound, 44100u * 2) << "stopped within seconds of the show, not at its end";
        if (std::string(c.name) == "sound") {
            EXPECT_GT(frames, 0u);
            expectFramesFromTheStart(folder, frames);
        } else {
            EXPECT_EQ(frames, 0u) << "no frame fits";
        }
    }
}

// Outputs that cannot be made, or that would mix an earlier capture into
// the new one, are refused before any frame with status 2 and nothing
// changed; with -y the earlier capture goes first and the folder then holds
// the new one alone.
TEST_F(CaptureProgramTest, OutputsAreCheckedBeforeTheFirstFrame)
{
    ASSERT_TRUE(writeDemoSong(DemoSong{}, dir_.string()));
    fs::create_directories(dir_ / "folder.mp4");
    fs::create_directories(dir_ / "earlier");
    std::ofstream(dir_ / "earlier" / "frame_000999.png") << "stale";
    std::ofstream(dir_ / "earlier.mp4") << "stale";
    const std::vector<std::string> before = filesIn(dir_);
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"--video", "noext"}, "cannot tell the container of"},
        {{"--video", "folder.mp4"}, "folder.mp4\" is a folder"},
        {{"--video", "clip.webm"}, "ffmpeg has no container for \".webm\""},
        {{"--video", "earlier.mp4"}, "earlier.mp4\" exists: -y or --overwrite replaces it"},
        {{"--capture", "earlier"}, "holds an earlier capture (frame_000999.png): -y or --overwrite replaces it"},
        {{"--capture", "new", "--from", "5", "--until", "2"}, "--until 2:0 is not after --from 5:0"},
    };
    std::vector<pid_t> pids;
    for (size_t i = 0; i < cases.size(); ++i) pids.push_back(start(cases[i].args, "refused" + std::to_string(i)));
    for (size_t i = 0; i < cases.size(); ++i) {
        const Outcome r = finish(pids[i], "refused" + std::to_string(i));
        EXPECT_EQ(r.status, 2) << cases[i].args[1] << r.err;
        EXPECT_NE(r.err.find(cases[i].message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("capture: frame"), std::string::npos) << "not one frame\n" << r.err;
    }
    std::vector<std::string> after = filesIn(dir_);
    after.erase(std::remove_if(after.begin(), after.end(), [](const std::string& n) { return n.ends_with(".err"); }),
                after.end());
    EXPECT_EQ(after, before) << "nothing written";
    EXPECT_EQ(filesIn(dir_ / "earlier"), std::vector<std::string>{"frame_000999.png"});
    EXPECT_EQ(readWhole(dir_ / "earlier.mp4"), "stale");

    const std::vector<std::string> shortRun = {"--fps", "5", "--until", "0:8"};
    const auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), shortRun.begin(), shortRun.end());
        return args;
    };
    const pid_t frames = start(with({"--capture", "earlier", "-y"}), "frames");
    const pid_t video = start(with({"--video", "earlier.mp4", "--overwrite"}), "video");
    const Outcome f = finish(frames, "frames"), v = finish(video, "video");
    ASSERT_EQ(f.status, 0) << f.err;
    ASSERT_EQ(v.status, 0) << v.err;
    const uint64_t count = filesIn(dir_ / "earlier").size() - 1;
    EXPECT_GT(count, 5u);
    expectFramesFromTheStart(dir_ / "earlier", count);
    EXPECT_EQ(readWhole(dir_ / "earlier.mp4").compare(4, 4, "ftyp"), 0) << "a new video in place of the old";
}

// An --until past the song's end is taken, with a line saying so: the
// capture is what the song has, as without --until.
TEST_F(CaptureProgramTest, UntilPastTheSongsEndEndsWithTheSong)
{
    DemoSong song;
    ASSERT_TRUE(writeDemoSong(song, dir_.string()));
    const std::string from = std::to_string(song.orders - 2);
    const pid_t past = start({"--capture", "past", "--fps", "10", "--from", from, "--until", "20:5"}, "past");
    const pid_t end = start({"--capture", "end", "--fps", "10", "--from", from}, "end");
    const Outcome p = finish(past, "past"), e = finish(end, "end");
    ASSERT_EQ(p.status, 0) << p.err;
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_NE(p.err.find("brastelwick: --until 20:5 is past the end of data/beq2.it: the capture ends with the song\n"),
              std::string::npos)
        << p.err;
    EXPECT_EQ(e.err.find("past the end"), std::string::npos) << e.err;
    const std::vector<std::string> files = filesIn(dir_ / "end");
    ASSERT_GT(files.size(), 10u);
    EXPECT_EQ(filesIn(dir_ / "past"), files);
    EXPECT_EQ(readWhole(dir_ / "past" / "audio.wav"), readWhole(dir_ / "end" / "audio.wav"));
}

}  // namespace
