// The greetings' backdrop grid drawn by Mesa: the corner cleared to yellow
// is, byte for byte, what the yellow lines one pixel apart leave there, and
// the rest of the window is left as it was.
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

}  // namespace

TEST(GreetingsRender, TheCornerClearedToYellowIsWhatTheGridLinesLeave)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string error;
    ASSERT_TRUE(useOfflinePlatform(OfflineSettings{}, error)) << error;
    ASSERT_TRUE(createAppWindow("Brastelwick", 800, 600, 32, AppFlagOpenGL));
    theRenderer->init(800, 600, 32, 0);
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
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    destroyAppWindow();
}
