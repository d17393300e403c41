// LoadingScreen: picture quad in window pixels, then the progress bar on top.
// Depends on: render (Renderer, Texture, Material), platform/window_size.h.
#include "shell/loading_screen.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "platform/window_size.h"
#include "render/renderer.h"

namespace {

// Bar colours: the fill is white like the title's flashes; the track is a dim
// grey so the empty part still reads as a bar. Both opaque, so the result
// does not depend on whatever blend function is current.
constexpr float ProgressTrackGrey = 0.25f;
constexpr float ProgressFillGrey = 1.0f;

void drawRect(int x, int y, int width, int height)
{
    glVertex2i(x, y);
    glVertex2i(x, y + height);
    glVertex2i(x + width, y + height);
    glVertex2i(x + width, y);
}

}  // namespace

ProgressBarRect progressBarTrack(int windowWidth, int windowHeight)
{
    // Centred, three quarters of the width, low on the picture, a few pixels thick.
    const int margin = windowWidth / 8;
    return {margin, windowHeight * 7 / 8, windowWidth - 2 * margin, std::max(2, windowHeight / 150)};
}

void LoadingScreen::load()
{
    background.load("data/loaderfondo.jpg");
    material.diffuse.set(1, 1, 1, 1);
}

void LoadingScreen::start() { theRenderer->disableLighting(); }

void LoadingScreen::render(float)
{
    drawPicture();
    drawProgressBar();
}

void LoadingScreen::advance() { progress += progressStep; }

void LoadingScreen::setProgressSteps(int steps) { progressStep = 1.0f / static_cast<float>(std::max(1, steps)); }

int LoadingScreen::progressBarLength(int trackWidth) const
{
    // Rounded to whole pixels so that the last step fills the track exactly,
    // whatever the float sum of the steps came to.
    const float filled = std::clamp(progress, 0.0f, 1.0f);
    return static_cast<int>(std::lround(filled * static_cast<float>(trackWidth)));
}

void LoadingScreen::drawPicture()
{
    theRenderer->begin2D(appWidth, appHeight);
    material.apply();  // lighting is off: the current colour becomes white
    background.bind();
    glEnable(GL_BLEND);  // stays on for whatever draws next
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2i(0, 0);
    glTexCoord2f(0, 0);
    glVertex2i(0, appHeight);
    glTexCoord2f(1, 0);
    glVertex2i(appWidth, appHeight);
    glTexCoord2f(1, 1);
    glVertex2i(appWidth, 0);
    glEnd();
}

void LoadingScreen::drawProgressBar()
{
    const ProgressBarRect track = progressBarTrack(appWidth, appHeight);
    const int length = progressBarLength(track.width);

    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    glColor4f(ProgressTrackGrey, ProgressTrackGrey, ProgressTrackGrey, 1);
    drawRect(track.x, track.y, track.width, track.height);
    if (length > 0) {
        glColor4f(ProgressFillGrey, ProgressFillGrey, ProgressFillGrey, 1);
        drawRect(track.x, track.y, length, track.height);
    }
    glEnd();

    // Leave the colour and texturing as the picture had them.
    material.apply();
    background.bind();
}
