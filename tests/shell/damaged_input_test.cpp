// The real program on the real data set with one input damaged: each of the
// five kinds of file the demo reads (module, a picture, a model, the pack,
// the icon) missing, empty, cut to half or replaced by random bytes. Every
// row checks the exit status, the stderr line naming the file, and that a
// scene which does not use the file captures the same frames as with the
// intact data. Depends on gtest and the built program and data set.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

enum class Fault { missing, empty, half, random };

const char* faultName(Fault fault)
{
    switch (fault) {
    case Fault::missing: return "missing";
    case Fault::empty: return "empty";
    case Fault::half: return "half";
    case Fault::random: return "random";
    }
    return "?";
}

struct Row {
    const char* kind;
    const char* file;  // relative to the run folder
    Fault fault;
    int status;        // expected exit status
    bool named;        // a stderr line names the file
    bool sameFrames;   // the compared stretch is unchanged
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.file << " " << faultName(row.fault);
}

std::string rowName(const testing::TestParamInfo<Row>& info)
{
    return std::string(info.param.kind) + "_" + faultName(info.param.fault);
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void damage(const fs::path& path, Fault fault)
{
    const std::string intact = readFile(path);
    switch (fault) {
    case Fault::missing: fs::remove(path); break;
    case Fault::empty: writeFile(path, ""); break;
    case Fault::half: writeFile(path, intact.substr(0, intact.size() / 2)); break;
    case Fault::random: {
        std::mt19937 random(14);
        std::string noise(std::max<size_t>(intact.size(), 64), '\0');
        for (char& c : noise) c = static_cast<char>(random());
        writeFile(path, noise);
        break;
    }
    }
}

class DamagedInput : public testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() /
               ("brastelwick-damaged-" + std::to_string(getpid()) + "-" + rowName({GetParam(), 0}));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The folder alone, so that a damaged file in it is the one read;
        // the pack rows add the pack.
        fs::copy(fs::path(BRASTELWICK_DATA_ROOT) / "data", dir_ / "data", fs::copy_options::recursive);
        fs::copy_file(fs::path(BRASTELWICK_DATA_ROOT) / "app.ico", dir_ / "app.ico");
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Captures the metaball tunnel's first rows (it reads none of the
    // damaged files); returns the exit status, stderr in `err`.
    int capture(const std::string& into, std::string& err)
    {
        // --data: the program would otherwise find the intact set beside itself.
        std::vector<std::string> args = {BRASTELWICK_PROGRAM, "--data", dir_.string(), "--capture", into, "--fps", "5",
                                         "--from", "1", "--until", "1:16"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        err = readFile(dir_ / "stderr.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::vector<std::string> framesIn(const std::string& name)
    {
        std::vector<std::string> frames;
        if (!fs::exists(dir_ / name)) return frames;
        for (const auto& entry : fs::directory_iterator(dir_ / name))
            if (entry.path().extension() == ".png") frames.push_back(entry.path().filename().string());
        std::sort(frames.begin(), frames.end());
        return frames;
    }

    fs::path dir_;
};

TEST_P(DamagedInput, NamesTheFileAndLeavesOtherScenesAlone)
{
    const Row& row = GetParam();
    std::string err;
    ASSERT_EQ(capture("intact", err), 0) << err;
    ASSERT_EQ(err, "") << "the intact data set reports nothing";

    if (std::string(row.kind) == "pack") fs::copy_file(fs::path(BRASTELWICK_DATA_ROOT) / "data.pak.gz", dir_ / row.file);
    damage(dir_ / row.file, row.fault);
    const int status = capture("damaged", err);
    EXPECT_EQ(status, row.status) << err;

    std::istringstream lines(err);
    std::vector<std::string> naming;
    for (std::string line; std::getline(lines, line);)
        if (line.find(row.file) != std::string::npos) naming.push_back(line);
    if (row.named) {
        EXPECT_FALSE(naming.empty()) << "no line names " << row.file << ":\n" << err;
    } else {
        EXPECT_EQ(err, "");
    }

    if (!row.sameFrames) return;
    const std::vector<std::string> intact = framesIn("intact"), damaged = framesIn("damaged");
    ASSERT_FALSE(intact.empty());
    ASSERT_EQ(damaged, intact);
    for (const std::string& frame : intact)
        EXPECT_TRUE(readFile(dir_ / "intact" / frame) == readFile(dir_ / "damaged" / frame)) << frame;
}

using F = Fault;
constexpr const char* Picture = "data/inicio/fondo.png";  // the title's backdrop
constexpr const char* Model = "data/tunelati.naf";         // the tunnel flight's tunnel
constexpr const char* Module = "data/beq2.it";
constexpr const char* Pack = "data.pak.gz";
constexpr const char* Icon = "app.ico";

// A missing pack is the ordinary way to run from the folder, and a missing
// icon is optional: both stay silent. A capture without a playable module
// has no clock and stops with status 2 by design; a module cut in half
// plays, damaged, with a line saying so.
const Row rows[] = {
    {"picture", Picture, F::missing, 0, true, true}, {"picture", Picture, F::empty, 0, true, true},
    {"picture", Picture, F::half, 0, true, true},    {"picture", Picture, F::random, 0, true, true},
    {"model", Model, F::missing, 0, true, true},     {"model", Model, F::empty, 0, true, true},
    {"model", Model, F::half, 0, true, true},        {"model", Model, F::random, 0, true, true},
    {"pack", Pack, F::missing, 0, false, true},      {"pack", Pack, F::empty, 0, true, true},
    {"pack", Pack, F::half, 0, true, true},          {"pack", Pack, F::random, 0, true, true},
    {"module", Module, F::missing, 2, true, false},  {"module", Module, F::empty, 2, true, false},
    {"module", Module, F::half, 0, true, false},     {"module", Module, F::random, 2, true, false},
    {"icon", Icon, F::missing, 0, false, true},      {"icon", Icon, F::empty, 0, true, true},
    {"icon", Icon, F::half, 0, true, true},          {"icon", Icon, F::random, 0, true, true},
};
INSTANTIATE_TEST_SUITE_P(Rows, DamagedInput, testing::ValuesIn(rows), rowName);

}  // namespace
