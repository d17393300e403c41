// The real-time backend's screen: the demo's picture kept in a surface of
// its own size and scaled into the window, aspect kept, black bars, linear
// filtering; the scenes reading back their own picture; the GL state they
// see left as it was. On SDL's offscreen driver, and on real X displays
// (Xvfb) without an 800 by 600 mode: covering the desktop in full screen,
// and a window that is resized.
#define GL_GLEXT_PROTOTYPES
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>

#include <chrono>
#include <memory>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/gl_window.h"
#include "platform/platform.h"
#include "platform/realtime/realtime_platform.h"
#include "platform/realtime/screen_surface.h"
#include "tests/platform/key_events.h"
#include "tests/platform/xvfb_display.h"

namespace {

constexpr int Width = 800, Height = 600;

TEST(FitPicture, FillsTheWindowOneWayAndCentresTheOther)
{
    struct Case {
        int windowWidth, windowHeight;
        PictureArea area;
    };
    const Case cases[] = {
        {800, 600, {0, 0, 800, 600}},        // the picture's own size
        {1024, 768, {0, 0, 1024, 768}},      // 4:3, no bars
        {1280, 720, {160, 0, 960, 720}},     // 16:9, bars left and right
        {1920, 1080, {240, 0, 1440, 1080}},
        {1280, 1024, {0, 32, 1280, 960}},    // 5:4, bars above and below
        {801, 600, {0, 0, 800, 600}},        // one spare column: centring rounds down
        {1000, 599, {100, 0, 799, 599}},     // 798.67 wide, to the nearest pixel
        {3, 1, {1, 0, 1, 1}},
        {0, 600, {}},
        {800, -1, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitPicture(Width, Height, c.windowWidth, c.windowHeight), c.area)
            << c.windowWidth << " x " << c.windowHeight;
}

// The test picture: red, green from column 401 on (a seam that no scale
// here lands on a pixel boundary), a white band over the top quarter (to
// tell which way up it is).
constexpr int Seam = 401;

void drawPattern()
{
    glDisable(GL_SCISSOR_TEST);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(Seam, 0, Width - Seam, Height);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, Height * 3 / 4, Width, Height / 4);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// The window's own pixels (not the surface's), bottom row first.
struct WindowPixels {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    Rgb at(int x, int y) const
    {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

WindowPixels readWindow(int width, int height, GLenum buffer)
{
    WindowPixels p{width, height, std::vector<unsigned char>(static_cast<size_t>(width) * height * 3)};
    GLint surface = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &surface);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(buffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, p.rgb.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(surface));
    return p;
}

// Black bars around `area`, the pattern inside it the right way up and out
// to its edges, and blended colours where red meets green.
void expectScaledPattern(const WindowPixels& p, const PictureArea& area)
{
    const Rgb black{0, 0, 0}, red{255, 0, 0}, green{0, 255, 0}, white{255, 255, 255};
    int barPixels = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const bool inside = x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
            if (inside) continue;
            ++barPixels;
            if (p.at(x, y) != black) {
                ADD_FAILURE() << "bar pixel " << x << ", " << y << " is not black";
                return;
            }
        }
    EXPECT_EQ(barPixels, p.width * p.height - area.width * area.height);
    const int left = area.x, right = area.x + area.width - 1, low = area.y + area.height / 4;
    EXPECT_EQ(p.at(left, low), red) << "the picture reaches the left bar";
    EXPECT_EQ(p.at(right, low), green) << "and the right one";
    EXPECT_EQ(p.at(area.x + area.width / 4, area.y), red) << "and the bottom";
    EXPECT_EQ(p.at(area.x + area.width / 4, area.y + area.height - 1), white) << "the band is at the top";
    EXPECT_EQ(p.at(area.x + area.width * 3 / 4, area.y + area.height * 7 / 8), white);
    bool blended = false;
    const int seam = area.x + area.width * Seam / Width;
    for (int x = seam - 3; x <= seam + 3; ++x) {
        const Rgb c = p.at(x, low);
        blended |= c.r > 20 && c.g > 20;
    }
    if (area.width != Width) {
        EXPECT_TRUE(blended) << "filtered linearly, not nearest";
    }
}

// A full-screen window on the offscreen driver; the tests present into
// areas of its framebuffer and read its back buffer.
class ScreenSurfaceTest : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        useRealtimePlatform();
        ASSERT_TRUE(createAppWindow("surface", Width, Height, 32, AppFlagOpenGL | AppFlagFullScreen));
        ASSERT_TRUE(screenSurfaceActive());
        windowDrawableSize(windowWidth, windowHeight);
    }
    void TearDown() override { destroyAppWindow(); }

    int windowWidth = 0, windowHeight = 0;
};

TEST_F(ScreenSurfaceTest, ThePictureIsScaledIntoTheWindowWithBlackBars)
{
    ASSERT_GE(windowWidth, 1000);
    ASSERT_GE(windowHeight, 720);
    for (const auto& [w, h] : {std::pair{1000, 500}, std::pair{640, 720}, std::pair{windowWidth, windowHeight},
                               std::pair{Width, Height}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        drawPattern();
        presentScreenSurface(w, h);
        expectScaledPattern(readWindow(w, h, GL_BACK), fitPicture(Width, Height, w, h));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// What the scenes copy or read back is their own 800 x 600 picture, not the
// window behind it; presenting it leaves their state alone.
TEST_F(ScreenSurfaceTest, TheScenesReadTheirOwnPictureAndKeepTheirState)
{
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], Width);
    EXPECT_EQ(viewport[3], Height);
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_GE(depthBits, 24);

    drawPattern();
    unsigned char pixel[3] = {};
    glReadPixels(Width - 1, 0, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(Rgb(pixel[0], pixel[1], pixel[2]), (Rgb{0, 255, 0})) << "the surface's bottom right";
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, Height - 256, 256, 256, 0);
    std::vector<unsigned char> copied(256 * 256 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, copied.data());
    EXPECT_EQ(Rgb(copied[0], copied[1], copied[2]), (Rgb{255, 0, 0})) << "red below the band";
    const size_t top = (255 * 256) * 3;
    EXPECT_EQ(Rgb(copied[top], copied[top + 1], copied[top + 2]), (Rgb{255, 255, 255})) << "the band";
    glDeleteTextures(1, &texture);

    // A scene's state going into the swap...
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glEnable(GL_SCISSOR_TEST);
    glScissor(10, 20, 30, 40);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    swapAppBuffers();
    // ...is there after it, and it draws into the surface again.
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[1], 0.5f);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[2], 30);
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_FALSE(mask[1]);
    GLint drawn = 0, read = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    EXPECT_NE(drawn, 0);
    EXPECT_EQ(read, drawn);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Real X displays without an 800 by 600 mode, as Xvfb gives them. The
// display outlives the window: Xlib ends the process when its server goes.
class XDisplayTest : public testing::Test {
protected:
    void TearDown() override
    {
        destroyAppWindow();
        display.reset();
        unsetenv("DISPLAY");
    }

    // A fresh Xvfb screen of width x height for the real-time backend; false
    // (the test skipped) where none starts.
    bool useDisplay(int width, int height)
    {
        destroyAppWindow();
        display = std::make_unique<XvfbDisplay>(width, height);
        if (display->name().empty()) return false;
        setenv("DISPLAY", display->name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // Xvfb offers no vertical sync, and its line is not what these tests read.
        useRealtimePlatform({.vsync = false});
        return true;
    }

    std::unique_ptr<XvfbDisplay> display;

    // Draws the pattern, swaps and takes what the screen shows of the
    // window at (left, top), width x height (the whole screen if 0).
    static WindowPixels showPattern(const XvfbDisplay& x, int left = 0, int top = 0, int width = 0, int height = 0)
    {
        if (width == 0) width = x.width(), height = x.height();
        drawPattern();
        swapAppBuffers();
        glFinish();
        // The grabber reads the screen from outside; give the server a moment.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::vector<uint8_t> screen = x.screenshot();
        WindowPixels p{width, height, {}};
        if (screen.empty()) {
            ADD_FAILURE() << "no screenshot of " << x.name();
            p.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
            return p;
        }
        // The window's rows, bottom first as GL counts.
        const size_t stride = static_cast<size_t>(x.width()) * 3;
        for (int y = top + height - 1; y >= top; --y) {
            const auto row = screen.begin() + static_cast<std::ptrdiff_t>(y * stride + static_cast<size_t>(left) * 3);
            p.rgb.insert(p.rgb.end(), row, row + width * 3);
        }
        return p;
    }
};

TEST_F(XDisplayTest, FullScreenCoversTheDesktopWithThePictureScaledAndEscapeEndsTheRun)
{
    for (const auto& [w, h] : {std::pair{1024, 768}, std::pair{1280, 720}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        if (!useDisplay(w, h)) GTEST_SKIP() << "Xvfb does not start";
        testing::internal::CaptureStderr();
        ASSERT_TRUE(createAppWindow("Brastelwick", Width, Height, 32, AppFlagOpenGL | AppFlagFullScreen));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(appRunning);
        EXPECT_EQ(appWidth, Width) << "the scenes still draw at their own size";
        int dw = 0, dh = 0;
        windowDrawableSize(dw, dh);
        EXPECT_EQ(dw, w);
        EXPECT_EQ(dh, h);
        expectScaledPattern(showPattern(*display), fitPicture(Width, Height, w, h));
        for (int i = 0; i < 100; ++i) pumpAppMessages();
        pressKey(27);
        pumpAppMessages();
        EXPECT_FALSE(appRunning);
    }
}

// --size native: the surface at the display's largest 4:3 area, the scenes'
// layers still 800 by 600 units and their view the whole surface; --size
// WxH: that size, whatever the display.
TEST_F(XDisplayTest, ThePictureTakesTheDisplaysFourByThreeAreaOrTheSizeAsked)
{
    const struct {
        bool native;
        int width, height;       // asked
        int pixelWidth, pixelHeight;
    } cases[] = {{true, 0, 0, 960, 720}, {false, 1600, 1200, 1600, 1200}, {false, 0, 0, 800, 600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pixelWidth) + " x " + std::to_string(c.pixelHeight));
        if (!useDisplay(1280, 720)) GTEST_SKIP() << "Xvfb does not start";
        useRealtimePlatform({.vsync = false, .pictureWidth = c.width, .pictureHeight = c.height, .nativePicture = c.native});
        ASSERT_TRUE(createAppWindow("Brastelwick", Width, Height, 32, AppFlagOpenGL | AppFlagFullScreen));
        EXPECT_EQ(appWidth, Width) << "the layers keep their units";
        EXPECT_EQ(appHeight, Height);
        EXPECT_EQ(appPixelWidth(), c.pixelWidth);
        EXPECT_EQ(appPixelHeight(), c.pixelHeight);
        GLint view[4] = {};
        glGetIntegerv(GL_VIEWPORT, view);
        EXPECT_EQ(view[2], c.pixelWidth);
        EXPECT_EQ(view[3], c.pixelHeight);
        destroyAppWindow();
    }
}

TEST_F(XDisplayTest, TheWindowIsResizableAndScalesThePicture)
{
    if (!useDisplay(1280, 1024)) GTEST_SKIP() << "Xvfb does not start";
    ASSERT_TRUE(createAppWindow("Brastelwick", Width, Height, 32, AppFlagOpenGL));
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE);
    int left = 0, top = 0;
    SDL_GetWindowPosition(window, &left, &top);
    expectScaledPattern(showPattern(*display, left, top, Width, Height), PictureArea{0, 0, Width, Height});
    for (const auto& [w, h] : {std::pair{1000, 600}, std::pair{640, 700}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        SDL_SetWindowSize(window, w, h);
        int dw = 0, dh = 0;
        // The X server answers when it gets to it: up to 10 s on a loaded machine.
        for (int i = 0; i < 1000 && (dw != w || dh != h); ++i) {
            pumpAppMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            windowDrawableSize(dw, dh);
        }
        ASSERT_EQ(dw, w);
        ASSERT_EQ(dh, h);
        SDL_GetWindowPosition(window, &left, &top);
        expectScaledPattern(showPattern(*display, left, top, w, h), fitPicture(Width, Height, w, h));
    }
}

TEST_F(XDisplayTest, ADisplayThatIsNotThereIsRefusedWithOneLine)
{
    if (!useDisplay(1024, 768)) GTEST_SKIP() << "Xvfb does not start";
    RealtimeSettings settings;
    settings.display = 1;
    useRealtimePlatform(settings);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(createAppWindow("Brastelwick", Width, Height, 32, AppFlagOpenGL | AppFlagFullScreen));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "window: there is no display 1 (displays: 1, counted from 0)\n");
    EXPECT_FALSE(appRunning);
}

}  // namespace
