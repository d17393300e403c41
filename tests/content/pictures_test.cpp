// Tests of the generated pictures: every file artgen writes decodes (with
// DevIL, as the demo reads it) with the size, channels and transparency its
// scene draws it with; the credits are keyed on exact black; the face's eye
// holes line up with the eyes; tiling pictures tile; and a second run of
// artgen writes the same bytes. Depends on DevIL and GoogleTest.
#include <IL/il.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Decoded {
    bool ok = false;
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> px;  // rows from the top
    const uint8_t* at(int x, int y) const { return &px[(static_cast<size_t>(y) * width + x) * channels]; }
    int alpha(int x, int y) const { return channels == 4 ? at(x, y)[3] : 255; }
};

Decoded decode(const fs::path& file)
{
    static bool started = [] {
        ilInit();
        ilEnable(IL_ORIGIN_SET);
        ilOriginFunc(IL_ORIGIN_UPPER_LEFT);
        return true;
    }();
    (void)started;
    Decoded d;
    ILuint id = 0;
    ilGenImages(1, &id);
    ilBindImage(id);
    if (ilLoadImage(file.c_str()) == IL_TRUE) {
        d.ok = true;
        d.width = ilGetInteger(IL_IMAGE_WIDTH);
        d.height = ilGetInteger(IL_IMAGE_HEIGHT);
        d.channels = ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL);
        ILenum format = d.channels == 4 ? IL_RGBA : IL_RGB;
        d.px.resize(static_cast<size_t>(d.width) * d.height * d.channels);
        ilCopyPixels(0, 0, 0, static_cast<ILuint>(d.width), static_cast<ILuint>(d.height), 1, format, IL_UNSIGNED_BYTE,
                     d.px.data());
    }
    ilDeleteImages(1, &id);
    return d;
}

std::vector<uint8_t> fileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const fs::path dataRoot = DATA_DIR;

class PicturesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!DATA_BUILT) GTEST_SKIP() << "the data set is not generated (BRASTELWICK_DATA is off)";
    }
    static Decoded load(const std::string& relative) { return decode(dataRoot / relative); }
};

// How each scene draws the picture: its size, and whether it is a blended
// layer that must have both clear and covered parts.
struct Expected {
    const char* path;
    int width, height, channels;
    bool layer;
};

constexpr Expected everyPicture[] = {
    {"data/loaderfondo.jpg", 800, 600, 3, false},
    {"data/inicio/fondo.png", 800, 600, 3, false},
    {"data/inicio/nombredemo.png", 409, 68, 4, true},
    {"data/inicio/bwk.png", 326, 26, 4, true},
    {"data/metatunel.jpg", 512, 512, 3, false},
    {"data/opocean2.jpg", 512, 512, 3, false},
    {"data/angulometro.png", 800, 600, 4, true},
    {"data/rayas1.png", 800, 600, 4, true},
    {"data/boy/fondoBoy.jpg", 800, 600, 3, false},
    {"data/boy/barra1.png", 800, 600, 4, true},
    {"data/boy/barra2.png", 800, 600, 4, true},
    {"data/boy/barra3.png", 800, 600, 4, true},
    {"data/boy/bwk.png", 800, 600, 4, true},
    {"data/boy/nogamers.png", 800, 600, 4, true},
    {"data/boy/wehave.png", 800, 600, 4, true},
    {"data/deadline/code.png", 256, 1024, 3, false},
    {"data/deadline/ojos.png", 800, 600, 4, true},
    {"data/deadline/cara.png", 800, 600, 4, true},
    {"data/grumbolt/bronce.png", 512, 512, 3, false},
    {"data/grumbolt/tras2.png", 512, 512, 3, false},
    {"data/grumbolt/adornorecuadro.png", 800, 600, 4, true},
    {"data/puertas/puertaderecha.png", 800, 600, 3, false},
    {"data/puertas/puertaizquierda.png", 400, 600, 3, false},
    {"data/greetings.png", 125, 600, 4, true},
    {"data/ilvane2.png", 251, 89, 4, true},
    {"data/final.png", 800, 600, 3, false},
};

// The credits in the slideshow's showing order (the held repeats left out).
constexpr const char* creditsOrder[] = {"code", "wendrake", "hesk", "garrum", "silvo", "fenwarry", "quobe", "orrin",
                                        "gfx3d", "vespik", "drune", "gfx2d", "tamsel", "music", "tamsel", "base"};

TEST_F(PicturesTest, EveryPictureDecodesWithTheSizeAndChannelsItIsDrawnWith)
{
    for (const Expected& e : everyPicture) {
        SCOPED_TRACE(e.path);
        Decoded d = load(e.path);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, e.width);
        EXPECT_EQ(d.height, e.height);
        EXPECT_EQ(d.channels, e.channels);
        if (!e.layer) continue;
        size_t clear = 0, covered = 0;
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x) {
                clear += d.alpha(x, y) == 0;
                covered += d.alpha(x, y) >= 128;
            }
        size_t all = static_cast<size_t>(d.width) * d.height;
        EXPECT_GT(clear, all / 50) << "a blended layer needs clear parts";
        EXPECT_GT(covered, all / 400) << "a blended layer needs visible parts";
    }
}

TEST_F(PicturesTest, CreditsAreKeyedRgbPicturesOnExactBlack)
{
    for (const char* name : creditsOrder) {
        std::string path = std::string("data/creditos/") + name + ".png";
        SCOPED_TRACE(path);
        // The slideshow uses the decoded bytes as they are: 8-bit RGB, no alpha.
        std::vector<uint8_t> bytes = fileBytes(dataRoot / path);
        ASSERT_GT(bytes.size(), 33u);
        EXPECT_EQ(bytes[24], 8) << "bit depth";
        EXPECT_EQ(bytes[25], 2) << "PNG colour type (2: RGB)";
        Decoded d = load(path);
        ASSERT_TRUE(d.ok);
        ASSERT_EQ(d.width, 256);
        ASSERT_EQ(d.height, 256);
        ASSERT_EQ(d.channels, 3);
        auto key = [&](int x, int y) {
            const uint8_t* p = d.at(x, y);
            return p[0] == 0 && p[1] == 0 && p[2] == 0;
        };
        for (auto [x, y] : std::array<std::array<int, 2>, 4>{{{0, 0}, {255, 0}, {0, 255}, {255, 255}}})
            EXPECT_TRUE(key(x, y)) << "corner " << x << "," << y;
        size_t shape = 0, holes = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                if (!key(x, y)) {
                    ++shape;
                    continue;
                }
                // A key pixel walled in on all four sides would punch a hole in a shape.
                if (x > 0 && y > 0 && x < 255 && y < 255 && !key(x - 1, y) && !key(x + 1, y) && !key(x, y - 1) &&
                    !key(x, y + 1))
                    ++holes;
            }
        EXPECT_EQ(holes, 0u);
        EXPECT_GT(shape, 256u * 256 / 12) << "too little to see";
        EXPECT_LT(shape, 256u * 256 * 6 / 10) << "the key colour must stay the background";
    }
}

TEST_F(PicturesTest, ConsecutiveCreditsShareShapesToMorphFrom)
{
    // Appearing pixels grow out of what both pictures cover; with no overlap
    // the next picture could only pop in at the end of the transition.
    for (size_t i = 0; i + 1 < std::size(creditsOrder); ++i) {
        SCOPED_TRACE(std::string(creditsOrder[i]) + " -> " + creditsOrder[i + 1]);
        Decoded a = load(std::string("data/creditos/") + creditsOrder[i] + ".png");
        Decoded b = load(std::string("data/creditos/") + creditsOrder[i + 1] + ".png");
        ASSERT_TRUE(a.ok && b.ok);
        size_t shared = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const uint8_t *p = a.at(x, y), *q = b.at(x, y);
                shared += (p[0] | p[1] | p[2]) != 0 && (q[0] | q[1] | q[2]) != 0;
            }
        EXPECT_GT(shared, 256u * 256 / 100);
    }
}

TEST_F(PicturesTest, FaceHasTwoEyeHolesFilledByTheEyes)
{
    Decoded face = load("data/deadline/cara.png"), eyes = load("data/deadline/ojos.png");
    ASSERT_TRUE(face.ok && eyes.ok);
    ASSERT_EQ(face.width, eyes.width);
    ASSERT_EQ(face.height, eyes.height);
    int w = face.width, h = face.height;
    // Clear pixels of the face reached from the border are outside the head;
    // the other clear pixels are holes in it.
    std::vector<int> label(static_cast<size_t>(w) * h, 0);  // 0 face, 1 outside, 2+ hole number
    std::vector<std::array<int, 2>> stack;
    auto flood = [&](int sx, int sy, int id) {
        stack.push_back({sx, sy});
        label[static_cast<size_t>(sy) * w + sx] = id;
        size_t n = 0;
        while (!stack.empty()) {
            auto [x, y] = stack.back();
            stack.pop_back();
            ++n;
            for (auto [dx, dy] : std::array<std::array<int, 2>, 4>{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}}) {
                int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                size_t k = static_cast<size_t>(ny) * w + nx;
                if (label[k] == 0 && face.alpha(nx, ny) == 0) {
                    label[k] = id;
                    stack.push_back({nx, ny});
                }
            }
        }
        return n;
    };
    for (int x = 0; x < w; ++x)
        for (int y : {0, h - 1})
            if (face.alpha(x, y) == 0 && label[static_cast<size_t>(y) * w + x] == 0) flood(x, y, 1);
    for (int y = 0; y < h; ++y)
        for (int x : {0, w - 1})
            if (face.alpha(x, y) == 0 && label[static_cast<size_t>(y) * w + x] == 0) flood(x, y, 1);
    int holes = 0;
    size_t largeHoles = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (face.alpha(x, y) == 0 && label[static_cast<size_t>(y) * w + x] == 0) {
                ++holes;
                largeHoles += flood(x, y, 1 + holes) > 400;
            }
    EXPECT_EQ(largeHoles, 2u) << "two eye holes";
    size_t holePixels = 0, uncoveredHole = 0, eyesOutside = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int l = label[static_cast<size_t>(y) * w + x];
            if (l >= 2) {
                ++holePixels;
                uncoveredHole += eyes.alpha(x, y) < 250;
            } else if (l == 1) {
                eyesOutside += eyes.alpha(x, y) > 0;
            }
        }
    EXPECT_GT(holePixels, 1000u);
    EXPECT_EQ(uncoveredHole, 0u) << "every hole pixel shows an eye";
    EXPECT_EQ(eyesOutside, 0u) << "the eyes never show around the head";
}

TEST_F(PicturesTest, FrameOrnamentSurroundsTheInsetWindowAndLeavesTheRestClear)
{
    Decoded d = load("data/grumbolt/adornorecuadro.png");
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.channels, 4);
    // The inset quad covers (70, 49) to (388, 247).
    for (int y = 52; y < 244; ++y)
        for (int x = 73; x < 385; ++x) ASSERT_EQ(d.alpha(x, y), 0) << x << "," << y << " inside the window";
    for (int x = 70; x < 388; x += 4) {
        EXPECT_GT(d.alpha(x, 40), 200) << "above the window at x " << x;
        EXPECT_GT(d.alpha(x, 256), 200) << "below the window at x " << x;
    }
    for (int y = 49; y < 247; y += 4) {
        EXPECT_GT(d.alpha(60, y), 200) << "left of the window at y " << y;
        EXPECT_GT(d.alpha(398, y), 200) << "right of the window at y " << y;
    }
    size_t stray = 0;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
            if (x > 450 || y > 320) stray += d.alpha(x, y) != 0;
    EXPECT_EQ(stray, 0u) << "the main view shows everywhere else";
}

TEST_F(PicturesTest, DialIsCentredInItsPicture)
{
    // Only the quarter right of and below the centre is ever on screen, as
    // the picture turns about its centre.
    Decoded d = load("data/angulometro.png");
    ASSERT_TRUE(d.ok);
    double sx = 0, sy = 0, sw = 0;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            double a = d.alpha(x, y);
            sx += a * (x + 0.5);
            sy += a * (y + 0.5);
            sw += a;
        }
    ASSERT_GT(sw, 0);
    EXPECT_NEAR(sx / sw, d.width / 2.0, 4.0);
    EXPECT_NEAR(sy / sw, d.height / 2.0, 4.0);
    EXPECT_EQ(d.alpha(0, 0), 0);
    EXPECT_EQ(d.alpha(d.width - 1, d.height - 1), 0);
}

// Mean absolute difference between two rows (or two columns).
double lineDifference(const Decoded& d, bool rows, int a, int b)
{
    int n = rows ? d.width : d.height;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const uint8_t* p = rows ? d.at(i, a) : d.at(a, i);
        const uint8_t* q = rows ? d.at(i, b) : d.at(b, i);
        for (int c = 0; c < 3; ++c) sum += std::abs(p[c] - q[c]);
    }
    return sum / n;
}

// The step across the wrap is no larger than the given share of the steps
// inside the picture, while lines far apart differ by more than that: a seam
// would show.
void expectSeamless(const Decoded& d, bool rows, int percentile)
{
    int n = rows ? d.height : d.width;
    std::vector<double> steps;
    for (int i = 0; i + 1 < n; ++i) steps.push_back(lineDifference(d, rows, i, i + 1));
    std::sort(steps.begin(), steps.end());
    double bound = steps[steps.size() * percentile / 100] + 1.0;
    EXPECT_LE(lineDifference(d, rows, n - 1, 0), bound);
    double apart = 0;
    for (int i = 0; i < n / 2; i += 7) apart += lineDifference(d, rows, i, i + n / 2);
    EXPECT_GT(apart / ((n / 2 + 6) / 7), bound) << "lines far apart should differ more than neighbours";
}

TEST_F(PicturesTest, ScrollingCodeTilesFromBottomToTop)
{
    // Mostly empty background between the lines: the wrap must look like it.
    Decoded d = load("data/deadline/code.png");
    ASSERT_TRUE(d.ok);
    expectSeamless(d, true, 50);
}

TEST_F(PicturesTest, TubeTextureTilesBothWays)
{
    Decoded d = load("data/metatunel.jpg");
    ASSERT_TRUE(d.ok);
    expectSeamless(d, true, 97);
    expectSeamless(d, false, 97);
}

TEST_F(PicturesTest, IconHoldsTheEmblemOnAClearCorner)
{
    Decoded d = decode(dataRoot / "app.ico");
    ASSERT_TRUE(d.ok);
    EXPECT_TRUE(d.width == 48 || d.width == 32);
    EXPECT_EQ(d.height, d.width);
    ASSERT_EQ(d.channels, 4);
    EXPECT_EQ(d.alpha(0, 0), 0);
    EXPECT_EQ(d.alpha(d.width / 2, d.height / 2), 255);
}

// Runs artgen into a fresh folder and returns every file it wrote, by path.
std::vector<std::pair<std::string, std::vector<uint8_t>>> generate(const fs::path& folder)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::string command = std::string("\"") + ARTGEN_PATH + "\" \"" + folder.string() + "\"";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.emplace_back(fs::relative(entry.path(), folder).string(), fileBytes(entry.path()));
    std::sort(files.begin(), files.end());
    fs::remove_all(folder);
    return files;
}

TEST(PicturesRepeatTest, EveryRunWritesTheSameBytes)
{
    fs::path base = fs::temp_directory_path() / ("artgen_repeat_" + std::to_string(::getpid()));
    auto first = generate(base / "a");
    ASSERT_GE(first.size(), 42u);
    // With the data set built, the build's own copy is the other run.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> second;
    if (DATA_BUILT) {
        for (const auto& [path, bytes] : first) second.emplace_back(path, fileBytes(dataRoot / path));
    } else {
        second = generate(base / "b");
    }
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].first, second[i].first);
        EXPECT_TRUE(first[i].second == second[i].second) << first[i].first << " differs between runs";
    }
    fs::remove_all(base);
}

}  // namespace
