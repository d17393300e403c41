// Float RGBA pictures and coverage masks: compositing, blurs, resampling.
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace art {

// Builds pictures from float pixels whose colour is not premultiplied by alpha, and from masks
// holding one coverage value per pixel. Masks are combined and blurred in place, then laid on a
// canvas: paint and composite scale the source alpha and pass each pixel to blend, which does the
// clipping and the alpha arithmetic, while add and shade write pixels directly. Pixel centres lie
// at half coordinates, so shading callbacks receive x + 0.5 and sample takes the half off again.
// Shading runs its callback on several threads; the other operations stay on the caller's.
Rgba mix(Rgba a, Rgba b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Rgba scaled(Rgba c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
Rgba withAlpha(Rgba c, float a) { return {c.r, c.g, c.b, a}; }
float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// The edges must differ, since their distance is the divisor. With e0 above e1 the ramp falls
// instead of rising. Edges 0 and 10 with v = 2.5 give t = 0.25 and a result of about 0.156.
float smoothstep(float e0, float e1, float v)
{
    float t = clamp01((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

Mask::Mask(int width, int height, float value) : w(width), h(height), v(static_cast<size_t>(width) * height, value) {}

// Repeats the border pixels outwards. The mask must not be empty, because std::clamp needs its
// upper bound to be no less than the lower.
float Mask::clamped(int x, int y) const
{
    return at(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1));
}

float Mask::sample(float x, float y) const
{
    x -= 0.5f;
    y -= 0.5f;
    // Floor, not a plain cast, keeps the fraction positive left of the first centre: x = 0.2
    // becomes -0.3, so x0 = -1 and fx = 0.7, and both columns clamp to 0.
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = x - x0, fy = y - y0;
    float a = clamped(x0, y0) + (clamped(x0 + 1, y0) - clamped(x0, y0)) * fx;
    float b = clamped(x0, y0 + 1) + (clamped(x0 + 1, y0 + 1) - clamped(x0, y0 + 1)) * fx;
    return a + (b - a) * fy;
}

void Mask::fill(float value) { std::fill(v.begin(), v.end(), value); }

void Mask::apply(const std::function<float(float)>& f)
{
    for (float& x : v) x = f(x);
}

void Mask::maxWith(const Mask& o, int ox, int oy)
{
    for (int y = 0; y < o.h; ++y)
        for (int x = 0; x < o.w; ++x) {
            int tx = x + ox, ty = y + oy;
            // Parts of the shifted mask that fall outside this one are dropped.
            if (tx >= 0 && ty >= 0 && tx < w && ty < h) at(tx, ty) = std::max(at(tx, ty), o.at(x, y));
        }
}

// Pairs values by index over this mask's length, so both masks must have the same width and
// height; multiply and subtract need the same.
void Mask::minWith(const Mask& o)
{
    for (size_t i = 0; i < v.size(); ++i) v[i] = std::min(v[i], o.v[i]);
}

void Mask::multiply(const Mask& o)
{
    for (size_t i = 0; i < v.size(); ++i) v[i] *= o.v[i];
}

void Mask::subtract(const Mask& o)
{
    // Scales by the uncovered share rather than taking a difference: 0.8 with 0.5 subtracted
    // leaves 0.4, and coverage within 0 to 1 stays there.
    for (size_t i = 0; i < v.size(); ++i) v[i] *= 1.0f - o.v[i];
}

namespace {

// One running-sum box pass over a line of n values spaced by stride.
void boxLine(float* line, int n, int stride, int r, bool wrap, std::vector<float>& tmp)
{
    // Results wait in tmp because later windows still read the unblurred line; the caller passes
    // one buffer for all lines to reuse its memory.
    tmp.resize(static_cast<size_t>(n));
    auto get = [&](int i) {
        // The second modulo brings negative indices into range: with n = 10, -3 becomes 7.
        if (wrap) i = ((i % n) + n) % n;
        else i = std::clamp(i, 0, n - 1);
        return line[static_cast<size_t>(i) * stride];
    };
    float sum = 0;
    for (int i = -r; i <= r; ++i) sum += get(i);
    float inv = 1.0f / static_cast<float>(2 * r + 1);
    for (int i = 0; i < n; ++i) {
        tmp[static_cast<size_t>(i)] = sum * inv;
        // Slides the window one step by adding the value entering and dropping the one leaving, so
        // the cost per pixel does not grow with r.
        sum += get(i + r + 1) - get(i - r);
    }
    for (int i = 0; i < n; ++i) line[static_cast<size_t>(i) * stride] = tmp[static_cast<size_t>(i)];
}

void blurImpl(Mask& m, float radius, bool wrap)
{
    // Any radius above zero blurs by at least one pixel each way; a radius of 10 gives r = 6, a
    // window of 13.
    if (radius <= 0) return;
    // Three box passes of width w approximate a Gaussian with sigma^2 = (w^2 - 1) / 4.
    int r = std::max(1, static_cast<int>(std::lround(radius * 0.58f)));
    std::vector<float> tmp;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < m.height(); ++y) boxLine(&m.at(0, y), m.width(), 1, r, wrap, tmp);
        // Stepping by the width walks down a column, which relies on rows being stored one after
        // another.
        for (int x = 0; x < m.width(); ++x) boxLine(&m.at(x, 0), m.height(), m.width(), r, wrap, tmp);
    }
}

}  // namespace

void blur(Mask& m, float radius) { blurImpl(m, radius, false); }
// Opposite edges bleed into each other, so a picture meant to tile stays continuous across its
// borders.
void blurWrapped(Mask& m, float radius) { blurImpl(m, radius, true); }

Canvas::Canvas(int width, int height, Rgba fill) : w(width), h(height), px(static_cast<size_t>(width) * height, fill) {}

// Interpolates colour and alpha independently, so the colour stored in a fully transparent
// neighbour still affects the result.
Rgba Canvas::sample(float x, float y) const
{
    x -= 0.5f;
    y -= 0.5f;
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = x - x0, fy = y - y0;
    auto get = [&](int xx, int yy) { return at(std::clamp(xx, 0, w - 1), std::clamp(yy, 0, h - 1)); };
    return mix(mix(get(x0, y0), get(x0 + 1, y0), fx), mix(get(x0, y0 + 1), get(x0 + 1, y0 + 1), fx), fy);
}

void Canvas::fill(Rgba c) { std::fill(px.begin(), px.end(), c); }

// Calls f for different rows at the same time, so it must not change state shared between rows,
// nor throw, as an exception leaving a thread ends the process. It returns after all threads have
// joined, which keeps captured references valid.
void parallelRows(int height, const std::function<void(int)>& f)
{
    // Rows are shared out by index, so the result is the same whatever the
    // number of threads.
    unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < n; ++t)
        pool.emplace_back([&, t] {
            // With four threads, thread 1 takes rows 1, 5, 9 and so on.
            for (int y = static_cast<int>(t); y < height; y += static_cast<int>(n)) f(y);
        });
    for (std::thread& th : pool) th.join();
}

void Canvas::shade(const std::function<Rgba(float, float)>& f)
{
    parallelRows(h, [&](int y) {
        for (int x = 0; x < w; ++x) at(x, y) = f(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
    });
}

void Canvas::blend(int x, int y, Rgba c)
{
    // Clipping here lets paint and composite use offsets that reach past the edges.
    if (x < 0 || y < 0 || x >= w || y >= h || c.a <= 0) return;
    Rgba& d = at(x, y);
    float sa = std::min(c.a, 1.0f);
    if (d.a <= 0) {
        // Transparent pixels take the colour of what lands on them, so that
        // filtered edges never pull in a dark fringe.
        d = {c.r, c.g, c.b, sa};
        return;
    }
    float oa = sa + d.a * (1 - sa);
    // Dividing by the combined alpha keeps the colour unpremultiplied: half-opaque over
    // half-opaque gives oa = 0.75, with weights of 2/3 for the new colour and 1/3 for the old.
    float kd = d.a * (1 - sa) / oa, ks = sa / oa;
    d = {c.r * ks + d.r * kd, c.g * ks + d.g * kd, c.b * ks + d.b * kd, oa};
}

void Canvas::paint(const Mask& m, Rgba c, float opacity, int ox, int oy)
{
    for (int y = 0; y < m.height(); ++y)
        for (int x = 0; x < m.width(); ++x) {
            float k = m.at(x, y) * opacity;
            if (k > 0) blend(x + ox, y + oy, withAlpha(c, c.a * k));
        }
}

void Canvas::paint(const Mask& m, const std::function<Rgba(float, float)>& shader, float opacity)
{
    for (int y = 0; y < std::min(h, m.height()); ++y)
        for (int x = 0; x < std::min(w, m.width()); ++x) {
            float k = m.at(x, y) * opacity;
            // The shader runs only where something will be painted.
            if (k <= 0) continue;
            Rgba c = shader(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            blend(x, y, withAlpha(c, c.a * k));
        }
}

// Adds light without touching alpha or limiting the sum, so channels can pass 1 and a transparent
// pixel stays transparent.
void Canvas::add(const Mask& m, Rgba c, float k)
{
    for (int y = 0; y < std::min(h, m.height()); ++y)
        for (int x = 0; x < std::min(w, m.width()); ++x) {
            float f = m.at(x, y) * k * c.a;
            Rgba& d = at(x, y);
            d.r += c.r * f;
            d.g += c.g * f;
            d.b += c.b * f;
        }
}

void Canvas::composite(const Canvas& top, int ox, int oy, float opacity)
{
    for (int y = 0; y < top.h; ++y)
        for (int x = 0; x < top.w; ++x) {
            Rgba c = top.at(x, y);
            blend(x + ox, y + oy, withAlpha(c, c.a * opacity));
        }
}

Canvas Canvas::resized(int width, int height) const
{
    // Box filter over the exact source footprint of each target pixel, with
    // colour weighted by alpha so that transparent pixels add no colour.
    Canvas out(width, height);
    // Source pixels per target pixel. Going from 800 to 300 columns gives about 2.67, so target
    // column 1 takes a third of column 2, all of 3 and 4, and a third of 5.
    float sx = static_cast<float>(w) / width, sy = static_cast<float>(h) / height;
    for (int y = 0; y < height; ++y) {
        float y0 = y * sy, y1 = (y + 1) * sy;
        for (int x = 0; x < width; ++x) {
            float x0 = x * sx, x1 = (x + 1) * sx;
            double r = 0, g = 0, b = 0, a = 0, area = 0, cr = 0, cg = 0, cb = 0;
            // Rounding up includes the partly covered last row, and the limit at h stops float
            // rounding from reading beyond the picture.
            for (int yy = static_cast<int>(y0); yy < std::min(h, static_cast<int>(std::ceil(y1))); ++yy) {
                float wy = std::min<float>(y1, yy + 1) - std::max<float>(y0, yy);
                for (int xx = static_cast<int>(x0); xx < std::min(w, static_cast<int>(std::ceil(x1))); ++xx) {
                    float wx = std::min<float>(x1, xx + 1) - std::max<float>(x0, xx);
                    double k = static_cast<double>(wx) * wy;
                    const Rgba& p = at(xx, yy);
                    r += p.r * p.a * k;
                    g += p.g * p.a * k;
                    b += p.b * p.a * k;
                    // Unweighted sums supply the colour when the whole footprint is transparent,
                    // where dividing by the alpha sum would fail.
                    cr += p.r * k;
                    cg += p.g * k;
                    cb += p.b * k;
                    a += p.a * k;
                    area += k;
                }
            }
            Rgba& o = out.at(x, y);
            // Opaque red and transparent blue in equal parts give pure red at alpha 0.5, not
            // purple.
            if (a > 1e-9) o = {static_cast<float>(r / a), static_cast<float>(g / a), static_cast<float>(b / a),
                               static_cast<float>(a / area)};
            else o = {static_cast<float>(cr / area), static_cast<float>(cg / area), static_cast<float>(cb / area), 0};
        }
    }
    return out;
}

Mask Canvas::alpha() const
{
    Mask m(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m.at(x, y) = at(x, y).a;
    return m;
}

}  // namespace art
