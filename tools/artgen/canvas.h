// Float RGBA pictures and coverage masks for the picture generator, with
// straight-alpha compositing, blurs and resampling. No dependencies.
#pragma once

#include <functional>
#include <vector>

namespace art {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
};

constexpr Rgba hex(unsigned rgb, float a = 1.0f)
{
    return {static_cast<float>((rgb >> 16) & 255) / 255.0f, static_cast<float>((rgb >> 8) & 255) / 255.0f,
            static_cast<float>(rgb & 255) / 255.0f, a};
}

Rgba mix(Rgba a, Rgba b, float t);
Rgba scaled(Rgba c, float k);  // colour times k, alpha kept
Rgba withAlpha(Rgba c, float a);
float clamp01(float v);
float smoothstep(float e0, float e1, float v);

// One float per pixel: coverage, height or any scalar field.
class Mask {
public:
    Mask(int width, int height, float value = 0.0f);
    int width() const { return w; }
    int height() const { return h; }
    float& at(int x, int y) { return v[static_cast<size_t>(y) * w + x]; }
    float at(int x, int y) const { return v[static_cast<size_t>(y) * w + x]; }
    float clamped(int x, int y) const;
    float sample(float x, float y) const;  // bilinear, pixel centres at +0.5
    void fill(float value);
    void apply(const std::function<float(float)>& f);
    void maxWith(const Mask& other, int ox = 0, int oy = 0);
    void minWith(const Mask& other);
    void multiply(const Mask& other);
    void subtract(const Mask& other);  // this = this * (1 - other)

private:
    int w, h;
    std::vector<float> v;
};

// Runs f(y) for every row on a few threads; f must touch only its row.
void parallelRows(int height, const std::function<void(int)>& f);

// Roughly Gaussian blur of the given radius (three box passes per axis).
void blur(Mask& m, float radius);
// Wrap-around blur, for pictures that tile.
void blurWrapped(Mask& m, float radius);

class Canvas {
public:
    Canvas(int width, int height, Rgba fill = {0, 0, 0, 0});
    int width() const { return w; }
    int height() const { return h; }
    Rgba& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
    const Rgba& at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
    Rgba sample(float x, float y) const;  // bilinear, clamped

    void fill(Rgba c);
    // Overwrites every pixel with f(x, y) at the pixel centre; rows run in
    // parallel, so f must be a pure function of its arguments.
    void shade(const std::function<Rgba(float, float)>& f);
    // Straight-alpha "over" of one colour whose alpha is already scaled by coverage.
    void blend(int x, int y, Rgba c);
    void paint(const Mask& m, Rgba c, float opacity = 1.0f, int ox = 0, int oy = 0);
    void paint(const Mask& m, const std::function<Rgba(float, float)>& shader, float opacity = 1.0f);
    // Adds colour times mask to the colour channels (light on an opaque picture).
    void add(const Mask& m, Rgba c, float k = 1.0f);
    void composite(const Canvas& top, int ox = 0, int oy = 0, float opacity = 1.0f);
    // Area-filtered resize (used to bring supersampled drawings down).
    Canvas resized(int width, int height) const;
    Mask alpha() const;

private:
    int w, h;
    std::vector<Rgba> px;
};

}  // namespace art
