// The greetings on Mesa: the grid's corner cleared to yellow is, byte for
// byte, what the yellow lines one pixel apart leave there, the rest of the
// window left as it was; and a colour read back clears to the same bytes,
// as the halo's strips need.
// Depends on: effects (greetings), render, platform (offline window), GL.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/greetings_effect.h"
#include "platform/offline/offline_platform.h"
#include "platform/platform.h"
#include "render/renderer.h"

namespace {

std::vector<unsigned char> window()
{
    std::vector<unsigned char> out(size_t(800) * 600 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

// A cleared window of another colour, the grid's view and colour set.
void startFrame()
{
    glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    theRenderer->begin2D(800, 600);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glColor4f(1, 1, 0, 1);
}

class GreetingsRender : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        std::string error;
        ASSERT_TRUE(useOfflinePlatform(OfflineSettings{}, error)) << error;
        ASSERT_TRUE(createAppWindow("Brastelwick", 800, 600, 32, AppFlagOpenGL));
        theRenderer->init(800, 600, 32, 0);
    }
    static void TearDownTestSuite() { destroyAppWindow(); }
    void SetUp() override { ASSERT_TRUE(appRunning) << "no GL window"; }
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }
};

}  // namespace

TEST_F(GreetingsRender, TheCornerClearedToYellowIsWhatTheGridLinesLeave)
{
    const GridCorner corner{0, 0, 512, 512};

    startFrame();
    glEnable(GL_SCISSOR_TEST);
    glScissor(corner.x, corner.y, corner.width, corner.height);
    drawGridLines(800, 600);
    glDisable(GL_SCISSOR_TEST);
    const std::vector<unsigned char> lines = window();

    startFrame();
    fillGridCorner(corner);
    const std::vector<unsigned char> cleared = window();
    EXPECT_TRUE(lines == cleared) << "the two grids differ";

    // Yellow inside, the clear colour outside, and the clear colour and
    // scissor test as they were.
    auto at = [&](int x, int y) {
        const unsigned char* p = &cleared[4 * (size_t(y) * 800 + size_t(x))];
        return std::vector<int>(p, p + 4);
    };
    EXPECT_EQ(at(0, 0), (std::vector<int>{255, 255, 0, 255}));
    EXPECT_EQ(at(511, 511), (std::vector<int>{255, 255, 0, 255}));
    EXPECT_EQ(at(512, 100), (std::vector<int>{51, 102, 153, 204}));
    EXPECT_EQ(at(100, 512), (std::vector<int>{51, 102, 153, 204}));
    GLfloat clearColour[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    EXPECT_EQ(std::vector<float>(clearColour, clearColour + 4), (std::vector<float>{0.2f, 0.4f, 0.6f, 0.8f}));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(GreetingsRender, EveryByteReadBackClearsToItself)
{
    glEnable(GL_SCISSOR_TEST);
    for (int v = 0; v < 256; ++v) {
        const unsigned char want[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(255 - v),
                                       static_cast<unsigned char>(v / 2), static_cast<unsigned char>(v)};
        glScissor(v, 0, 1, 1);
        glClearColor(want[0] / 255.0f, want[1] / 255.0f, want[2] / 255.0f, want[3] / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        unsigned char got[4] = {};
        glReadPixels(v, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, got);
        ASSERT_EQ(std::vector<int>(got, got + 4), std::vector<int>(want, want + 4)) << "byte " << v;
    }
    glDisable(GL_SCISSOR_TEST);
}
