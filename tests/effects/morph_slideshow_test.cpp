// Morphing slideshow against the recording GL and DevIL stand-ins: the
// credits list, decoding into memory (top row first whatever DevIL's origin
// setting), the maps built at load, the per-frame upload and quad, the
// positions that hold, wrap and leave the frame alone, unusable pictures
// shown black, and unload.
// Depends on: effects (morph_slideshow), render, gl_record, il_record, GoogleTest.
#include "effects/morph_slideshow.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "archive/library_callbacks.h"
#include "render/renderer.h"
#include "tests/effects/recorded_quads.h"
#include "tests/support/effect_test_world.h"
#include "tests/support/gl_record.h"
#include "tests/support/il_record.h"

namespace {

const std::vector<std::string> Credits = {
    "data/creditos/code.png",     "data/creditos/code.png",   "data/creditos/wendrake.png",
    "data/creditos/hesk.png",     "data/creditos/garrum.png", "data/creditos/silvo.png",
    "data/creditos/fenwarry.png", "data/creditos/quobe.png",  "data/creditos/orrin.png",
    "data/creditos/gfx3d.png",    "data/creditos/gfx3d.png",  "data/creditos/vespik.png",
    "data/creditos/drune.png",    "data/creditos/gfx2d.png",  "data/creditos/gfx2d.png",
    "data/creditos/tamsel.png",   "data/creditos/music.png",  "data/creditos/music.png",
    "data/creditos/tamsel.png",   "data/creditos/base.png",
};

using Bytes = std::vector<unsigned char>;
constexpr int Size = 256;

struct Px {
    unsigned char r, g, b;
    bool operator==(const Px&) const = default;
};

Px pixelOf(const Bytes& rgb, int x, int y)
{
    const unsigned char* p = &rgb[(static_cast<size_t>(y) * Size + x) * 3];
    return {p[0], p[1], p[2]};
}

// Each credits picture: a bar shared by all (rows 200-209), a block of its
// own above it, and a top band (rows 0-3) so an upside-down frame shows.
// Colours differ per picture; top row first.
Bytes creditsPicture(int index)
{
    Bytes p(static_cast<size_t>(Size) * Size * 3, 0);
    const Px colour{static_cast<unsigned char>(20 + 11 * index), static_cast<unsigned char>(200 - 7 * index), 90};
    auto fill = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                unsigned char* q = &p[(static_cast<size_t>(y) * Size + x) * 3];
                q[0] = colour.r, q[1] = colour.g, q[2] = colour.b;
            }
    };
    fill(20, 200, 236, 210);
    fill(10 + 12 * index, 140, 50 + 12 * index, 190);
    fill(0, 0, Size, 4);
    return p;
}

// The distinct files, each with the picture of its first place in the list.
std::map<std::string, Bytes> scriptCredits()
{
    std::map<std::string, Bytes> pictures;
    for (size_t i = 0; i < Credits.size(); ++i)
        if (!pictures.count(Credits[i])) pictures[Credits[i]] = creditsPicture(static_cast<int>(i));
    for (const auto& [path, bytes] : pictures) ilrec::setPicture(path, Size, Size, 3, bytes);
    return pictures;
}

class SlideshowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetEffectTestWorld();
        theRenderer->init(800, 600, 32, 0);
    }

    void loadCredits()
    {
        pictures = scriptCredits();
        show.buildCreditsList();
        show.load();
        glrec::reset();
    }

    Bytes renderAt(float position)
    {
        show.render(position);
        return show.frame;
    }

    const Bytes& picture(size_t listIndex) { return pictures.at(Credits.at(listIndex)); }

    std::map<std::string, Bytes> pictures;
    MorphSlideshow show;
};

TEST_F(SlideshowTest, CreditsListStartsTheImageLibraryOnce)
{
    show.buildCreditsList();
    EXPECT_EQ(show.imageList, Credits);
    // Once per process, whatever ran before.
    EXPECT_EQ(ilrec::lifetimeCount("ilInit"), 1u);
    EXPECT_EQ(ilrec::lifetimeCount("ilSetRead"), 1u);
    EXPECT_EQ(ilrec::readCallbacks().open, &imageReadOpen);
    EXPECT_EQ(ilrec::readCallbacks().getc, &imageReadGetc);
}

TEST_F(SlideshowTest, LoadDecodesEveryEntryIntoItsOwnImageAndBuildsTheMaps)
{
    pictures = scriptCredits();
    show.buildCreditsList();
    ilrec::reset();
    scriptCredits();
    show.load();

    EXPECT_EQ(ilrec::count("ilGenImages"), 1u);
    ASSERT_EQ(show.imageHandles.size(), 20u);
    // Bind handle i, load entry i, take its pixels, in list order.
    std::vector<std::string> expected = {"ilGenImages(20)"};
    for (size_t i = 0; i < 20; ++i) {
        expected.push_back("ilBindImage(" + std::to_string(show.imageHandles[i]) + ")");
        expected.push_back("ilLoadImage(" + Credits[i] + ")");
    }
    std::vector<std::string> seen;
    for (const ilrec::Call& c : ilrec::calls())
        if (c.name == "ilGenImages" || c.name == "ilBindImage" || c.name == "ilLoadImage") seen.push_back(c.text());
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(ilrec::count("ilGetData"), 20u);

    ASSERT_NE(show.sequence, nullptr);
    EXPECT_EQ(show.sequence->count(), 19);
    EXPECT_EQ(show.frame.size(), 196608u);
    EXPECT_EQ(glrec::count("glGenTextures"), 1u);
    EXPECT_EQ(show.textureName, 1u);
    EXPECT_EQ(std::vector<int>({show.x, show.y, show.width, show.height}), std::vector<int>({0, 0, 800, 600}));
}

TEST_F(SlideshowTest, RenderUploadsTheFrameAndDrawsOneQuadOverTheRectangle)
{
    loadCredits();
    show.x = 10, show.y = 20, show.width = 300, show.height = 200;
    const Bytes frame = renderAt(0.5f);
    // The held first picture (code.png morphing into itself).
    EXPECT_EQ(frame, picture(0));

    std::vector<std::string> texts = glrec::texts();
    const std::vector<std::string> expected = {
        "glClearColor(0, 0, 0, 1)",
        "glDisable(2929)",  // depth test, through the renderer
        "glColor3f(1, 1, 1)",
        "glBindTexture(3553, 1)",
        "glTexImage2D(3553, 0, 3, 256, 256, 0, 6407, 5121)",
        "glTexParameteri(3553, 10241, 9729)",  // min filter, linear
        "glTexParameteri(3553, 10240, 9729)",  // mag filter, linear
        "glMatrixMode(5889)",
        "glLoadIdentity()",
        "glMatrixMode(5888)",
        "glLoadIdentity()",
        "gluOrtho2D(0, 800, 600, 0)",
        "glEnable(3553)",
        "glBegin(7)",
    };
    ASSERT_GE(texts.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + expected.size()), expected);
    const long upload = glrec::find("glTexImage2D");
    ASSERT_GE(upload, 0);
    EXPECT_EQ(glrec::calls()[upload].pointers.at(0), show.frame.data());

    const std::vector<RecordedBatch> quads = recordedQuadBatches();
    ASSERT_EQ(quads.size(), 1u);
    ASSERT_EQ(quads[0].vertices.size(), 4u);
    struct Corner {
        double x, y, s, t;
    };
    const Corner corners[] = {{10, 20, 0, 0}, {310, 20, 1, 0}, {310, 220, 1, 1}, {10, 220, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quads[0].vertices[i].x, corners[i].x) << i;
        EXPECT_EQ(quads[0].vertices[i].y, corners[i].y) << i;
        EXPECT_EQ(quads[0].vertices[i].s, corners[i].s) << i;
        EXPECT_EQ(quads[0].vertices[i].t, corners[i].t) << i;
    }
    // Blending and the texture environment are the caller's.
    for (const char* name : {"glBlendFunc", "glTexEnvi", "glTexEnvf"}) EXPECT_EQ(glrec::count(name), 0u) << name;
    for (const glrec::Call& c : glrec::calls())
        if (c.name == "glEnable" || c.name == "glDisable") {
            EXPECT_NE(c.args.at(0), GL_BLEND);
        }

    // A new rectangle reaches the next frame's quad.
    show.x = 0, show.y = 150, show.width = 400, show.height = 300;
    glrec::reset();
    show.render(0.25f);
    const std::vector<RecordedBatch> next = recordedQuadBatches();
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].vertices[2].x, 400);
    EXPECT_EQ(next[0].vertices[2].y, 450);
    EXPECT_EQ(glrec::count("glTexImage2D"), 1u);  // re-specified every frame
}

TEST_F(SlideshowTest, FrameRowZeroIsThePictureTopWhateverTheLibraryOrigin)
{
    struct Origin {
        const char* name;
        bool set;
        ILenum mode;
    };
    for (Origin o : {Origin{"default", false, 0}, Origin{"lower left", true, IL_ORIGIN_LOWER_LEFT},
                     Origin{"upper left", true, IL_ORIGIN_UPPER_LEFT}}) {
        SCOPED_TRACE(o.name);
        glrec::reset();
        ilrec::reset();
        if (o.set) {
            ilEnable(IL_ORIGIN_SET);
            ilOriginFunc(o.mode);
        }
        MorphSlideshow s;
        pictures = scriptCredits();
        s.buildCreditsList();
        s.load();
        s.render(0.0f);
        EXPECT_EQ(pixelOf(s.frame, 100, 0), pixelOf(picture(0), 100, 0));
        EXPECT_NE(pixelOf(s.frame, 100, 0), (Px{0, 0, 0}));
        EXPECT_EQ(pixelOf(s.frame, 100, 255), (Px{0, 0, 0}));
        EXPECT_EQ(s.frame, picture(0));
    }
}

TEST_F(SlideshowTest, PositionsHoldWrapAndStartEachMorphBlack)
{
    loadCredits();
    const Px black{0, 0, 0};

    // [0, 1): the held first picture, black background included.
    for (float p : {0.0f, 0.3f, 0.99f}) EXPECT_EQ(renderAt(p), picture(0)) << p;

    // A whole number k < 19: morph k at fraction 0. Transition 2 is
    // wendrake (list 3) into hesk (list 4): hesk's own block is still black,
    // the shared bar and wendrake's block show wendrake.
    const Bytes start = renderAt(2.0f);
    const Bytes& wendrake = picture(2);
    const Bytes& hesk = picture(3);
    int appearing = 0;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            const bool keyBefore = pixelOf(wendrake, x, y) == black, keyAfter = pixelOf(hesk, x, y) == black;
            if (keyBefore && !keyAfter) {
                ++appearing;
                ASSERT_EQ(pixelOf(start, x, y), black) << x << "," << y;
            }
            if (!keyBefore && !keyAfter) {
                ASSERT_EQ(pixelOf(start, x, y), pixelOf(wendrake, x, y)) << x << "," << y;
            }
            if (keyBefore && keyAfter) {
                ASSERT_EQ(pixelOf(start, x, y), black);
            }
        }
    EXPECT_GT(appearing, 0);
    // Late in that morph hesk's own block has grown in.
    EXPECT_EQ(pixelOf(renderAt(2.999f), 80, 185), pixelOf(hesk, 80, 185));
    EXPECT_NE(pixelOf(hesk, 80, 185), black);
    EXPECT_EQ(pixelOf(wendrake, 80, 185), black);

    // [19, 20): the end of the last morph (into base.png) stays as it was.
    const Bytes last = renderAt(18.999f);
    EXPECT_EQ(pixelOf(last, 245, 185), pixelOf(picture(19), 245, 185));  // base's own block
    for (float p : {19.0f, 19.5f, 19.99f}) {
        glrec::reset();
        EXPECT_EQ(renderAt(p), last) << p;
        EXPECT_EQ(glrec::count("glTexImage2D"), 1u);
    }

    // 20 and on wrap to the start of the list.
    EXPECT_EQ(renderAt(20.0f), picture(0));
    EXPECT_EQ(renderAt(2.5f), renderAt(42.5f));
}

TEST_F(SlideshowTest, UnusablePicturesAreReportedAndShownBlack)
{
    struct Bad {
        const char* what;
        void (*script)(const std::string& path);
    };
    const std::string hesk = "data/creditos/hesk.png";
    const Bad cases[] = {
        {"missing", [](const std::string& p) { ilrec::failPath(p); }},
        {"128 x 128", [](const std::string& p) { ilrec::setPicture(p, 128, 128, 3, Bytes(128 * 128 * 3, 200)); }},
        {"256 x 128", [](const std::string& p) { ilrec::setPicture(p, 256, 128, 3, Bytes(256 * 128 * 3, 200)); }},
        {"RGBA", [](const std::string& p) { ilrec::setPicture(p, 256, 256, 4, Bytes(256 * 256 * 4, 200)); }},
        {"grey", [](const std::string& p) { ilrec::setPicture(p, 256, 256, 1, Bytes(256 * 256, 200)); }},
    };
    for (const Bad& bad : cases) {
        SCOPED_TRACE(bad.what);
        glrec::reset();
        ilrec::reset();
        pictures = scriptCredits();
        bad.script(hesk);
        MorphSlideshow s;
        s.buildCreditsList();
        ::testing::internal::CaptureStderr();
        s.load();
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_NE(errors.find(hesk), std::string::npos) << errors;

        // Hesk keeps its place as a black picture: wendrake has nothing left
        // to shrink towards and goes at once, nothing grows out of black, and
        // garrum is back on time; before and after, the credits morph as usual.
        ASSERT_EQ(s.sequence->count(), 19);
        for (float p : {2.0f, 2.7f, 3.0f, 3.5f, 3.99f}) {
            s.render(p);
            EXPECT_EQ(s.frame, Bytes(196608, 0)) << p;
        }
        s.render(1.5f);
        EXPECT_NE(pixelOf(s.frame, 20, 205), (Px{0, 0, 0}));
        s.render(4.0f);
        EXPECT_EQ(pixelOf(s.frame, 20, 205), pixelOf(picture(4), 20, 205));
    }
}

TEST_F(SlideshowTest, UnloadReleasesPicturesMapsFrameAndTexture)
{
    loadCredits();
    const std::vector<unsigned> handles = show.imageHandles;
    ilrec::reset();
    show.unload();
    ASSERT_EQ(ilrec::count("ilDeleteImages"), 1u);
    std::vector<double> expected = {20};
    for (unsigned h : handles) expected.push_back(h);
    EXPECT_EQ(ilrec::calls()[0].args, expected);
    EXPECT_EQ(show.sequence, nullptr);
    EXPECT_TRUE(show.frame.empty());
    EXPECT_EQ(glrec::count("glDeleteTextures"), 1u);

    // Nothing left to draw.
    glrec::reset();
    show.render(1.5f);
    EXPECT_EQ(glrec::count("glTexImage2D"), 0u);
    EXPECT_EQ(glrec::count("glBegin"), 0u);
}

}  // namespace
