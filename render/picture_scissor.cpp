// PictureScissor: the visible texels of a picture, read back at load, and
// the window rectangle their samples can reach. Depends on render (Texture)
// and GL.
#include "render/picture_scissor.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/picture_size.h"
#include "render/texture.h"

VisibleTexels measureVisibleTexels(const Texture& picture)
{
    VisibleTexels v;
    if (picture.glName <= 0) return v;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(picture.glName));
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    if (w <= 0 || h <= 0) return v;
    // One byte a texel, rows padded to GL's default pack alignment of 4.
    const size_t row = (static_cast<size_t>(w) + 3) & ~size_t{3};
    std::vector<unsigned char> alpha(row * static_cast<size_t>(h), 255);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
    v.width = w, v.height = h;
    v.left = w, v.bottom = h, v.right = -1, v.top = -1;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            if (alpha[row * static_cast<size_t>(r) + static_cast<size_t>(c)] != 0) {
                v.left = std::min(v.left, c), v.right = std::max(v.right, c);
                v.bottom = std::min(v.bottom, r), v.top = std::max(v.top, r);
            }
    return v;
}

namespace {

// The part [low, high] of 0..1 of one texture axis whose samples can read a
// texel first..last of n. A linear sample at u reads the texels round
// u n - 0.5, so one texel more on each side; a box at either edge reaches
// the other edge too (the texture repeats), and then the whole axis counts.
struct Reach {
    float low, high;
};
Reach reach(int first, int last, int n)
{
    if (first <= 0 || last >= n - 1) return {0, 1};
    return {static_cast<float>(first - 1) / static_cast<float>(n), static_cast<float>(last + 2) / static_cast<float>(n)};
}

// Whole pixels covering [a, b] mapped from s0..s1, one more each side for
// rounding in the transform.
void span(Reach r, float s0, float s1, int& from, int& size)
{
    const float a = s0 + r.low * (s1 - s0), b = s0 + r.high * (s1 - s0);
    const int lo = static_cast<int>(std::floor(std::min(a, b))) - 1;
    const int hi = static_cast<int>(std::ceil(std::max(a, b))) + 1;
    from = lo;
    size = std::max(hi - lo, 0);
}

}  // namespace

PictureScissor::PictureScissor(const VisibleTexels& visible, float s0, float s1, float t0, float t1)
{
    if (!visible.known()) return;
    // A picture with no visible texel changes nothing: the scissor stays empty.
    if (visible.right >= visible.left && visible.top >= visible.bottom) {
        const Reach across = reach(visible.left, visible.right, visible.width);
        const Reach up = reach(visible.bottom, visible.top, visible.height);
        if (across.low == 0 && across.high == 1 && up.low == 0 && up.high == 1) return;
        const float scale = static_cast<float>(pictureScale());
        span(across, s0 * scale, s1 * scale, x, width);
        span(up, t0 * scale, t1 * scale, y, height);
    }
    on_ = true;
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, width, height);
}

PictureScissor::~PictureScissor()
{
    if (on_) glDisable(GL_SCISSOR_TEST);
}
