// A capture split by hand, as a batch queue or a set of ssh hosts would
// run it: the built program on the demo's own data, the plan read as a
// runner reads it, each stretch in a process of its own, and the join,
// which gives one process's bytes or refuses stretches that are not of one
// run, writing nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps every byte, so two files can be compared exactly. A file that cannot be opened
// reads as an empty string, so two missing files would compare equal; a test must first check that
// one side is not empty.
std::string readWhole(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is closed at the end of the statement, so the text is written out before
// the next program is started to read it. What the file held before is replaced.
void writeWhole(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A stretch as the plan hands it out.
struct Planned {
    std::string from, until;  // "start", "end" or ORDER:ROW
    // Both ends are included: a stretch of 40 frames that starts at 60 has last 99.
    unsigned long long first = 0, last = 0;
    bool operator==(const Planned&) const = default;
};

// The rendered stretches lie in shared_ and serve every test, so a test must leave them as they
// are. Each works in dir_, its own folder inside shared_, and copies the stretches there if it
// will change them.
class FarmProgramTest : public testing::Test {
protected:
    // The stretches of a short run, rendered once for all the tests.
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The process id keeps test processes that run at the same time apart; a folder left under
        // the same id is cleared first.
        shared_ = fs::temp_directory_path() / ("brastelwick-farm-" + std::to_string(getpid()));
        fs::remove_all(shared_);
        fs::create_directories(shared_);
        for (int k = 1; k <= 3; ++k) {
            const std::string folder = "s" + std::to_string(k);
            // The status is only stored here; SetUp checks it, so that each test fails with the
            // stretch's own error output. Stretches count from 1, the array from 0.
            status_[k - 1] = run(shared_, {"--stretch", std::to_string(k) + "/3", "--capture", folder, "--fps", "5",
                                           "--until", Until},
                                 folder);
        }
    }
    static void TearDownTestSuite() { fs::remove_all(shared_); }

    void SetUp() override
    {
        // A fatal failure here keeps the test's body from running. The initial -1 also fails,
        // should a stretch never have been run.
        for (int k = 0; k < 3; ++k) ASSERT_EQ(status_[k], 0) << readWhole(shared_ / ("s" + std::to_string(k + 1) + ".err"));
        dir_ = shared_ / testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(dir_);
    }

    // The program on the demo's own data in `folder`; its status, its
    // output in LOG.out and LOG.err.
    static int run(const fs::path& folder, const std::vector<std::string>& args, const std::string& log)
    {
        // The data folder is the one that holds the program. Relative paths in `args`, such as a
        // capture folder, end up under `folder`.
        std::vector<std::string> argv = {BRASTELWICK_PROGRAM, "--data", fs::path(BRASTELWICK_PROGRAM).parent_path()};
        argv.insert(argv.end(), args.begin(), args.end());
        return waitForProgram(spawnProgram(argv, folder, folder / (log + ".out"), folder / (log + ".err")));
    }
    int run(const std::vector<std::string>& args, const std::string& log) const { return run(dir_, args, log); }
    std::string out(const std::string& log) const { return readWhole(dir_ / (log + ".out")); }
    std::string err(const std::string& log) const { return readWhole(dir_ / (log + ".err")); }

    // The stretch folders copied here, for a join to consume or spoil.
    void copyStretches() const
    {
        // The copies must not exist yet: without an overwrite option fs::copy throws on a file
        // that is already there.
        for (const char* s : {"s1", "s2", "s3"}) fs::copy(shared_ / s, dir_ / s, fs::copy_options::recursive);
    }

    static constexpr const char* Until = "3";
    static inline fs::path shared_;
    static inline int status_[3] = {-1, -1, -1};
    fs::path dir_;
};

std::vector<Planned> planLines(const std::string& text)
{
    std::vector<Planned> plan;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        char from[32], until[32];
        unsigned k = 0, n = 0;
        Planned p;
        // All six fields must be read, or the whole plan comes back empty and the caller's check
        // of its size fails. The width 31 leaves room for the terminating zero in the 32-byte
        // buffers.
        if (std::sscanf(line.c_str(), "%u/%u --from %31s --until %31s frames %llu-%llu", &k, &n, from, until, &p.first,
                        &p.last) != 6)
            return {};
        p.from = from;
        p.until = until;
        plan.push_back(p);
    }
    return plan;
}

// The manifest's stretch as the plan would say it.
Planned manifestStretch(const fs::path& folder)
{
    std::istringstream in(readWhole(folder / "manifest.txt"));
    Planned p;
    unsigned long long count = 0;
    // Each turn takes a line's first word as its key, reads the values if the key is wanted, and
    // drops the rest of the line, so unknown keys do no harm.
    for (std::string key; in >> key;) {
        if (key == "from") in >> p.from;
        else if (key == "until") in >> p.until;
        else if (key == "frames") in >> p.first >> count;
        in.ignore(1 << 20, '\n');
    }
    // The manifest gives a first frame and a count, the plan a first and a last. With no manifest
    // the count stays 0 and the unsigned result wraps to the largest value, which matches no real
    // stretch.
    p.last = p.first + count - 1;
    return p;
}

TEST_F(FarmProgramTest, ThePlanInTextAndJsonIsWhatTheStretchesRendered)
{
    ASSERT_EQ(run({"--plan", "3", "--fps", "5", "--until", Until}, "text"), 0) << err("text");
    const std::vector<Planned> plan = planLines(out("text"));
    // Fatal, because front() and back() below need a plan that is not empty.
    ASSERT_EQ(plan.size(), 3u) << out("text");
    EXPECT_EQ(plan.front().from, "start");
    EXPECT_EQ(plan.back().until, "3:0");
    for (size_t i = 0; i < plan.size(); ++i) {
        SCOPED_TRACE("stretch " + std::to_string(i + 1));
        EXPECT_EQ(manifestStretch(shared_ / ("s" + std::to_string(i + 1))), plan[i]);
        if (i > 0) {
            // Neighbours must meet exactly: a gap would lose frames in the join, an overlap would
            // repeat them.
            EXPECT_EQ(plan[i].from, plan[i - 1].until);
            EXPECT_EQ(plan[i].first, plan[i - 1].last + 1);
        }
    }

    ASSERT_EQ(run({"--plan", "3", "--json", "--fps", "5", "--until", Until}, "json"), 0) << err("json");
    writeWhole(dir_ / "plan.json", out("json"));
    // Rebuilds the text plan from the JSON, with a null or absent `from` read as "start" and the
    // last frame worked out from the count. The raw string needs its own delimiter because the
    // filter itself contains a parenthesis followed by a quote.
    const std::string jq = R"jq(.[] | "\(.stretch)/\(.of) --from \(.from // "start") --until \(.until) )jq"
                           R"jq(frames \(.first_frame)-\(.first_frame + .frames - 1)")jq";
    const pid_t pid = spawnProgram({"/usr/bin/jq", "-r", jq, "plan.json"}, dir_, dir_ / "jq.out", dir_ / "jq.err");
    ASSERT_EQ(waitForProgram(pid), 0) << readWhole(dir_ / "jq.err");
    EXPECT_EQ(readWhole(dir_ / "jq.out"), out("text"));
}

TEST_F(FarmProgramTest, JoinedStretchesAreWhatOneProcessWrites)
{
    copyStretches();
    ASSERT_EQ(run({"--capture", "one", "--video", "one.mp4", "--fps", "5", "--until", Until}, "one"), 0) << err("one");
    // The folders are given out of order on purpose: the join must go by the stretches, not by
    // their place in the arguments.
    ASSERT_EQ(run({"--join", "s3", "s1", "s2", "--video", "joined.mp4"}, "video"), 0) << err("video");
    // The video reads the frames; the capture moves them.
    ASSERT_EQ(run({"--join", "s1", "s2", "s3", "--capture", "joined"}, "capture"), 0) << err("capture");
    const std::string one = readWhole(dir_ / "one.mp4");
    ASSERT_FALSE(one.empty());
    // Compared inside EXPECT_TRUE so that a failure does not print two whole videos.
    EXPECT_TRUE(readWhole(dir_ / "joined.mp4") == one) << "joined.mp4 differs from one.mp4";
    const std::vector<std::string> files = filesIn(dir_ / "one");
    ASSERT_EQ(filesIn(dir_ / "joined"), files);
    for (const std::string& f : files) EXPECT_TRUE(readWhole(dir_ / "joined" / f) == readWhole(dir_ / "one" / f)) << f;
}

TEST_F(FarmProgramTest, FingerprintIsTheOneInEveryManifest)
{
    ASSERT_EQ(run({"--fingerprint"}, "print"), 0) << err("print");
    const std::string printed = out("print");
    ASSERT_EQ(printed.size(), 17u) << printed;
    // The output is searched for untrimmed, so whatever follows the fingerprint in it must follow
    // it in the manifest too.
    EXPECT_NE(readWhole(shared_ / "s2" / "manifest.txt").find("fingerprint " + printed), std::string::npos);
}

// Each spoils a copy of the stretches; the join must refuse with one line
// and status 2 (what it was given, not a failure to write) and write nothing.
TEST_F(FarmProgramTest, JoinRefusesStretchesThatAreNotOfOneRun)
{
    // The space after the key keeps a longer key with the same beginning from matching. A manifest
    // without the key keeps its lines unchanged.
    const auto replaceLine = [](const fs::path& folder, const std::string& key, const std::string& value) {
        std::istringstream in(readWhole(folder / "manifest.txt"));
        std::string text;
        for (std::string line; std::getline(in, line);)
            text += (line.rfind(key + " ", 0) == 0 ? key + " " + value : line) + "\n";
        writeWhole(folder / "manifest.txt", text);
    };
    // `folders` is what follows --join and may carry options too, as the --fps 10 case does. In
    // the sound case 4044 bytes leave a 44-byte header and 1000 sound frames of 4 bytes, less than
    // the 8820 that one picture lasts at 5 a second.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> spoil;
        std::vector<std::string> folders;
        const char* says;
    } cases[] = {
        {"fps", [&](const fs::path& d) { replaceLine(d / "s2", "fps", "10"); }, {"s1", "s2", "s3"}, "has fps 10 where"},
        {"data", [&](const fs::path& d) { replaceLine(d / "s3", "data", "0123456789abcdef"); }, {"s1", "s2", "s3"},
         "has data 0123456789abcdef where"},
        {"fingerprint", [&](const fs::path& d) { replaceLine(d / "s3", "fingerprint", "fedcba9876543210"); },
         {"s1", "s2", "s3"}, "has fingerprint fedcba9876543210 where"},
        {"program", [&](const fs::path& d) { replaceLine(d / "s2", "program", "brastelwick 0.9"); }, {"s1", "s2", "s3"},
         "has program brastelwick 0.9 where"},
        {"missing", [](const fs::path&) {}, {"s1", "s3"}, "stretch 2 of 3 is missing"},
        {"not the fps asked for", [](const fs::path&) {}, {"s1", "s2", "s3", "--fps", "10"},
         "the stretches are at 5 frames a second, not --fps 10"},
        {"twice", [](const fs::path&) {}, {"s1", "s2", "s2", "s3"}, "stretch 2 is given twice"},
        {"unfinished", [](const fs::path& d) { fs::remove(d / "s2" / "manifest.txt"); }, {"s1", "s2", "s3"},
         "has no manifest.txt: its stretch did not finish there"},
        {"short of a frame", [](const fs::path& d) { fs::remove(d / "s3" / "frame_000200.png"); }, {"s1", "s2", "s3"},
         "is short: it holds"},
        {"short of sound", [](const fs::path& d) { fs::resize_file(d / "s1" / "audio.wav", 4044); }, {"s1", "s2", "s3"},
         "is short: it holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh copies, so that one case's damage cannot be what makes the
        // next one fail.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        copyStretches();
        c.spoil(dir_);
        // Both outputs are tried on the same spoiled copy, which works only because a refused join
        // leaves its input in place.
        for (const char* output : {"--capture", "--video"}) {
            std::vector<std::string> args = {"--join"};
            args.insert(args.end(), c.folders.begin(), c.folders.end());
            // One side is made a std::string because comparing two character pointers would
            // compare addresses, not text.
            args.insert(args.end(), {output, output == std::string("--video") ? "out.mp4" : "out"});
            EXPECT_EQ(run(args, "join"), 2) << output << "\n" << err("join");
            const std::string said = err("join");
            EXPECT_NE(said.find(c.says), std::string::npos) << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            EXPECT_FALSE(fs::exists(dir_ / "out")) << output;
            EXPECT_FALSE(fs::exists(dir_ / "out.mp4")) << output;
            // Every case names s1, and none empties it, so its files would be gone only if the
            // join had moved them.
            EXPECT_FALSE(filesIn(dir_ / "s1").empty()) << "a refused join moves no frame";
        }
    }
}

}  // namespace
