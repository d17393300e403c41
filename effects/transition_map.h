// TransitionMap and MorphSequence: the shape morph between two pictures of
// the credits slideshow. A map sorts every pixel of a picture pair into
// background, shared shape, appearing or disappearing, and gives each
// appearing or disappearing pixel a threshold 0-251 from its distances to the
// nearest shared-shape and background pixels; rendering a fraction is then
// one comparison or one blend per pixel. A sequence holds the maps of a list
// of pictures. Pictures are width x height x 3 bytes, row 0 first, owned by
// the caller and kept alive while a map refers to them.
// Depends on the C++ standard library only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// span(i, k) = trunc(sqrt(i^2 - k^2)) for k = -i..i, at index k + i; shared
// by every map, each radius computed on its first use. Radii outside 1-99
// give an empty span.
constexpr int CircleSpanMaxRadius = 99;
std::span<const int> circleSpans(int radius);

class TransitionMap {
public:
    // Class codes; thresholds are 0-251 and never collide with them.
    static constexpr uint8_t Background = 255;    // key in both pictures
    static constexpr uint8_t Shared = 254;        // shape in both
    static constexpr uint8_t Appearing = 253;     // key, then shape
    static constexpr uint8_t Disappearing = 252;  // shape, then key
    static constexpr int MaxThreshold = 251;
    static constexpr int MaxSearchRadius = 100;

    // Classifies the pair and, when the first picture has a shape and the
    // two differ somewhere, runs the threshold pass. A size below 1 or a
    // missing picture gives an empty map that renders nothing.
    TransitionMap(int width, int height, const unsigned char* first, const unsigned char* second, int keyColour);

    // Writes width x height x 3 bytes: the transition at `fraction` (0 to 1).
    void render(unsigned char* out, float fraction) const;

    int width() const { return width_; }
    int height() const { return height_; }
    int searchRadius() const { return searchRadius_; }
    // Threshold, or the class code where the pass gave none.
    uint8_t value(int x, int y) const { return values_[index(x, y)]; }
    uint8_t pixelClass(int x, int y) const { return classes_[index(x, y)]; }
    bool thresholdsBuilt() const { return thresholdsBuilt_; }

    // trunc(251 dP / (dP + dQ)) from (x, y) to the first pixels of the near
    // and far class met on the search rings; empty when either is not
    // met within the search radius.
    std::optional<int> nearestRatio(int x, int y, uint8_t nearClass, uint8_t farClass) const;

private:
    struct Point {
        int x, y;
    };

    size_t index(int x, int y) const { return static_cast<size_t>(y) * width_ + x; }
    bool isKey(const unsigned char* pixel) const;
    void classify();
    void buildThresholds();
    std::optional<Point> firstOnRings(int x, int y, uint8_t code) const;
    std::optional<Point> firstOnRing(int x, int y, int radius, uint8_t code) const;

    int width_ = 0, height_ = 0;
    std::vector<uint8_t> values_;   // codes, then thresholds written in place
    std::vector<uint8_t> classes_;  // the codes as classified, kept
    int keyColour_ = 0;
    int searchRadius_ = 0;
    const unsigned char* first_ = nullptr;
    const unsigned char* second_ = nullptr;
    bool thresholdsBuilt_ = false;
    // Squared distance of every pixel to the nearest shared / background
    // pixel, only while the thresholds are built: no ring nearer than that
    // can hold the class, so the search starts there.
    std::vector<int> sharedDistance_, backgroundDistance_;
};

class MorphSequence {
public:
    static constexpr int MaxMaps = 30;  // 31 pictures

    MorphSequence(int width, int height, int keyColour);

    // Builds the map from the previous picture to this one (none for the
    // first) and makes it the previous picture. False, and nothing changes,
    // for a null picture or once MaxMaps maps exist.
    bool add(const unsigned char* picture);

    // Map trunc(position) at the fraction after it; a position that is
    // negative, not a number or at or past count() leaves `out` untouched.
    void render(unsigned char* out, float position) const;

    int count() const { return count_; }
    const TransitionMap* map(int k) const { return k >= 0 && k < count_ ? maps_[k].get() : nullptr; }

private:
    const unsigned char* previous_ = nullptr;
    std::array<std::unique_ptr<TransitionMap>, MaxMaps> maps_;
    int count_ = 0;
    int width_, height_;
    int keyColour_;
};
