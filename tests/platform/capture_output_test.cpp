// The capture writers on their own: pictures go through a few buffers that
// the PNG encoders share with the renderer, so a buffer handed out again
// must have all its files written, in whatever order the encoders finish.
// Each frame here has pixels of its own, so a buffer reused too early, a
// wrong row or channel order or a lost frame shows in the files.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/offline/capture_output.h"
#include "platform/png_writer.h"

namespace fs = std::filesystem;

namespace {

constexpr int Width = 40, Height = 30;

std::vector<uint8_t> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Frame `frame`'s pixels, top row first: no two frames alike, nor two rows.
std::vector<uint8_t> framePixels(int frame)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(Width) * Height * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7 + i / 120 * 13 + frame * 31);
    return rgb;
}

// Into the buffer as the GL reads it back: bottom row first, BGRA, the
// fourth byte anything.
void fill(CapturePicture& picture, int frame)
{
    const std::vector<uint8_t> rgb = framePixels(frame);
    for (size_t y = 0; y < Height; ++y)
        for (size_t x = 0; x < Width; ++x) {
            const uint8_t* in = &rgb[(y * Width + x) * 3];
            uint8_t* out = &picture.bgra[((Height - 1 - y) * Width + x) * 4];
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = static_cast<uint8_t>(frame + x);
        }
}

class CaptureOutputTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("brastelwick-capture-" + std::to_string(getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path frameFile(int frame) const
    {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06d.png", frame);
        return dir / name;
    }

    // A capture of pictures into dir by `threads` encoders.
    void beginCapture(int threads)
    {
        CaptureSettings settings;
        settings.directory = dir.string();
        settings.pngThreads = threads;
        std::string error;
        ASSERT_TRUE(captureBegin(settings, 60, error)) << error;
    }

    fs::path dir;
};

TEST_F(CaptureOutputTest, EveryFrameIsWrittenFromItsOwnPixelsThroughAFewReusedBuffers)
{
    for (int threads : {1, 3}) {
        SCOPED_TRACE(testing::Message() << threads << " encoder threads");
        beginCapture(threads);
        std::string error;
        const int frames = 3 * (threads + CaptureSpareBuffers);
        std::set<const uint8_t*> buffers;
        for (int frame = 0; frame < frames; ++frame) {
            CapturePicture* picture = captureNextPicture(Width, Height);
            ASSERT_NE(picture, nullptr);
            ASSERT_EQ(picture->bgra.size(), static_cast<size_t>(Width) * Height * 4);
            buffers.insert(picture->bgra.data());
            fill(*picture, frame);
            captureFrame(static_cast<uint64_t>(frame));
        }
        ASSERT_TRUE(captureEnd(error)) << error;
        EXPECT_LE(buffers.size(), static_cast<size_t>(threads + CaptureSpareBuffers)) << "read-back buffers are reused";
        for (int frame = 0; frame < frames; ++frame)
            ASSERT_EQ(readFile(frameFile(frame)), encodePng(Width, Height, 3, framePixels(frame))) << frame;
        const CaptureTimes times = captureTimes();
        EXPECT_EQ(times.pngFiles, static_cast<uint64_t>(frames));
        EXPECT_EQ(times.pngThreads, threads);
        fs::remove_all(dir);
    }
}

// Nice values of this process's threads, by thread.
std::vector<int> threadNiceValues()
{
    std::vector<int> values;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // After the name in parentheses: state, then 16 fields to the nice value.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        for (int i = 0; i < 17 && fields >> field; ++i) {
        }
        values.push_back(std::stoi(field));
    }
    return values;
}

// By default as many encoders as processors the process may run on, not as
// the machine has; each below the renderer's priority.
TEST_F(CaptureOutputTest, EncodersFitTheUsableProcessorsAndYieldToTheRenderer)
{
    cpu_set_t all, two;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&two);
    for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
        if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &two), ++kept;
    if (CPU_COUNT(&two) < 2) GTEST_SKIP() << "one processor";
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    const int ownNice = getpriority(PRIO_PROCESS, 0);
    if (ownNice >= 19) GTEST_SKIP() << "run at the lowest priority: nothing is below it";
    CaptureSettings settings;
    settings.directory = dir.string();
    std::string error;
    const bool begun = captureBegin(settings, 60, error);
    sched_setaffinity(0, sizeof all, &all);
    ASSERT_TRUE(begun) << error;
    fill(*captureNextPicture(Width, Height), 0);
    captureFrame(0);
    // Each encoder lowers itself as it starts.
    int lowered = 0;
    for (int tries = 0; tries < 200 && lowered < 2; ++tries) {
        const std::vector<int> values = threadNiceValues();
        lowered = static_cast<int>(std::count_if(values.begin(), values.end(), [&](int v) { return v > ownNice; }));
        if (lowered < 2) usleep(5000);
    }
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), ownNice) << "the renderer keeps its priority";
    ASSERT_TRUE(captureEnd(error)) << error;
    EXPECT_EQ(captureTimes().pngThreads, 2);
    EXPECT_EQ(lowered, 2) << "encoders below the renderer";
    EXPECT_EQ(readFile(frameFile(0)), encodePng(Width, Height, 3, framePixels(0)));
}

// A pause: one picture for many frames, more than the encoders hold in
// their queue, and then the next picture.
TEST_F(CaptureOutputTest, APictureShownForManyFramesIsWrittenForEach)
{
    CaptureSettings settings;
    settings.directory = dir.string();
    settings.pngThreads = 2;
    std::string error;
    ASSERT_TRUE(captureBegin(settings, 60, error)) << error;
    const int repeats = 150;
    fill(*captureNextPicture(Width, Height), 1);
    for (int frame = 0; frame < repeats; ++frame) captureFrame(static_cast<uint64_t>(frame));
    fill(*captureNextPicture(Width, Height), 2);
    captureFrame(repeats);
    ASSERT_TRUE(captureEnd(error)) << error;
    const std::vector<uint8_t> paused = encodePng(Width, Height, 3, framePixels(1));
    for (int frame = 0; frame < repeats; ++frame) ASSERT_EQ(readFile(frameFile(frame)), paused) << frame;
    EXPECT_EQ(readFile(frameFile(repeats)), encodePng(Width, Height, 3, framePixels(2)));
}

// The folder gone in the middle of the run: the frames after it fail, the
// renderer is never held up for good, and the end reports the first file.
TEST_F(CaptureOutputTest, AFolderGoneMidwayFailsTheRunWithoutHoldingItUp)
{
    CaptureSettings settings;
    settings.directory = dir.string();
    settings.pngThreads = 2;
    const fs::path gone = dir.string() + ".gone";  // moved away whole, while files are being written
    std::string error;
    ASSERT_TRUE(captureBegin(settings, 60, error)) << error;
    for (int frame = 0; frame < 100; ++frame) {
        if (frame == 10) fs::rename(dir, gone);
        fill(*captureNextPicture(Width, Height), frame);
        captureFrame(static_cast<uint64_t>(frame));
    }
    testing::internal::CaptureStderr();
    EXPECT_FALSE(captureEnd(error));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(error.find("frame_0000"), std::string::npos) << error;
    EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 1) << "one line, not one a frame:\n" << said;
    fs::remove_all(gone);
}

// The files a folder holds, by name.
std::vector<std::string> namesIn(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A limit on the size of every file this process writes, as ulimit -f sets
// it, lifted again at the end; a write past it fails with EFBIG, and the
// capture keeps SIGXFSZ from ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
};

// Pixels deflate cannot shrink, in place of a frame's own.
void fillWithNoise(CapturePicture& picture, uint32_t seed)
{
    for (uint8_t& byte : picture.bgra) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(seed >> 24);
    }
}

// A frame too large for the disk amid frames that fit: the capture is told
// at once, the file is not left cut short under its name, the frames before
// it are whole, and the one error names the file and why.
TEST_F(CaptureOutputTest, AFrameThatCannotBeWrittenWholeIsNotLeftAndStopsTheCapture)
{
    for (int threads : {1, 3}) {
        SCOPED_TRACE(testing::Message() << threads << " encoder threads");
        beginCapture(threads);
        std::string error;
        const int failing = 10;
        const std::vector<uint8_t> flat(static_cast<size_t>(Width) * Height * 3, 40);
        const size_t fits = encodePng(Width, Height, 3, flat).size();
        bool told = false;
        int frame = 0;
        {
            // Room for the flat frames, not for the noisy one (a picture's
            // worth of bytes deflate cannot shrink).
            const FileSizeLimit limit(2 * fits);
            for (; frame < 1000 && !(told = captureFailed()); ++frame) {
                CapturePicture* picture = captureNextPicture(Width, Height);
                ASSERT_NE(picture, nullptr);
                if (frame == failing) {
                    fillWithNoise(*picture, 7);
                } else {
                    std::fill(picture->bgra.begin(), picture->bgra.end(), uint8_t{40});
                }
                captureFrame(static_cast<uint64_t>(frame));
            }
            EXPECT_TRUE(told) << "the renderer learns of the failure while the capture runs";
            EXPECT_FALSE(captureEnd(error));
        }
        EXPECT_NE(error.find("frame_000010.png: " + std::string(std::strerror(EFBIG))), std::string::npos) << error;
        const std::vector<uint8_t> whole = encodePng(Width, Height, 3, flat);
        for (const std::string& name : namesIn(dir)) {
            if (name == "audio.wav") continue;
            ASSERT_EQ(name.size(), 16u) << "only frame_NNNNNN.png files: " << name;
            EXPECT_NE(name, "frame_000010.png");
            EXPECT_EQ(readFile(dir / name), whole) << name;
        }
        // One encoder writes in order: everything before the failure, nothing after.
        if (threads == 1) {
            EXPECT_EQ(namesIn(dir).size(), static_cast<size_t>(failing + 1));
        }
        fs::remove_all(dir);
    }
}

// The sound cut off by the disk in the middle of a sample frame: the file
// keeps the whole frames that got there, and its header says how many.
TEST_F(CaptureOutputTest, ASoundFileCutShortSaysInItsHeaderWhatItHolds)
{
    CaptureSettings settings;
    settings.directory = dir.string();
    std::string error;
    ASSERT_TRUE(captureBegin(settings, 60, error)) << error;
    const size_t room = 1000 * 4 + 2;  // 1000 sample frames and half of one
    std::vector<int16_t> sound(300 * 2);
    int sent = 0;
    {
        const FileSizeLimit limit(44 + room);
        for (int chunk = 0; chunk < 20 && !captureFailed(); ++chunk, sent += 300) {
            for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<int16_t>(sent * 2 + i + 1);
            captureSound(sound.data(), 300);
        }
        EXPECT_TRUE(captureFailed());
        EXPECT_FALSE(captureEnd(error));
    }
    EXPECT_NE(error.find("audio.wav: " + std::string(std::strerror(EFBIG))), std::string::npos) << error;
    EXPECT_EQ(sent, 1200) << "stopped at the first failing write";
    const std::vector<uint8_t> wav = readFile(dir / "audio.wav");
    ASSERT_EQ(wav.size(), 44u + 1000 * 4);
    const auto u32 = [&](size_t at) { return wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | wav[at + 3] << 24; };
    EXPECT_EQ(u32(4), 36 + 1000 * 4);
    EXPECT_EQ(u32(40), 1000 * 4);
    for (size_t i = 0; i < 2000; ++i)
        ASSERT_EQ(static_cast<int16_t>(wav[44 + 2 * i] | wav[45 + 2 * i] << 8), static_cast<int16_t>(i + 1)) << i;
}

// A folder with an earlier capture in it is refused and left as it is,
// unless asked to overwrite: then the earlier capture's files go first and
// the folder holds the new capture alone, beside whatever else it held.
TEST_F(CaptureOutputTest, AnEarlierCaptureIsRefusedOrReplacedWholeButNeverMixedIn)
{
    struct Case {
        std::vector<std::string> held;  // the folder's files beforehand
        const char* named;              // the file the refusal names; null: accepted
    };
    const Case cases[] = {
        {{"frame_000999.png", "notes.txt"}, "(frame_000999.png)"},
        {{"frame_000001.png", "frame_000002.png", "frame_000007.png"}, "(frame_000001.png and 2 more)"},
        {{"audio.wav"}, "(audio.wav)"},
        {{".frame_000003.png.part"}, "(.frame_000003.png.part)"},  // one a stopped run was writing
        {{"notes.txt"}, nullptr},
    };
    for (const Case& c : cases) {
        for (const bool overwrite : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.held.front() << (overwrite ? ", overwrite" : ""));
            fs::create_directories(dir);
            for (const std::string& name : c.held) std::ofstream(dir / name) << "earlier";
            CaptureSettings settings;
            settings.directory = dir.string();
            settings.overwrite = overwrite;
            std::string error;
            const bool begun = captureBegin(settings, 60, error);
            if (c.named && !overwrite) {
                EXPECT_FALSE(begun);
                EXPECT_NE(error.find("\"" + dir.string() + "\" holds an earlier capture " + c.named), std::string::npos)
                    << error;
                EXPECT_NE(error.find("-y or --overwrite"), std::string::npos) << error;
                std::vector<std::string> held = c.held;
                std::sort(held.begin(), held.end());
                EXPECT_EQ(namesIn(dir), held) << "nothing changed";
            } else {
                ASSERT_TRUE(begun) << error;
                for (int frame = 0; frame < 2; ++frame) {
                    fill(*captureNextPicture(Width, Height), frame);
                    captureFrame(static_cast<uint64_t>(frame));
                }
                ASSERT_TRUE(captureEnd(error)) << error;
                std::vector<std::string> expected = {"audio.wav", "frame_000000.png", "frame_000001.png"};
                for (const std::string& name : c.held)
                    if (name == "notes.txt") expected.push_back(name);
                std::sort(expected.begin(), expected.end());
                EXPECT_EQ(namesIn(dir), expected);
            }
            fs::remove_all(dir);
        }
    }
}

TEST_F(CaptureOutputTest, WithoutPicturesNothingIsWritten)
{
    std::string error;
    ASSERT_TRUE(captureBegin(CaptureSettings{}, 60, error)) << error;
    EXPECT_FALSE(captureWantsPictures());
    EXPECT_EQ(captureNextPicture(Width, Height), nullptr);
    captureFrame(0);
    ASSERT_TRUE(captureEnd(error)) << error;

    // A capture before its first picture writes no frame, only the sound.
    CaptureSettings settings;
    settings.directory = dir.string();
    ASSERT_TRUE(captureBegin(settings, 60, error)) << error;
    captureFrame(0);
    ASSERT_TRUE(captureEnd(error)) << error;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"audio.wav"});
}

}  // namespace
