// The window and GL context of the real-time backend on SDL's offscreen
// video driver: context and depth buffer, the run flag, one event per pump,
// the default view, the scissor outside the cut of skipped frames, and the
// error paths that report on stderr where no box can be shown.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/offline/offline_platform.h"
#include "platform/platform.h"
#include "platform/raster_cut.h"
#include "platform/realtime/realtime_platform.h"
#include "platform/window_icon.h"
#include "tests/platform/key_events.h"

namespace {

// Drives the platform layer's window, event and error functions and checks the results in its
// global state, in the current GL context and on stderr. The fixture selects the real-time backend
// before each test and destroys the window after it. Input tests drain the event queue first,
// because a pump takes a single event and leftovers from opening the window would shift the count.
// Keys then travel from the event queue through a pump to either the run flag or the viewer
// command queue. The icon checker is also tested alone, without a window.
class WindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // SDL reads this when its video starts, so it must be set before a window is opened. The
        // final 1 overrides a value already in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        useRealtimePlatform();
    }
    void TearDown() override { destroyAppWindow(); }

    // The bound of 1000 turns an endless stream of events into a failure instead of a hang. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    void drainMessages()
    {
        for (int i = 0; i < 1000 && eventsPending(); ++i) pumpAppMessages();
        ASSERT_FALSE(eventsPending());
    }
};

TEST_F(WindowTest, OpensWithAGLContextAndADepthBuffer)
{
    ASSERT_TRUE(createAppWindow("Brastelwick", 800, 600, 32, AppFlagOpenGL));
    EXPECT_TRUE(appRunning);
    EXPECT_STREQ(appName, "Brastelwick");
    EXPECT_EQ(appWidth, 800);
    EXPECT_EQ(appHeight, 600);
    EXPECT_EQ(appBits, 32);
    ASSERT_NE(glGetString(GL_VERSION), nullptr);
    GLint depthBits = 0, alphaBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    EXPECT_GE(depthBits, 24) << "the nearest to 32 bits llvmpipe offers";
    EXPECT_EQ(alphaBits, 8);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 600);
    // The context draws: clear the back buffer and read it back.
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    // This reads the centre pixel from the back buffer, so it must come before the swap, which
    // leaves that buffer's contents undefined.
    glReadPixels(400, 300, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    swapAppBuffers();
    // GL holds an error until it is asked for, so this one check also covers the GL calls above.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(WindowTest, LongNamesAreCut)
{
    const std::string name(600, 'n');
    ASSERT_TRUE(createAppWindow(name.c_str(), 320, 200, 16, 0));
    // 511 characters and the terminator make 512 bytes; the other 89 of the 600 are dropped.
    EXPECT_EQ(std::string(appName), name.substr(0, 511));
}

TEST_F(WindowTest, EscapeAndQEndTheRunOtherKeysDoNot)
{
    for (int ending : {27, int{'q'}}) {
        ASSERT_TRUE(createAppWindow("keys", 320, 200, 16, AppFlagOpenGL));
        drainMessages();
        for (int key : {'a', ' ', '\r', 'x', 'm'}) {
            pressKey(key);
            pumpAppMessages();
            EXPECT_TRUE(appRunning) << "key " << key;
        }
        pressKey(ending);
        EXPECT_TRUE(appRunning) << "nothing happens before the pump";
        pumpAppMessages();
        EXPECT_FALSE(appRunning) << "key " << ending;
        destroyAppWindow();
    }
}

// In real time the viewer's keys become commands for the driver, in the
// order pressed; Tab is the platform's own, and offline no key is taken.
TEST_F(WindowTest, ViewerKeysBecomeCommandsInTheOrderPressed)
{
    ASSERT_TRUE(createAppWindow("viewer", 320, 200, 16, AppFlagOpenGL));
    drainMessages();
    // Commands wait in a queue separate from the events drained above; one left over would shift
    // the comparison below.
    while (appTakeViewerCommand() != ViewerCommand::None) {
    }
    pressKey(' ');
    pressViewerKey(ViewerKey::Right);
    pressViewerKey(ViewerKey::Tab);
    pressKey('l');
    pressKey('x');
    pressViewerKey(ViewerKey::Home);
    pressViewerKey(ViewerKey::Left);
    drainMessages();
    // Seven keys give five commands, since Tab and x add none. The closing None shows that nothing
    // else was queued.
    for (ViewerCommand expected : {ViewerCommand::Pause, ViewerCommand::NextOrder, ViewerCommand::LoopScene,
                                   ViewerCommand::Restart, ViewerCommand::PreviousOrder, ViewerCommand::None})
        EXPECT_EQ(appTakeViewerCommand(), expected);
    EXPECT_TRUE(appRunning);

    // A burst beyond what slow frames can use is dropped, not piled up.
    for (int i = 0; i < 100; ++i) pressViewerKey(ViewerKey::Right);
    drainMessages();
    int taken = 0;
    while (appTakeViewerCommand() != ViewerCommand::None) ++taken;
    // Only the bounds are checked, so the queue's capacity may change: some presses must survive
    // and some must be dropped.
    EXPECT_GT(taken, 0);
    EXPECT_LT(taken, 100);
    // The real-time window is closed while its own backend is still selected; TearDown deals with
    // the one opened below.
    destroyAppWindow();

    std::string error;
    ASSERT_TRUE(useOfflinePlatform(OfflineSettings{}, error)) << error;
    ASSERT_TRUE(createAppWindow("capture", 320, 200, 16, AppFlagOpenGL));
    drainMessages();
    pressKey(' ');
    pressViewerKey(ViewerKey::Right);
    drainMessages();
    EXPECT_EQ(appTakeViewerCommand(), ViewerCommand::None);
    EXPECT_TRUE(endOfflinePlatform(error)) << error;
}

TEST_F(WindowTest, OneEventPerPump)
{
    ASSERT_TRUE(createAppWindow("burst", 320, 200, 16, AppFlagOpenGL));
    drainMessages();
    // The int{} wrappers give the list one element type; mixing char and int would not compile
    // here.
    for (int key : {int{'a'}, int{'b'}, int{'c'}, 27}) pressKey(key);
    // The first three pumps may take only a, b and c. A pump that emptied the whole queue would
    // reach the Escape at once and fail on pump 1.
    for (int pump = 1; pump <= 3; ++pump) {
        pumpAppMessages();
        EXPECT_TRUE(appRunning) << "pump " << pump << " reached the Escape";
    }
    pumpAppMessages();
    EXPECT_FALSE(appRunning) << "the fourth pump takes the Escape";
    EXPECT_FALSE(eventsPending());
}

TEST_F(WindowTest, ZeroHeightViewCountsAsOne)
{
    ASSERT_TRUE(createAppWindow("view", 800, 600, 24, AppFlagOpenGL));
    resizeGLView(800, 0);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[3], 1);
    GLfloat projection[16] = {};
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // An aspect ratio computed with a height of 0 would put infinities or NaNs into the matrix.
    for (float value : projection) EXPECT_TRUE(std::isfinite(value));
    // 45 degrees over an aspect of 800: m[0] = cot(22.5 deg) / 800.
    EXPECT_NEAR(projection[0], 2.4142135f / 800.0f, 1e-6f);
    // The matrix mode persists in GL, so a resize that left the projection selected would send
    // later modelview calls to the wrong matrix.
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
}

TEST_F(WindowTest, NullNameIsRefused)
{
    testing::internal::CaptureStderr();
    EXPECT_FALSE(createAppWindow(nullptr, 800, 600, 32, AppFlagOpenGL));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(appRunning);
    EXPECT_EQ(err, "Tolvaric Error Message: App Name cannot be NULL\n");
}

// Full screen covers the offscreen display quietly; the scenes' view keeps
// the picture's size.
TEST_F(WindowTest, FullScreenOpensQuietlyAtThePicturesSize)
{
    testing::internal::CaptureStderr();
    ASSERT_TRUE(createAppWindow("full", 800, 600, 32, AppFlagOpenGL | AppFlagFullScreen));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
    drainMessages();
    EXPECT_TRUE(appRunning);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 600);
}

// A 16 x 16, 32-bit icon file: directory entry, bitmap header, colours and
// the (unused) transparency mask.
std::vector<uint8_t> iconFile()
{
    std::vector<uint8_t> bytes;
    // Low byte first, as the format wants: 0x1234 is stored as 0x34, 0x12.
    auto u16 = [&](unsigned v) { bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto u32 = [&](unsigned v) { u16(v & 0xFFFF); u16(v >> 16); };
    // The mask has one bit a pixel, so a row needs 2 bytes, padded to 4: 16 rows make 64 bytes.
    const unsigned pixels = 16 * 16 * 4, mask = 16 * 4, header = 40;
    u16(0), u16(1), u16(1);                                            // icon file, one image
    bytes.insert(bytes.end(), {16, 16, 0, 0}), u16(1), u16(32);
    // The picture takes 40 + 1024 + 64 = 1128 bytes and starts at 22, after the 6-byte file header
    // and one 16-byte entry. The whole file is 1150 bytes.
    u32(header + pixels + mask), u32(6 + 16);
    // The height is given as 32, twice the real 16, because an icon's bitmap header counts the
    // picture and mask rows together.
    u32(header), u32(16), u32(32), u16(1), u16(32), u32(0), u32(pixels + mask), u32(0), u32(0), u32(0), u32(0);
    // Pixel bytes run blue, green, red, alpha.
    for (unsigned i = 0; i < 16 * 16; ++i) bytes.insert(bytes.end(), {0, 0, 255, 255});  // red, opaque
    bytes.insert(bytes.end(), mask, 0);
    return bytes;
}

// The icon is optional: a good one or none opens quietly; one that is there
// but cannot be used still opens, with one line naming it and the fault.
TEST_F(WindowTest, IconFileIsOptionalButADamagedOneIsNamed)
{
    // The icon is looked up by the bare name app.ico, so the test moves into a directory of its
    // own; the process id keeps parallel runs apart.
    const std::filesystem::path saved = std::filesystem::current_path();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("icon_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    const std::vector<uint8_t> good = iconFile();
    std::vector<uint8_t> random(good.size());
    uint32_t seed = 7;
    // The fixed seed gives the same bytes in every run. Bits 16 to 23 are taken because the low
    // bits of such a generator repeat quickly.
    for (uint8_t& b : random) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    std::vector<uint8_t> badPicture = good;
    // The bitmap header starts at 22, and its bit count follows 4 + 4 + 4 + 2 = 14 bytes of size,
    // width, height and planes.
    badPicture[22 + 14] = 7;  // seven bits a pixel
    struct Case {
        const char* what;
        const std::vector<uint8_t>* bytes;  // null: no file
        // Leading bytes to write. 0 with non-null bytes makes an empty file, which is a different
        // case from no file.
        size_t keep;
        // What stderr must start with; when empty, nothing may be printed.
        std::string line;
    };
    const std::string keep = "; the window keeps its default icon\n";
    // Half the file is 575 of 1150 bytes, and the full size is known from the intact directory.
    // Cut at 14, the file ends just before the entry's byte count, so only the 22 bytes of header
    // and entry can be asked for.
    const Case cases[] = {
        {"good", &good, good.size(), ""},
        {"missing", nullptr, 0, ""},
        {"empty", &good, 0, "icon: \"app.ico\" is empty" + keep},
        {"cut in half", &good, good.size() / 2,
         "icon: \"app.ico\" is cut short (" + std::to_string(good.size() / 2) + " of " + std::to_string(good.size()) +
             " bytes)" + keep},
        {"cut in its directory", &good, 14, "icon: \"app.ico\" is cut short (14 of 22 bytes)" + keep},
        {"random", &random, random.size(), "icon: \"app.ico\" is not an icon file" + keep},
        {"picture of no known depth", &badPicture, badPicture.size(),
         "icon: \"app.ico\" holds a picture whose size does not fit its bytes" + keep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the missing case would find the file of the case before it.
        std::filesystem::remove("app.ico");
        // The stream is a temporary, so the file is flushed and closed before the window opens.
        if (c.bytes)
            std::ofstream("app.ico", std::ios::binary)
                .write(reinterpret_cast<const char*>(c.bytes->data()), static_cast<std::streamsize>(c.keep));
        testing::internal::CaptureStderr();
        const bool opened = createAppWindow("icon", 320, 200, 24, AppFlagOpenGL);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(opened);
        EXPECT_TRUE(appRunning);
        if (c.line.empty()) {
            EXPECT_EQ(err, "");
        } else {
            // Searching back from position 0 can match only there, which makes this a starts-with
            // test.
            EXPECT_EQ(err.rfind(c.line, 0), 0u) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        }
        destroyAppWindow();
    }
    // The directory is left before it is deleted, and later tests get their working directory
    // back.
    std::filesystem::current_path(saved);
    std::filesystem::remove_all(dir);
}

// Icons the fuzzer found to make DevIL's ICO reader crash, loop or ask for
// gigabytes: each is refused before DevIL sees it.
TEST(WindowIcon, IconsThatBreakTheDecoderAreRefusedFirst)
{
    const std::filesystem::path findings = std::filesystem::path(SOURCE_DIR) / "fuzz/corpus/icon_fuzz";
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(findings)) {
        if (entry.path().filename().string().rfind("finding-", 0) != 0) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(iconFileProblem(bytes), "") << entry.path().filename();
        ++seen;
    }
    // Guards against a corpus whose findings were moved or renamed, where the loop would pass
    // without checking anything.
    EXPECT_GE(seen, 3);
}

struct Scissor {
    bool on;
    std::vector<GLint> box;
    bool operator==(const Scissor&) const = default;
};

Scissor scissorNow()
{
    std::vector<GLint> box(4);
    glGetIntegerv(GL_SCISSOR_BOX, box.data());
    return {glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE, box};
}

// Outside the cut of skipped frames the scissor is the show's own, as the
// cut found it; the cut then stands again, and its end puts back what was
// done outside it (a snapshot of the show's start put back, say).
TEST_F(WindowTest, OutsideTheRasterCutTheScissorIsTheShowsOwn)
{
    ASSERT_TRUE(createAppWindow("cut", 320, 200, 16, AppFlagOpenGL));
    glScissor(2, 3, 50, 40);
    glDisable(GL_SCISSOR_TEST);
    appSkipFrames({10, 20, 30, 40});
    const Scissor cut{true, {10, 20, 30, 40}};
    ASSERT_EQ(scissorNow(), cut);
    Scissor inside{};
    outsideRasterCut([&] {
        inside = scissorNow();
        glScissor(5, 6, 7, 8);
    });
    EXPECT_EQ(inside, (Scissor{false, {2, 3, 50, 40}}));
    EXPECT_EQ(scissorNow(), cut);
    appShowFrames();
    EXPECT_EQ(scissorNow(), (Scissor{false, {5, 6, 7, 8}}));

    bool ran = false;
    outsideRasterCut([&] { ran = true; });
    EXPECT_TRUE(ran) << "without a cut, only what was asked";
    EXPECT_EQ(scissorNow(), (Scissor{false, {5, 6, 7, 8}}));
}

TEST_F(WindowTest, ErrorBoxFallsBackToOneLine)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(showErrorBox("cannot read %s (%d)", "data/beq2.it", 42), 0);
    const std::string longText(700, 'x');
    showErrorBox("%s", longText.c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string first = "Tolvaric Error Message: cannot read data/beq2.it (42)\n";
    // The cut at 511 applies to the formatted text alone; the prefix and the newline come on top.
    EXPECT_EQ(err, first + "Tolvaric Error Message: " + longText.substr(0, 511) + "\n");
}

}  // namespace
