// RenderTexture construction and the capture sequence, and the overlay pair,
// against the recording GL stand-in.
#include <GL/gl.h>

#include <algorithm>

#include "platform/window_size.h"
#include "render/render_texture.h"
#include "tests/render/render_fixture.h"

namespace {

using RenderTextureTest = RenderTest;

// Construction issues exactly five GL calls, in this order: make a name, bind it, upload the
// image, then set the two filters. The upload and the filters act on whichever texture is bound,
// so the bind has to come before them.
TEST_F(RenderTextureTest, ConstructorUploadsAZeroedImage)
{
    RenderTexture target(0, 0, 128, 128, 32);
    // ASSERT rather than EXPECT, because the indexing below would read past the recording if there
    // were fewer calls.
    ASSERT_EQ(glrec::calls().size(), 5u) << testing::PrintToString(glrec::texts());
    const auto& c = glrec::calls();
    EXPECT_EQ(c[0].text(), "glGenTextures(1)");
    EXPECT_EQ(c[1].text(), "glBindTexture(" + std::to_string(GL_TEXTURE_2D) + ", 1)");
    EXPECT_EQ(c[2].name, "glTexImage2D");
    // The recorder keeps numeric arguments in args and the pixel pointer apart in pointers, so
    // there are eight numbers here for the nine parameters of glTexImage2D.
    EXPECT_EQ(c[2].args, (std::vector<double>{GL_TEXTURE_2D, 0, 4, 128, 128, 0, GL_RGBA, GL_UNSIGNED_BYTE}));
    ASSERT_EQ(c[2].pointers.size(), 1u);
    EXPECT_EQ(c[2].pointers[0], target.pixels);
    EXPECT_TRUE(std::all_of(target.pixels, target.pixels + 128 * 128 * 4, [](unsigned char b) { return b == 0; }));
    EXPECT_EQ(c[3].args, (std::vector<double>{GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR}));
    EXPECT_EQ(c[4].args, (std::vector<double>{GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR}));
    EXPECT_EQ(target.glName, 1);
    EXPECT_EQ(target.width, 128);
    EXPECT_EQ(target.height, 128);
    EXPECT_EQ(target.bits, 32);
    EXPECT_EQ(target.sphereMap, 0);
}

// The upload reads width x height pixels of the format's size from the
// buffer; the format must match the buffer (ASan checks the reads).
TEST_F(RenderTextureTest, UploadFormatMatchesTheBuffer)
{
    // Depths of 12 and 0 expect the same as 32: four components and GL_RGBA, with target.bits
    // reading 32 afterwards instead of the depth passed in.
    const struct {
        int bits;
        double components, format;
    } cases[] = {{32, 4, GL_RGBA}, {24, 3, GL_RGB}, {8, 1, GL_LUMINANCE}, {12, 4, GL_RGBA}, {0, 4, GL_RGBA}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        glrec::reset();
        // Six by three is 18 pixels: 72 bytes as RGBA, 54 as RGB, 18 as luminance. An RGBA upload
        // from a 54-byte buffer would read 18 bytes too many.
        RenderTexture target(0, 0, 6, 3, c.bits);
        const long at = glrec::find("glTexImage2D");
        ASSERT_GE(at, 0);
        const glrec::Call& upload = glrec::calls()[at];
        EXPECT_EQ(upload.args[2], c.components);
        EXPECT_EQ(upload.args[6], c.format);
        EXPECT_EQ(target.bits, c.components * 8);
    }
}

// What a skipped frame must still rasterise: the bounding box of the
// capture rectangles made since the last question.
TEST_F(RenderTextureTest, CaptureAreaHoldsEveryRectangleMadeSinceAsked)
{
    // The area is kept outside the textures and gathers across tests, so this first call discards
    // what earlier ones left.
    takeRenderTextureCaptureArea();
    EXPECT_EQ(takeRenderTextureCaptureArea(), CaptureArea{}) << "none made";
    {
        RenderTexture a(16, 8, 64, 32, 32);
        EXPECT_EQ(takeRenderTextureCaptureArea(), (CaptureArea{16, 8, 64, 32}));
    }
    RenderTexture b(0, 100, 128, 28, 32);
    RenderTexture c(200, 0, 56, 60, 32);
    RenderTexture empty(500, 500, 0, 10, 32);
    // b spans x 0 to 128 and y 100 to 128, c spans x 200 to 256 and y 0 to 60, so the box is 256
    // by 128. Had the zero-width texture counted, its corner at 500, 500 would have stretched it.
    EXPECT_EQ(takeRenderTextureCaptureArea(), (CaptureArea{0, 0, 256, 128})) << "b and c; an empty one adds nothing";
    EXPECT_EQ(takeRenderTextureCaptureArea(), CaptureArea{}) << "asking starts afresh";
}

TEST_F(RenderTextureTest, CaptureSequence)
{
    appWidth = 800;
    appHeight = 600;
    RenderTexture target(16, 8, 64, 32, 32);
    // Drops the constructor's own calls, so that the list below holds the capture alone.
    glrec::reset();
    target.beginCapture();
    target.endCapture(0);
    const std::string t = std::to_string(GL_TEXTURE_2D);
    // The copy writes to the bound texture and reads what was drawn, so it must follow the bind
    // and precede the clear; the other way round the texture would hold a blank image. The
    // window's viewport comes back last.
    EXPECT_EQ(glrec::texts(),
              (Texts{"glViewport(16, 8, 64, 32)", "glDisable(" + t + ")", "glEnable(" + t + ")",
                     "glBindTexture(" + t + ", " + std::to_string(target.glName) + ")",
                     "glCopyTexImage2D(" + t + ", 0, " + std::to_string(GL_RGBA) + ", 16, 8, 64, 32, 0)",
                     "glClear(" + std::to_string(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT) + ")",
                     "glDisable(" + t + ")", "glViewport(0, 0, 800, 600)"}));
}

TEST_F(RenderTextureTest, EndCaptureRestoresTheCurrentWindowSize)
{
    appWidth = 1024;
    appHeight = 768;
    RenderTexture target(0, 0, 128, 128, 32);
    target.endCapture(0);
    EXPECT_EQ(glrec::calls().back().text(), "glViewport(0, 0, 1024, 768)");
    // These globals outlive the test, so the usual size is put back.
    appWidth = 800;
    appHeight = 600;
}

TEST_F(RenderTextureTest, OtherCaptureModesDoNothing)
{
    RenderTexture target(0, 0, 128, 128, 32);
    glrec::reset();
    // With mode 1 there is no copy and no clear, and the viewport isn't restored either.
    target.endCapture(1);
    EXPECT_TRUE(glrec::calls().empty());
}

TEST_F(RenderTextureTest, BindsLikeAPlainTexture)
{
    RenderTexture target(0, 0, 128, 128, 32);
    glrec::reset();
    target.bind();
    EXPECT_EQ(glrec::count("glDisable"), 2u);  // coordinate generation off
    EXPECT_EQ(glrec::calls().back().text(), "glBindTexture(" + std::to_string(GL_TEXTURE_2D) + ", 1)");
}

// The window's pixels, y down, -1 to 1 deep unless a depth range is given.
TEST_F(RenderTextureTest, OverlayPairSavesAndRestoresBothMatrices)
{
    // Plain function pointers cannot carry default arguments, so each case wraps its call in a
    // captureless lambda; the first two thus exercise the default depth range.
    const struct {
        int width, height;
        void (*begin)();
        const char* ortho;
    } cases[] = {
        {800, 600, [] { beginOverlay(); }, "glOrtho(0, 800, 600, 0, -1, 1)"},
        {1024, 768, [] { beginOverlay(); }, "glOrtho(0, 1024, 768, 0, -1, 1)"},
        {800, 600, [] { beginOverlay(-5, 1); }, "glOrtho(0, 800, 600, 0, -5, 1)"},
        {640, 480, [] { beginOverlay(-2.5, 3); }, "glOrtho(0, 640, 480, 0, -2.5, 3)"},
    };
    const std::string projection = std::to_string(GL_PROJECTION), modelview = std::to_string(GL_MODELVIEW);
    for (const auto& c : cases) {
        glrec::reset();
        appWidth = c.width;
        appHeight = c.height;
        c.begin();
        endOverlay();
        // Each push is undone by a pop on the same matrix stack. Projection is popped first, which
        // leaves modelview as the current mode.
        EXPECT_EQ(glrec::texts(),
                  (Texts{"glMatrixMode(" + projection + ")", "glPushMatrix()", "glLoadIdentity()", c.ortho,
                         "glMatrixMode(" + modelview + ")", "glPushMatrix()", "glLoadIdentity()",
                         "glMatrixMode(" + projection + ")", "glPopMatrix()", "glMatrixMode(" + modelview + ")",
                         "glPopMatrix()"}))
            << c.ortho;
    }
    appWidth = 800;  // the size the other cases draw at
    appHeight = 600;
}

}  // namespace
