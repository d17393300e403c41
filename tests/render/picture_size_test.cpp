// The picture at other sizes: units to pixels, the sizes a run may ask
// for, and a capture made, copied and drawn at the picture's size against
// the recording GL stand-in (which, being no OpenGL 2.0, takes only powers
// of two).
#include <GL/gl.h>

#include "platform/window_size.h"
#include "render/picture_scissor.h"
#include "render/picture_size.h"
#include "render/render_texture.h"
#include "tests/render/render_fixture.h"

namespace {

class PictureSizeTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        takeRenderTextureCaptureArea();
    }
    void TearDown() override { appPictureWidth = 0; }
};

TEST_F(PictureSizeTest, UnitsBecomePixelsInTheLayersProportions)
{
    const struct {
        int pictureWidth;
        int pixelHeight;
        PixelRect halo, inset;  // a 512-unit square; the room's inset
    } cases[] = {
        {0, 600, {0, 0, 512, 512}, {70, 49, 318, 198}},
        {800, 600, {0, 0, 512, 512}, {70, 49, 318, 198}},
        {1600, 1200, {0, 0, 1024, 1024}, {140, 98, 636, 396}},
        {1440, 1080, {0, 0, 922, 922}, {126, 88, 572, 357}},  // edges rounded, so 88 + 357 is 445, 247 x 1.8 rounded
        {400, 300, {0, 0, 256, 256}, {35, 25, 159, 99}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pictureWidth);
        appPictureWidth = c.pictureWidth;
        EXPECT_EQ(appPixelHeight(), c.pixelHeight);
        const PixelRect halo = picturePixelRect(0, 0, 512, 512), inset = picturePixelRect(70, 49, 318, 198);
        EXPECT_EQ(halo.width, c.halo.width);
        EXPECT_EQ(halo.height, c.halo.height);
        EXPECT_EQ(inset.x, c.inset.x);
        EXPECT_EQ(inset.y, c.inset.y);
        EXPECT_EQ(inset.width, c.inset.width);
        EXPECT_EQ(inset.height, c.inset.height);
    }
}

TEST(PictureSizes, OnlyEvenFourByThreeSizesInRangeAndTheLargestThatFits)
{
    const struct {
        int width, height;
        bool allowed;
    } asked[] = {
        {800, 600, true},    {400, 300, true},    {4096, 3072, true},  {1440, 1080, true},  {2880, 2160, true},
        {1000, 750, true},   {404, 303, false},   {392, 294, false},   {4104, 3078, false}, {1920, 1080, false},
        {1600, 1000, false}, {800, 601, false},   {0, 0, false},       {-800, -600, false},
    };
    for (const auto& a : asked) EXPECT_EQ(pictureSizeAllowed(a.width, a.height), a.allowed) << a.width << "x" << a.height;
    const struct {
        int width, height, pictureWidth, pictureHeight;
    } fits[] = {
        {1920, 1080, 1440, 1080}, {3840, 2160, 2880, 2160}, {1366, 768, 1024, 768}, {1080, 1920, 1080, 810},
        {1000, 748, 992, 744},    {320, 240, 400, 300},     {8192, 8192, 4096, 3072}, {800, 600, 800, 600},
    };
    for (const auto& f : fits) {
        int w = 0, h = 0;
        fitPictureSize(f.width, f.height, w, h);
        EXPECT_EQ(w, f.pictureWidth) << f.width << "x" << f.height;
        EXPECT_EQ(h, f.pictureHeight) << f.width << "x" << f.height;
        EXPECT_TRUE(pictureSizeAllowed(w, h));
    }
}

TEST_F(PictureSizeTest, LinesAndPointsAreAUnitWideAndUntouchedAtTheDemosSize)
{
    applyPictureLineWidths();
    EXPECT_TRUE(glrec::calls().empty());
    appPictureWidth = 1600;
    applyPictureLineWidths();
    EXPECT_EQ(glrec::texts(), (Texts{"glLineWidth(2)", "glPointSize(2)"}));
}

// A capture twice the demo's size is a power of two still: made, copied
// and drawn as at the demo's size, only larger.
TEST_F(PictureSizeTest, ACaptureGrowsWithThePicture)
{
    appPictureWidth = 1600;
    RenderTexture target(0, 0, 512, 512, 32);
    EXPECT_EQ(glrec::find("glGetString"), -1) << "a power of two needs no question";
    EXPECT_EQ(target.width, 1024);
    EXPECT_EQ(target.captureWidth, 1024);
    glrec::reset();
    target.beginCapture();
    target.endCapture(0);
    {
        const CapturedPart part(target);
    }
    const std::string t = std::to_string(GL_TEXTURE_2D);
    EXPECT_EQ(glrec::texts(),
              (Texts{"glViewport(0, 0, 1024, 1024)", "glDisable(" + t + ")", "glEnable(" + t + ")",
                     "glBindTexture(" + t + ", " + std::to_string(target.glName) + ")",
                     "glCopyTexImage2D(" + t + ", 0, " + std::to_string(GL_RGBA) + ", 0, 0, 1024, 1024, 0)",
                     "glClear(" + std::to_string(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT) + ")",
                     "glDisable(" + t + ")", "glViewport(0, 0, 1600, 1200)"}));
}

// At 1440 by 1080 a 512-unit capture is 922 pixels, which a GL of powers
// of two holds in a 1024 texture: the copy fills its lower left corner and
// the texture coordinates are scaled to it while it is drawn.
TEST_F(PictureSizeTest, ACaptureThatIsNoPowerOfTwoFillsPartOfItsTexture)
{
    appPictureWidth = 1440;
    RenderTexture target(0, 0, 128, 512, 32);
    EXPECT_EQ(target.captureWidth, 230);
    EXPECT_EQ(target.captureHeight, 922);
    EXPECT_EQ(target.width, 256);
    EXPECT_EQ(target.height, 1024);
    const long upload = glrec::find("glTexImage2D");
    ASSERT_GE(upload, 0);
    EXPECT_EQ(glrec::calls()[upload].args[3], 256);
    EXPECT_EQ(glrec::calls()[upload].args[4], 1024);
    EXPECT_EQ(takeRenderTextureCaptureArea(), (CaptureArea{0, 0, 230, 922})) << "what is copied, in pixels";
    glrec::reset();
    target.endCapture(0);
    const long copy = glrec::find("glCopyTexSubImage2D");
    ASSERT_GE(copy, 0);
    EXPECT_EQ(glrec::calls()[copy].args, (std::vector<double>{GL_TEXTURE_2D, 0, 0, 0, 0, 0, 230, 922}));
    EXPECT_EQ(glrec::find("glCopyTexImage2D"), -1);
    glrec::reset();
    {
        const CapturedPart part(target);
        glrec::reset();
    }
    const std::string texture = std::to_string(GL_TEXTURE), modelview = std::to_string(GL_MODELVIEW);
    EXPECT_EQ(glrec::texts(), (Texts{"glMatrixMode(" + texture + ")", "glPopMatrix()", "glMatrixMode(" + modelview + ")"}));
}

TEST_F(PictureSizeTest, TheScaledPartOfATextureIsWhatIsCaptured)
{
    appPictureWidth = 1440;
    RenderTexture target(0, 0, 128, 512, 32);
    glrec::reset();
    const CapturedPart part(target);
    const long scale = glrec::find("glScalef");
    ASSERT_GE(scale, 0);
    EXPECT_FLOAT_EQ(static_cast<float>(glrec::calls()[scale].args[0]), 230.0f / 256.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(glrec::calls()[scale].args[1]), 922.0f / 1024.0f);
    EXPECT_EQ(glrec::calls()[scale - 1].name, "glPushMatrix");
}

// A picture's scissor, given in units, is where its texels land in pixels.
TEST_F(PictureSizeTest, APictureScissorCoversThePixelsItsUnitsBecome)
{
    VisibleTexels eyes{800, 600, 508, 173, 711, 218};
    const PictureScissor small(eyes, 0, 800, 0, 600);
    appPictureWidth = 1600;
    const PictureScissor large(eyes, 0, 800, 0, 600);
    ASSERT_TRUE(small.on() && large.on());
    EXPECT_NEAR(large.x, 2 * small.x, 2);
    EXPECT_NEAR(large.y, 2 * small.y, 2);
    EXPECT_NEAR(large.width, 2 * small.width, 4);
    EXPECT_NEAR(large.height, 2 * small.height, 4);
    EXPECT_LE(large.x, 2 * 507);
    EXPECT_GE(large.x + large.width, 2 * 713);
}

}  // namespace
