// TransitionMap and MorphSequence: classification, the threshold pass with
// its ring searches, and the per-pixel render. Depends on the C++ standard
// library only.
#include "effects/transition_map.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// "Infinitely far" for the distance transform: beyond any squared distance
// on a picture, small enough to add to without overflow.
constexpr int Unreachable = 1 << 28;

// Lower envelope of parabolas (Felzenszwalb and Huttenlocher):
// d[q] = min over p of (q - p)^2 + f[p], in linear time.
void squaredDistance1d(const std::vector<int>& f, std::vector<int>& d, std::vector<int>& v, std::vector<double>& z)
{
    const int n = static_cast<int>(f.size());
    auto meet = [&](int q, int p) {
        return ((f[q] + double(q) * q) - (f[p] + double(p) * p)) / (2.0 * (q - p));
    };
    int k = 0;
    v[0] = 0;
    z[0] = -std::numeric_limits<double>::infinity();
    z[1] = std::numeric_limits<double>::infinity();
    for (int q = 1; q < n; ++q) {
        double s = meet(q, v[k]);
        while (s <= z[k]) s = meet(q, v[--k]);  // z[0] is -inf: k stays >= 0
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = std::numeric_limits<double>::infinity();
    }
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < q) ++k;
        d[q] = (q - v[k]) * (q - v[k]) + f[v[k]];
    }
}

// Exact squared Euclidean distance of every pixel to the nearest pixel whose
// code is `code` (Unreachable or more when there is none).
std::vector<int> squaredDistanceTo(const std::vector<uint8_t>& plane, int width, int height, uint8_t code)
{
    std::vector<int> out(plane.size());
    for (size_t i = 0; i < plane.size(); ++i) out[i] = plane[i] == code ? 0 : Unreachable;
    const int longest = std::max(width, height);
    std::vector<int> f, d(longest), v(longest);
    std::vector<double> z(longest + 1);
    auto pass = [&](int lines, int length, auto at) {
        f.resize(length);
        d.resize(length);
        for (int line = 0; line < lines; ++line) {
            for (int q = 0; q < length; ++q) f[q] = out[at(line, q)];
            squaredDistance1d(f, d, v, z);
            for (int q = 0; q < length; ++q) out[at(line, q)] = d[q];
        }
    };
    pass(width, height, [&](int x, int y) { return static_cast<size_t>(y) * width + x; });
    pass(height, width, [&](int y, int x) { return static_cast<size_t>(y) * width + x; });
    return out;
}

// The smallest ring radius whose points can reach squared distance d2.
int firstUsefulRing(int d2)
{
    int r = static_cast<int>(std::sqrt(static_cast<double>(d2)));
    while (r * r < d2) ++r;
    return std::max(1, r);
}

}  // namespace

std::span<const int> circleSpans(int radius)
{
    static std::array<std::vector<int>, CircleSpanMaxRadius + 1> table;
    if (radius < 1 || radius > CircleSpanMaxRadius) return {};
    std::vector<int>& spans = table[radius];
    if (spans.empty()) {
        spans.resize(2 * radius + 1);
        for (int k = -radius; k <= radius; ++k)
            spans[k + radius] = static_cast<int>(std::sqrt(static_cast<double>(radius * radius - k * k)));
    }
    return spans;
}

TransitionMap::TransitionMap(int width, int height, const unsigned char* first, const unsigned char* second,
                             int keyColour)
    : keyColour_(keyColour), first_(first), second_(second)
{
    if (width < 1 || height < 1 || !first || !second) return;
    width_ = width;
    height_ = height;
    const double diagonal = std::sqrt(double(width) * width + double(height) * height);
    searchRadius_ = static_cast<int>(std::min<double>(MaxSearchRadius, diagonal));
    classify();
}

bool TransitionMap::isKey(const unsigned char* pixel) const
{
    return pixel[0] + 256 * pixel[1] + 65536 * pixel[2] == keyColour_;
}

void TransitionMap::classify()
{
    const size_t pixels = static_cast<size_t>(width_) * height_;
    values_.resize(pixels);
    bool firstHasShape = false, pairDiffers = false;
    for (size_t i = 0; i < pixels; ++i) {
        const bool keyBefore = isKey(first_ + 3 * i), keyAfter = isKey(second_ + 3 * i);
        uint8_t code = keyBefore ? (keyAfter ? Background : Appearing) : (keyAfter ? Disappearing : Shared);
        values_[i] = code;
        firstHasShape |= !keyBefore;
        pairDiffers |= keyBefore != keyAfter;
    }
    classes_ = values_;
    // A picture that grows out of nothing, or no change at all: the codes stay.
    if (firstHasShape && pairDiffers) buildThresholds();
}

void TransitionMap::buildThresholds()
{
    sharedDistance_ = squaredDistanceTo(classes_, width_, height_, Shared);
    backgroundDistance_ = squaredDistanceTo(classes_, width_, height_, Background);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            uint8_t& v = values_[index(x, y)];
            // Near the shared shape, far from the background: shows early.
            if (v == Appearing) v = static_cast<uint8_t>(nearestRatio(x, y, Shared, Background).value_or(MaxThreshold));
            // Near the background: vanishes early.
            if (v == Disappearing) v = static_cast<uint8_t>(nearestRatio(x, y, Background, Shared).value_or(0));
        }
    }
    // Freed, not just emptied: a slideshow keeps every map for the whole show.
    std::vector<int>().swap(sharedDistance_);
    std::vector<int>().swap(backgroundDistance_);
    thresholdsBuilt_ = true;
}

std::optional<int> TransitionMap::nearestRatio(int x, int y, uint8_t nearClass, uint8_t farClass) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return std::nullopt;
    // Each class is taken at its first point in ring order whatever the
    // other one does, so the two can be looked for one after the other.
    const std::optional<Point> p = firstOnRings(x, y, nearClass);
    if (!p) return std::nullopt;
    const std::optional<Point> q = firstOnRings(x, y, farClass);
    if (!q) return std::nullopt;
    const double dP = std::hypot(p->x - x, p->y - y), dQ = std::hypot(q->x - x, q->y - y);
    return static_cast<int>(MaxThreshold * dP / (dP + dQ));
}

std::optional<TransitionMap::Point> TransitionMap::firstOnRings(int x, int y, uint8_t code) const
{
    // Every point of ring i lies within distance i (clamped ones nearer), so
    // rings inside the class's true distance cannot hold it.
    int firstRing = 1;
    const std::vector<int>* distances =
        code == Shared ? &sharedDistance_ : code == Background ? &backgroundDistance_ : nullptr;
    if (distances && !distances->empty()) {
        const int d2 = (*distances)[index(x, y)];
        const int lastRing = searchRadius_ - 1;
        if (d2 > lastRing * lastRing) return std::nullopt;
        firstRing = firstUsefulRing(d2);
    }
    for (int i = firstRing; i < searchRadius_; ++i)
        if (std::optional<Point> found = firstOnRing(x, y, i, code)) return found;
    return std::nullopt;
}

std::optional<TransitionMap::Point> TransitionMap::firstOnRing(int x, int y, int radius, uint8_t code) const
{
    const std::span<const int> spans = circleSpans(radius);
    if (spans.empty()) return std::nullopt;
    auto holds = [&](int px, int py) { return classes_[index(px, py)] == code; };

    // Top and bottom, clamped to the picture.
    const Point top{x, std::max(0, y - radius)}, bottom{x, std::min(height_ - 1, y + radius)};
    if (holds(top.x, top.y)) return top;
    if (holds(bottom.x, bottom.y)) return bottom;
    // Right then left on each row between; rows above the picture are
    // skipped and the ring ends at its bottom edge.
    for (int r = std::max(0, y - radius + 1); r <= y + radius - 1; ++r) {
        if (r > height_ - 1) break;
        const int s = spans[r - y + radius];
        const Point right{std::min(width_ - 1, x + s), r}, left{std::max(0, x - s), r};
        if (holds(right.x, right.y)) return right;
        if (holds(left.x, left.y)) return left;
    }
    return std::nullopt;
}

void TransitionMap::render(unsigned char* out, float fraction) const
{
    if (!out || values_.empty()) return;
    const float f = std::clamp(std::isnan(fraction) ? 0.0f : fraction, 0.0f, 1.0f);
    const int g = static_cast<int>(MaxThreshold * f);
    const size_t pixels = values_.size();
    for (size_t i = 0; i < pixels; ++i, out += 3) {
        const unsigned char* before = first_ + 3 * i;
        const unsigned char* after = second_ + 3 * i;
        const int v = values_[i];
        const unsigned char* shown = nullptr;  // null: black
        switch (classes_[i]) {
        case Shared:
            for (int c = 0; c < 3; ++c) out[c] = static_cast<unsigned char>((1 - f) * before[c] + f * after[c]);
            continue;
        case Disappearing: shown = g >= v ? nullptr : before; break;
        case Appearing: shown = v >= g ? nullptr : after; break;
        default: break;
        }
        if (shown) {
            out[0] = shown[0];
            out[1] = shown[1];
            out[2] = shown[2];
        } else {
            out[0] = out[1] = out[2] = 0;
        }
    }
}

MorphSequence::MorphSequence(int width, int height, int keyColour)
    : width_(width), height_(height), keyColour_(keyColour)
{
}

bool MorphSequence::add(const unsigned char* picture)
{
    if (!picture) return false;
    if (previous_) {
        if (count_ >= MaxMaps) return false;
        maps_[count_++] = std::make_unique<TransitionMap>(width_, height_, previous_, picture, keyColour_);
    }
    previous_ = picture;
    return true;
}

void MorphSequence::render(unsigned char* out, float position) const
{
    if (!out || !(position >= 0) || !(position < static_cast<float>(count_))) return;
    const int k = static_cast<int>(position);
    maps_[k]->render(out, position - static_cast<float>(k));
}
