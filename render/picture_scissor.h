// PictureScissor: keeps a picture drawn blended over a screen rectangle to
// the part of the window where it can change a pixel. Where every texel a
// sample reads has alpha 0, the fragment's alpha is 0 and blending with
// (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA) leaves the pixel as it was; leaving
// such fragments out gives the same frame for less fill. Only for draws with
// that blending, texture modulating the colour, and no depth writes.
// Depends on render (Texture, the picture's size) and GL.
#pragma once

#include <array>
#include <vector>

class Texture;

// The smallest box of texels (columns left..right, rows bottom..top, rows
// counted from the bottom as GL keeps them) outside which a picture's alpha
// is 0. Unknown (the whole picture taken as visible) when it cannot be read.
struct VisibleTexels {
    int width = 0, height = 0;
    int left = 0, bottom = 0, right = -1, top = -1;

    bool known() const { return width > 0 && height > 0; }
};

// Reads the picture's alpha back from GL (at load: it binds the texture).
VisibleTexels measureVisibleTexels(const Texture& picture);

// While it lives, scissoring is on, to where the picture's visible texels
// can reach when its texture coordinates run s 0 to 1 from x s0 to s1 and
// t 0 to 1 from y t0 to t1 (the layers' units, y up from the bottom as GL
// counts, either way round). Makes no GL call when the picture's texels
// are unknown or reach every edge.
class PictureScissor {
public:
    PictureScissor(const VisibleTexels& visible, float s0, float s1, float t0, float t1);
    ~PictureScissor();
    PictureScissor(const PictureScissor&) = delete;
    PictureScissor& operator=(const PictureScissor&) = delete;

    // The rectangle scissored to, when on, in the picture's pixels.
    bool on() const { return on_; }
    int x = 0, y = 0, width = 0, height = 0;

private:
    bool on_ = false;
};

// The runs of texel rows (first and last, counted from the bottom) outside
// which a picture's alpha is 0, each with the columns (left and right) its
// visible texels lie in, for a picture whose visible texels lie in bands
// across it. Unknown when it cannot be read.
struct VisibleRows {
    int width = 0, height = 0;
    struct Run {
        int first, last;
        int left = 0, right = 0;
    };
    std::vector<Run> runs;

    bool known() const { return width > 0 && height > 0; }
};
VisibleRows measureVisibleRows(const Texture& picture);

// Rows y to y + height - 1, columns x to x + width - 1, in the layers' units.
struct RowSpan {
    int y = 0, height = 0;
    int x = 0, width = 0;
    bool operator==(const RowSpan&) const = default;
};
// Where a picture whose s runs 0 to 1 from window x s0 to s1 and t 0 to 1
// from window y t0 to t1 can change a pixel, as bands of rows no two of
// which meet, each as wide as its runs' columns reach, so that drawing it
// once per band, cut to each, blends every pixel once, as drawing it whole
// does. `whole` when the rows are unknown, or in more runs than fit: then
// nothing can be left out. Made without allocating, for every frame.
// Every band starts and ends on a multiple of `tile` pixels: a rasteriser
// that works tile by tile (llvmpipe's are 64 pixels) starts its spans where
// a cut begins inside a tile, and some samples then differ in the last bit.
struct ReachedRows {
    static constexpr int MostRuns = 8;
    bool whole = false;
    int count = 0;
    std::array<RowSpan, 2 * MostRuns> spans{};  // the first `count`, from the bottom up
};
ReachedRows reachedRows(const VisibleRows& visible, float s0, float s1, float t0, float t1, int tile);
