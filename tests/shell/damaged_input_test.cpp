// The real program on the real data set with one input damaged: each of the
// five kinds of file the demo reads (module, a picture, a model, the pack,
// the icon) missing, empty, cut to half, replaced by random bytes, or by a
// FIFO or a folder; and packs made from the data folder with one entry
// damaged, claiming 4 GiB, or placed 3.75 GiB into a stream that really is
// that long. Every row checks the exit status, the stderr lines naming the
// file, and that a scene which does not use the file captures the same
// frames as with the intact data; the long pack, that the run's peak
// memory stays near the intact run's. Depends on gtest, zlib, the pack
// layout and the built program and data set.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "archive/pack_format.h"

#include <algorithm>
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

// The last three build the pack from the data folder with the file's
// entry damaged: its bytes random (the folder keeps its copy), its size
// 4 GiB (the folder's copy removed), or placed 3.75 GiB in.
enum class Fault { missing, empty, half, random, fifo, folder, randomInPack, hugeInPack, farInPack };

const char* faultName(Fault fault)
{
    switch (fault) {
    case Fault::missing: return "missing";
    case Fault::empty: return "empty";
    case Fault::half: return "half";
    case Fault::random: return "random";
    case Fault::fifo: return "fifo";
    case Fault::folder: return "folder";
    case Fault::randomInPack: return "random_in_pack";
    case Fault::hugeInPack: return "huge_in_pack";
    case Fault::farInPack: return "far_in_pack";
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
    int lines = 1;     // of stderr in all, when named; -1: not counted
    const char* says = "";  // what a line naming the file says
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

std::string noiseLike(const std::string& intact)
{
    std::mt19937 random(14);
    std::string noise(std::max<size_t>(intact.size(), 64), '\0');
    for (char& c : noise) c = static_cast<char>(random());
    return noise;
}

// One gzip member of `size` zero bytes, quickly: a long stream costs a few
// bytes a megabyte.
std::string gzipOfZeros(size_t size)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    const std::vector<unsigned char> zeros(size_t{1} << 20, 0);
    std::string out;
    unsigned char buffer[1 << 16];
    for (size_t done = 0; done <= size;) {
        const size_t piece = std::min(zeros.size(), size - done);
        stream.next_in = const_cast<Bytef*>(zeros.data());
        stream.avail_in = static_cast<uInt>(piece);
        done += piece;
        const int flush = done == size ? Z_FINISH : Z_NO_FLUSH;
        int status;
        do {
            stream.next_out = buffer;
            stream.avail_out = sizeof buffer;
            status = deflate(&stream, flush);
            out.append(reinterpret_cast<char*>(buffer), sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
        if (status == Z_STREAM_END) break;
    }
    deflateEnd(&stream);
    return out;
}

std::string asText(const std::vector<unsigned char>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Every file of the data folder `root`/data, as the pack builder stores it.
std::vector<PackMember> folderMembers(const fs::path& root)
{
    std::vector<PackMember> members;
    for (const auto& entry : fs::recursive_directory_iterator(root / "data")) {
        if (!entry.is_regular_file()) continue;
        const std::string bytes = readFile(entry.path());
        members.push_back({entry.path().lexically_relative(root).generic_string(), {bytes.begin(), bytes.end()}});
    }
    std::sort(members.begin(), members.end(), [](auto& a, auto& b) { return a.name < b.name; });
    return members;
}

// Where `name`'s directory entry lies in a pack's layout.
size_t entryOf(const std::vector<unsigned char>& layout, const std::string& name)
{
    const uint32_t count = packGet32(&layout[8]);
    for (size_t i = 0, at = packGet32(&layout[4]); i < count; ++i, at += packEntrySize)
        if (name == reinterpret_cast<const char*>(&layout[at])) return at;
    ADD_FAILURE() << name << " is not in the pack";
    return 0;
}

// A pack of the data folder under `root` with `name`'s entry damaged.
std::string damagedPack(const fs::path& root, const std::string& name, Fault fault)
{
    std::vector<PackMember> members = folderMembers(root);
    if (fault == Fault::randomInPack) {
        for (PackMember& member : members) {
            if (member.name != name) continue;
            const std::string noise = noiseLike(asText(member.data));
            member.data.assign(noise.begin(), noise.end());
        }
    }
    std::string error;
    std::vector<unsigned char> layout = packLayout(members, error);
    EXPECT_FALSE(layout.empty()) << error;
    const size_t entry = entryOf(layout, name);
    if (fault == Fault::hugeInPack) packPut32(&layout[entry + packNameField + 4], 0xFFFFFFFFu);
    if (fault != Fault::farInPack) return asText(packGzip(layout));
    // The entry's bytes moved 3.75 GiB into the stream, zeros before them:
    // gzip members, which a gzip reader joins into one stream.
    constexpr uint32_t far = 0xF0000000u;
    const uint32_t offset = packGet32(&layout[entry + packNameField]);
    const uint32_t size = packGet32(&layout[entry + packNameField + 4]);
    const std::vector<unsigned char> moved(layout.begin() + offset, layout.begin() + offset + size);
    packPut32(&layout[entry + packNameField], far);
    std::string pack = asText(packGzip(layout));
    constexpr size_t block = size_t{64} << 20;
    const std::string zeros = gzipOfZeros(block);
    size_t length = layout.size();
    for (; length + block <= far; length += block) pack += zeros;
    pack += gzipOfZeros(far - length);
    return pack + asText(packGzip(moved));
}

void damage(const fs::path& root, const Row& row)
{
    const fs::path path = root / row.file;
    const std::string intact = readFile(path);
    switch (row.fault) {
    case Fault::missing: fs::remove(path); break;
    case Fault::empty: writeFile(path, ""); break;
    case Fault::half: writeFile(path, intact.substr(0, intact.size() / 2)); break;
    case Fault::random: writeFile(path, noiseLike(intact)); break;
    case Fault::fifo:
        fs::remove(path);
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        break;
    case Fault::folder:
        fs::remove(path);
        fs::create_directory(path);
        break;
    case Fault::randomInPack:
    case Fault::hugeInPack:
    case Fault::farInPack:
        writeFile(root / "data.pak.gz", damagedPack(root, row.file, row.fault));
        if (row.fault == Fault::hugeInPack) fs::remove(path);
        break;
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
    // damaged files); returns the exit status, stderr in `err`, the run's
    // peak resident memory in `peakKb`.
    int capture(const std::string& into, std::string& err, long* peakKb = nullptr)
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
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        if (peakKb) *peakKb = usage.ru_maxrss;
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
    long intactPeak = 0, damagedPeak = 0;
    ASSERT_EQ(capture("intact", err, &intactPeak), 0) << err;
    ASSERT_EQ(err, "") << "the intact data set reports nothing";

    if (std::string(row.kind) == "pack") fs::copy_file(fs::path(BRASTELWICK_DATA_ROOT) / "data.pak.gz", dir_ / row.file);
    damage(dir_, row);
    const int status = capture("damaged", err, &damagedPeak);
    EXPECT_EQ(status, row.status) << err;

    std::istringstream lines(err);
    std::vector<std::string> naming;
    size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        if (line.find(row.file) != std::string::npos) naming.push_back(line);
    if (row.named) {
        EXPECT_FALSE(naming.empty()) << "no line names " << row.file << ":\n" << err;
        if (row.lines >= 0) {
            EXPECT_EQ(count, static_cast<size_t>(row.lines)) << err;
        }
        EXPECT_TRUE(std::any_of(naming.begin(), naming.end(),
                                [&](const std::string& line) { return line.find(row.says) != std::string::npos; }))
            << "no line says \"" << row.says << "\":\n" << err;
    } else {
        EXPECT_EQ(err, "");
    }
    // A pack that unpacks to gigabytes is read no further than it must:
    // its run holds little more than the run from the folder alone (the
    // pack's own unpacked data, 16 MB, and its buffers).
    if (row.fault == Fault::farInPack) {
        EXPECT_LT(damagedPeak, intactPeak + 50 * 1024) << "kB at the peak";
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
constexpr const char* Credit = "data/creditos/base.png";    // the deadline's first credit
constexpr const char* Module = "data/beq2.it";
constexpr const char* Pack = "data.pak.gz";
constexpr const char* Icon = "app.ico";

// A missing pack is the ordinary way to run from the folder, and a missing
// icon is optional: both stay silent. A capture without a playable module
// has no clock and stops with status 2 by design (after a line from the
// module's loader, one from the demo); a module cut in half plays, damaged,
// with a line saying so. What is no regular file is said so and taken as
// missing. The module damaged in the pack plays from the folder.
const Row rows[] = {
    {"picture", Picture, F::missing, 0, true, true}, {"picture", Picture, F::empty, 0, true, true},
    {"picture", Picture, F::half, 0, true, true},    {"picture", Picture, F::random, 0, true, true},
    {"picture", Picture, F::fifo, 0, true, true, 1, "data/inicio/fondo.png is not a regular file"},
    {"picture", Picture, F::folder, 0, true, true, 1, "data/inicio/fondo.png is not a regular file"},
    {"model", Model, F::missing, 0, true, true},     {"model", Model, F::empty, 0, true, true},
    {"model", Model, F::half, 0, true, true},        {"model", Model, F::random, 0, true, true},
    {"model", Model, F::fifo, 0, true, true, 1, "data/tunelati.naf is not a regular file"},
    {"credit", Credit, F::fifo, 0, true, true, 1, "data/creditos/base.png is not a regular file"},
    {"pack", Pack, F::missing, 0, false, true},      {"pack", Pack, F::empty, 0, true, true},
    {"pack", Pack, F::half, 0, true, true, 1, " entries read from data/ instead"},
    {"pack", Pack, F::random, 0, true, true},
    {"pack", Pack, F::fifo, 0, true, true, 1, "data.pak.gz is not a regular file"},
    {"pack", Pack, F::folder, 0, true, true, 1, "data.pak.gz is not a regular file"},
    {"module", Module, F::missing, 2, true, false, 2},  {"module", Module, F::empty, 2, true, false, 2},
    {"module", Module, F::half, 0, true, false},     {"module", Module, F::random, 2, true, false, 2},
    {"module", Module, F::fifo, 2, true, false, 2, "data/beq2.it is not a regular file"},
    {"packed", Module, F::randomInPack, 0, true, true, 1,
     "\"data/beq2.it\" in data.pak.gz is not a playable module"},
    {"packed", Module, F::hugeInPack, 2, true, false, 2, "past the 512 MiB a pack may hold"},
    {"packed", Module, F::farInPack, 0, true, true, 1, "past the 512 MiB a pack may hold); read from data/ instead"},
    {"icon", Icon, F::missing, 0, false, true},      {"icon", Icon, F::empty, 0, true, true},
    {"icon", Icon, F::half, 0, true, true},          {"icon", Icon, F::random, 0, true, true},
    {"icon", Icon, F::fifo, 0, true, true, 1, "\"app.ico\" is not a regular file"},
};
INSTANTIATE_TEST_SUITE_P(Rows, DamagedInput, testing::ValuesIn(rows), rowName);

}  // namespace
