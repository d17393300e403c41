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

namespace {

// The picture's alpha, one byte a texel, rows padded to GL's default pack
// alignment of 4 (`row` bytes apart). Empty when it cannot be read.
struct Alpha {
    int width = 0, height = 0;
    size_t row = 0;
    std::vector<unsigned char> bytes;

    bool at(int r, int c) const { return bytes[row * static_cast<size_t>(r) + static_cast<size_t>(c)] != 0; }
};

Alpha readAlpha(const Texture& picture)
{
    Alpha a;
    if (picture.glName <= 0) return a;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(picture.glName));
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    if (w <= 0 || h <= 0) return a;
    a.row = (static_cast<size_t>(w) + 3) & ~size_t{3};
    a.bytes.assign(a.row * static_cast<size_t>(h), 255);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, a.bytes.data());
    a.width = w, a.height = h;
    return a;
}

}  // namespace

VisibleTexels measureVisibleTexels(const Texture& picture)
{
    VisibleTexels v;
    const Alpha alpha = readAlpha(picture);
    if (alpha.bytes.empty()) return v;
    const int w = alpha.width, h = alpha.height;
    v.width = w, v.height = h;
    v.left = w, v.bottom = h, v.right = -1, v.top = -1;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            if (alpha.at(r, c)) {
                v.left = std::min(v.left, c), v.right = std::max(v.right, c);
                v.bottom = std::min(v.bottom, r), v.top = std::max(v.top, r);
            }
    return v;
}

VisibleRows measureVisibleRows(const Texture& picture)
{
    VisibleRows v;
    const Alpha alpha = readAlpha(picture);
    if (alpha.bytes.empty()) return v;
    v.width = alpha.width, v.height = alpha.height;
    for (int r = 0; r < alpha.height; ++r) {
        int left = alpha.width, right = -1;
        for (int c = 0; c < alpha.width; ++c)
            if (alpha.at(r, c)) left = std::min(left, c), right = std::max(right, c);
        if (right < 0) continue;
        if (v.runs.empty() || v.runs.back().last != r - 1) v.runs.push_back({r, r, left, right});
        VisibleRows::Run& run = v.runs.back();
        run.last = r, run.left = std::min(run.left, left), run.right = std::max(run.right, right);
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

namespace {

int alignDown(int v, int step) { return v >= 0 ? v / step * step : -((-v + step - 1) / step * step); }
int alignUp(int v, int step) { return -alignDown(-v, step); }

// The parts of 0..1 of t whose linear samples can read a texel of the run:
// one texel more each side, the part past either edge wrapped round to the
// other (the texture repeats). Adds one to three to `out` at `n`, each with
// the run's index.
struct RowReach {
    Reach t;
    int run;
};
void addReach(const VisibleRows::Run& run, int index, int height, RowReach* out, int& n)
{
    const float low = static_cast<float>(run.first - 1) / static_cast<float>(height);
    const float high = static_cast<float>(run.last + 2) / static_cast<float>(height);
    out[n++] = {{std::max(low, 0.0f), std::min(high, 1.0f)}, index};
    if (low < 0) out[n++] = {{1 + low, 1}, index};
    if (high > 1) out[n++] = {{0, high - 1}, index};
}

}  // namespace

ReachedRows reachedRows(const VisibleRows& visible, float s0, float s1, float t0, float t1, int tile)
{
    ReachedRows out;
    if (!visible.known() || visible.runs.size() > ReachedRows::MostRuns) {
        out.whole = true;
        return out;
    }
    std::array<RowSpan, 2 * ReachedRows::MostRuns> spans{};
    std::array<RowReach, 2 * ReachedRows::MostRuns> reaches{};
    int n = 0;
    for (size_t r = 0; r < visible.runs.size(); ++r)
        addReach(visible.runs[r], static_cast<int>(r), visible.height, reaches.data(), n);
    for (int i = 0; i < n; ++i) {
        RowSpan& s = spans[static_cast<size_t>(i)];
        const VisibleRows::Run& run = visible.runs[static_cast<size_t>(reaches[static_cast<size_t>(i)].run)];
        span(reaches[static_cast<size_t>(i)].t, t0, t1, s.y, s.height);
        span(reach(run.left, run.right, visible.width), s0, s1, s.x, s.width);
        const int top = alignUp(s.y + s.height, tile), right = alignUp(s.x + s.width, tile);
        s.y = alignDown(s.y, tile), s.x = alignDown(s.x, tile);
        s.height = top - s.y, s.width = right - s.x;
    }
    std::sort(spans.begin(), spans.begin() + n, [](const RowSpan& a, const RowSpan& b) { return a.y < b.y; });
    // Bands that share a row become one, as wide as both.
    for (int i = 0; i < n; ++i) {
        const RowSpan& s = spans[static_cast<size_t>(i)];
        RowSpan* last = out.count ? &out.spans[static_cast<size_t>(out.count - 1)] : nullptr;
        if (!last || s.y >= last->y + last->height) {
            out.spans[static_cast<size_t>(out.count++)] = s;
            continue;
        }
        const int right = std::max(last->x + last->width, s.x + s.width);
        last->height = std::max(last->height, s.y + s.height - last->y);
        last->x = std::min(last->x, s.x);
        last->width = right - last->x;
    }
    return out;
}
