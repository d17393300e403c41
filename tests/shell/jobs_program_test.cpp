// --jobs run as the audience runs it: the built program on the demo's own
// data, its stretch processes watched through /proc and sent the signals a
// user or the system would send. Nothing is left behind by an interrupted
// or failed run, and a video is the file one process writes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program_run.h"

namespace fs = std::filesystem;

namespace {

std::string readWhole(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A process's /proc/PID/stat; empty once it is gone, even while being read
// (where a stream would throw).
std::string processStat(const std::string& pid)
{
    std::string stat;
    if (std::FILE* in = std::fopen(("/proc/" + pid + "/stat").c_str(), "r")) {
        char chunk[512];
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;) stat.append(chunk, got);
        std::fclose(in);
    }
    return stat;
}

// Whether pid is a process that has not ended (a zombie has).
bool running(pid_t pid)
{
    const std::string stat = processStat(std::to_string(pid));
    const size_t name = stat.rfind(')');
    return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] != 'Z' && stat[name + 2] != 'X';
}

// The entries of a folder whose files come and go while it is read (in
// /proc, or a run's parts): as many as could be read.
std::vector<fs::path> entries(const fs::path& folder)
{
    std::vector<fs::path> found;
    std::error_code code;
    for (fs::directory_iterator it(folder, code); !code && it != fs::directory_iterator(); it.increment(code))
        found.push_back(it->path());
    return found;
}

class JobsProgramTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("brastelwick-jobs-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override
    {
        // Whatever a failed check left running, stopped ones included.
        for (pid_t pid : seen_)
            if (running(pid)) kill(pid, SIGKILL);
        for (pid_t pid : started_) waitpid(pid, nullptr, 0);
        fs::remove_all(dir_);
    }

    // The program on the demo's own data, its output in LOG.out and LOG.err.
    pid_t start(const std::vector<std::string>& args, const std::string& log = "run")
    {
        std::vector<std::string> argv = {BRASTELWICK_PROGRAM, "--data", fs::path(BRASTELWICK_PROGRAM).parent_path()};
        argv.insert(argv.end(), args.begin(), args.end());
        const pid_t pid = spawnProgram(argv, dir_, dir_ / (log + ".out"), dir_ / (log + ".err"));
        EXPECT_GT(pid, 0);
        if (pid > 0) {
            started_.push_back(pid);
            seen_.push_back(pid);
        }
        return pid;
    }

    std::string err(const std::string& log = "run") const { return readWhole(dir_ / (log + ".err")); }

    // Polls until `done` holds, for at most `seconds`; whether it held.
    static bool within(double seconds, const std::function<bool()>& done)
    {
        const auto begin = std::chrono::steady_clock::now();
        while (!done()) {
            if (std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() > seconds) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // The run's end as waitpid reports it; false when it runs on past `seconds`.
    bool ends(pid_t pid, double seconds, int& status)
    {
        const bool ended = within(seconds, [&] { return waitpid(pid, &status, WNOHANG) == pid; });
        if (ended) started_.erase(std::find(started_.begin(), started_.end(), pid));
        return ended;
    }

    // The stretches' processes of the run `parent`, in stretch order, once
    // each is drawing: the parent's children, each known by the sound file
    // it keeps open in its own part folder, whose first frame is written.
    std::vector<pid_t> stretchProcesses(pid_t parent, size_t count)
    {
        const fs::path parts = dir_ / "c" / (".brastelwick-parts-" + std::to_string(parent));
        std::vector<pid_t> pids(count, -1);
        const bool found = within(120, [&] {
            for (const fs::path& process : entries("/proc")) {
                const std::string id = process.filename().string();
                if (id.find_first_not_of("0123456789") != std::string::npos) continue;
                const std::string stat = processStat(id);
                const size_t name = stat.rfind(')');
                if (name == std::string::npos || std::atoi(stat.c_str() + name + 4) != parent) continue;
                for (const fs::path& fd : entries(process / "fd")) {
                    std::error_code code;
                    const std::string file = fs::read_symlink(fd, code).string();
                    for (size_t i = 0; i < count; ++i)
                        if (file.rfind((parts / std::to_string(i) / "audio").string(), 0) == 0)
                            pids[i] = std::atoi(id.c_str());
                }
            }
            return std::count(pids.begin(), pids.end(), -1) == 0 && drawn(parts / "0");
        });
        if (!found) pids.clear();
        seen_.insert(seen_.end(), pids.begin(), pids.end());
        return pids;
    }

    static bool drawn(const fs::path& part)
    {
        for (const fs::path& file : entries(part))
            if (file.filename().string().rfind("frame_", 0) == 0) return true;
        return false;
    }

    // A whole-show capture at 5 frames a second in two stretches, the first
    // of them drawing: minutes of work, to be stopped long before its end.
    pid_t startDrawing(std::vector<pid_t>& children)
    {
        const pid_t parent = start({"--capture", "c", "--fps", "5", "--jobs", "2"});
        children = stretchProcesses(parent, 2);
        return parent;
    }

    fs::path dir_;
    std::vector<pid_t> started_;  // not yet waited for
    std::vector<pid_t> seen_;     // every process the test knows of
};

TEST_F(JobsProgramTest, ASignalToTheRunStopsEveryStretchAndLeavesNothing)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const std::string name = std::string("SIG") + sigabbrev_np(signal);
        SCOPED_TRACE(name);
        std::vector<pid_t> children;
        const pid_t parent = startDrawing(children);
        ASSERT_EQ(children.size(), 2u) << err();
        kill(parent, signal);
        int status = 0;
        ASSERT_TRUE(ends(parent, 120, status)) << err();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal) << status << "\n" << err();
        EXPECT_NE(err().find("interrupted by " + name), std::string::npos) << err();
        for (pid_t child : children) EXPECT_FALSE(running(child)) << "process " << child << " outlives the run";
        EXPECT_FALSE(fs::exists(dir_ / "c")) << "the parts, and the folder made for them, are removed";
    }
}

// The second stretch is stopped: it can never end by itself, so only the
// run can end it, and the run's end cannot wait for it.
TEST_F(JobsProgramTest, AStretchThatEndsBeforeItsEndStopsTheOtherAtOnce)
{
    const struct {
        int signal;
        const char* says;  // besides the stretch; null: the status it exits with varies
    } cases[] = {{SIGKILL, "was ended by SIGKILL"}, {SIGTERM, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(sigabbrev_np(c.signal));
        std::vector<pid_t> children;
        const pid_t parent = startDrawing(children);
        ASSERT_EQ(children.size(), 2u) << err();
        kill(children[1], SIGSTOP);
        kill(children[0], c.signal);
        int status = 0;
        ASSERT_TRUE(ends(parent, 120, status)) << "the run waits for the stopped stretch\n" << err();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << err();
        EXPECT_NE(err().find("stretch 1 of 2, from start to "), std::string::npos) << err();
        if (c.says) {
            EXPECT_NE(err().find(c.says), std::string::npos) << err();
        }
        EXPECT_FALSE(running(children[1])) << "the stopped stretch outlives the run";
        EXPECT_FALSE(fs::exists(dir_ / "c")) << "a failed run writes nothing";
    }
}

TEST_F(JobsProgramTest, StretchesDieWithTheRunKilledOutright)
{
    std::vector<pid_t> children;
    const pid_t parent = startDrawing(children);
    ASSERT_EQ(children.size(), 2u) << err();
    kill(children[1], SIGSTOP);
    kill(parent, SIGKILL);
    int status = 0;
    ASSERT_TRUE(ends(parent, 120, status));
    EXPECT_TRUE(within(60, [&] { return !running(children[0]) && !running(children[1]); }))
        << "a stretch outlives the run";
}

// A video in stretches is the very file one process writes, alone or
// beside a capture of some frames, and those frames are the same files.
TEST_F(JobsProgramTest, AVideoInStretchesIsTheFileOneProcessWrites)
{
    const std::vector<std::string> frames = {"--frames", "3,20-22"};
    const struct {
        const char* log;
        std::vector<std::string> args;
    } runs[] = {
        {"one", {"--video", "one.mp4"}},
        {"two", {"--video", "two.mp4", "--jobs", "2"}},
        {"c1", {"--capture", "c1", frames[0], frames[1], "--video", "c1.mp4"}},
        {"c2", {"--capture", "c2", frames[0], frames[1], "--video", "c2.mp4", "--jobs", "2"}},
        {"c3", {"--capture", "c3", frames[0], frames[1], "--jobs", "2"}},
    };
    for (const auto& r : runs) {
        std::vector<std::string> args = r.args;
        args.insert(args.end(), {"--fps", "5", "--until", "0:24"});
        start(args, r.log);
    }
    for (size_t i = 0; i < std::size(runs); ++i) {
        int status = 0;
        ASSERT_TRUE(ends(started_.front(), 300, status)) << runs[i].log;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << err(runs[i].log);
    }
    EXPECT_NE(err("two").find("capture: 2 stretches rendered side by side and joined in "), std::string::npos)
        << err("two");

    const std::string one = readWhole(dir_ / "one.mp4");
    ASSERT_FALSE(one.empty());
    EXPECT_TRUE(readWhole(dir_ / "two.mp4") == one) << "two.mp4 differs from one.mp4";
    EXPECT_TRUE(readWhole(dir_ / "c2.mp4") == readWhole(dir_ / "c1.mp4")) << "c2.mp4 differs from c1.mp4";

    const std::vector<std::string> kept = {"audio.wav", "frame_000003.png", "frame_000020.png", "frame_000021.png",
                                           "frame_000022.png"};
    EXPECT_EQ(filesIn(dir_ / "c1"), kept);
    for (const char* joined : {"c2", "c3"}) {
        EXPECT_EQ(filesIn(dir_ / joined), kept) << joined;
        for (const std::string& f : kept)
            EXPECT_TRUE(readWhole(dir_ / joined / f) == readWhole(dir_ / "c1" / f)) << joined << "/" << f;
    }
    // Only the frames asked for are left, and no parts.
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
        const std::string where = e.path().parent_path().filename().string();
        EXPECT_EQ(e.path().filename().string().find(".brastelwick-parts"), std::string::npos) << e.path();
        if (e.path().extension() == ".png") {
            EXPECT_TRUE(where == "c1" || where == "c2" || where == "c3") << e.path();
        }
    }

    // Both streams start at 0, the pictures as many as the sound's frames.
    const std::string probe = (dir_ / "probe.out").string();
    const pid_t ffprobe = spawnProgram({"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                        "stream=codec_type,start_time,nb_read_frames", "-of", "csv=p=0", "two.mp4"},
                                       dir_, probe, dir_ / "probe.err");
    ASSERT_EQ(waitForProgram(ffprobe), 0) << readWhole(dir_ / "probe.err");
    const size_t soundFrames = (fs::file_size(dir_ / "c1" / "audio.wav") - 44) / 4;
    const std::string pictures = std::to_string(soundFrames / (44100 / 5));
    const std::string streams = readWhole(probe);
    EXPECT_NE(streams.find("video,0.000000," + pictures + "\n"), std::string::npos) << streams;
    EXPECT_NE(streams.find("audio,0.000000,"), std::string::npos) << streams;
}

}  // namespace
