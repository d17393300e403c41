// PictureSize: units to pixels for everything the GL takes in pixels.
// Depends on the window size globals and GL.
#include "render/picture_size.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/window_size.h"

// Converts layer units to window pixels through one factor, worked out again from the window size
// globals on each call, so a changed size needs no refresh here.
double pictureScale()
{
    if (appWidth <= 0) return 1;
    return static_cast<double>(appPixelWidth()) / static_cast<double>(appWidth);
}

int picturePixels(double units) { return static_cast<int>(std::lround(units * pictureScale())); }

PixelRect picturePixelRect(int x, int y, int width, int height)
{
    const int left = picturePixels(x), bottom = picturePixels(y);
    // Sizes are differences of rounded edges: at scale 1.5, x 1 and width 1 give edges 2 and 3, so
    // 1 pixel; rounding the width itself would give 2 and overlap the next rectangle.
    return {left, bottom, picturePixels(x + width) - left, picturePixels(y + height) - bottom};
}

void scissorUnits(int x, int y, int width, int height)
{
    const PixelRect r = picturePixelRect(x, y, width, height);
    glScissor(r.x, r.y, r.width, r.height);
}

void applyPictureLineWidths()
{
    const double scale = pictureScale();
    if (scale == 1) return;
    glLineWidth(static_cast<GLfloat>(scale));
    glPointSize(static_cast<GLfloat>(scale));
}

bool textureSidesFree()
{
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // atoi stops at the dot, so "2.1" gives 2.
    if (version && std::atoi(version) >= 2) return true;
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return extensions && std::strstr(extensions, "GL_ARB_texture_non_power_of_two") != nullptr;
}

int powerOfTwoAtLeast(int n)
{
    // 600 gives 1024; the cap at 2^30 keeps the shift from overflowing int, so a larger n gets
    // 2^30, less than n.
    int p = 1;
    while (p < n && p < (1 << 30)) p <<= 1;
    return p;
}
