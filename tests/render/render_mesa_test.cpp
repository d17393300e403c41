// The toolkit on real Mesa (llvmpipe) in an offscreen window: a RenderTexture
// capture read back, the back buffer left empty, the overlay restoring the
// matrices, a GL state snapshot put back, a PNG loaded through
// Texture::load drawn and read back, and pictures cut to where they show
// (a box, or bands of rows) giving the same frame as drawn whole.
// Links the platform layer (its offline backend) and the real GL and DevIL.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/offline/offline_platform.h"
#include "platform/platform.h"
#include "platform/png_writer.h"
#include "render/camera.h"
#include "render/gl_state_snapshot.h"
#include "render/material.h"
#include "render/picture_scissor.h"
#include "render/render_texture.h"
#include "render/renderer.h"
#include "render/texture.h"

namespace {

constexpr int windowWidth = 800, windowHeight = 600;

struct Rgba {
    unsigned char r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

void PrintTo(const Rgba& c, std::ostream* os)
{
    *os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

void writePicture(const std::string& path, int width, int height, const std::vector<unsigned char>& rgbTopFirst)
{
    std::string error;
    ASSERT_TRUE(writePng(path, width, height, 3, rgbTopFirst, error)) << error;
}

std::vector<Rgba> readWindow(int x, int y, int w, int h)
{
    std::vector<Rgba> out(static_cast<size_t>(w) * h);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

// Window pixel at (x, y) with y counted from the top, as the overlay does.
Rgba windowPixel(int x, int yFromTop) { return readWindow(x, windowHeight - 1 - yFromTop, 1, 1)[0]; }

std::vector<Rgba> textureImage(int name, int w, int h)
{
    std::vector<Rgba> out(static_cast<size_t>(w) * h);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(name));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

void quad(float x0, float y0, float x1, float y1)
{
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2f(x0, y0);
    glTexCoord2f(0, 0);
    glVertex2f(x0, y1);
    glTexCoord2f(1, 0);
    glVertex2f(x1, y1);
    glTexCoord2f(1, 1);
    glVertex2f(x1, y0);
    glEnd();
}

// Four colours and alphas blended across the window, unblended and
// untextured, in the overlay it leaves set up.
void busyBackground()
{
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    beginOverlay();
    glBegin(GL_QUADS);
    glColor4f(0.1f, 0.7f, 0.3f, 1);
    glVertex2f(0, 0);
    glColor4f(0.9f, 0.2f, 0.6f, 0.5f);
    glVertex2f(0, 600);
    glColor4f(0.3f, 0.3f, 1, 0.8f);
    glVertex2f(800, 600);
    glColor4f(1, 1, 0.2f, 0.1f);
    glVertex2f(800, 0);
    glEnd();
}

// A w x h picture of varying colours, its alpha `alpha(column, row)`.
template <typename Alpha>
GLuint makePicture(int w, int h, Alpha alpha)
{
    std::vector<unsigned char> texels(static_cast<size_t>(w) * h * 4);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            unsigned char* t = &texels[4 * (static_cast<size_t>(r) * w + c)];
            t[0] = static_cast<unsigned char>(40 + 3 * c), t[1] = static_cast<unsigned char>(200 - 5 * r), t[2] = 170;
            t[3] = static_cast<unsigned char>(alpha(c, r));
        }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return name;
}

// The window after `draw` has blended `picture` over the busy background.
template <typename Draw>
std::vector<Rgba> blendedOverBackground(Texture& picture, Draw draw)
{
    busyBackground();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    picture.bind();
    draw();
    endOverlay();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    return readWindow(0, 0, windowWidth, windowHeight);
}

void expectSameFrame(const std::vector<Rgba>& whole, const std::vector<Rgba>& cut)
{
    ASSERT_EQ(whole.size(), cut.size());
    EXPECT_EQ(std::memcmp(whole.data(), cut.data(), whole.size() * sizeof(Rgba)), 0);
}

// Saves the back buffer for a look with an image viewer.
void saveFrame(const std::string& name)
{
    std::vector<Rgba> pixels = readWindow(0, 0, windowWidth, windowHeight);
    std::vector<unsigned char> rgb;
    for (int y = windowHeight - 1; y >= 0; --y)
        for (int x = 0; x < windowWidth; ++x) {
            const Rgba& p = pixels[y * windowWidth + x];
            rgb.insert(rgb.end(), {p.r, p.g, p.b});
        }
    writePicture(::testing::TempDir() + name, windowWidth, windowHeight, rgb);
}

class MesaWindow : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(useOfflinePlatform(OfflineSettings{}, error)) << error;
        // The image library starts here, before any GL context exists, as a
        // texture held at file scope would start it.
        Texture early;
        ASSERT_TRUE(createAppWindow("Brastelwick", windowWidth, windowHeight, 32, AppFlagOpenGL));
        theRenderer->init(appWidth, appHeight, 32, 0);
        ASSERT_NE(glGetString(GL_VERSION), nullptr);
    }
    void TearDown() override { destroyAppWindow(); }
};
const auto* mesaWindow = ::testing::AddGlobalTestEnvironment(new MesaWindow);

class MesaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        glViewport(0, 0, appWidth, appHeight);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        *theRenderer = Renderer();  // matches the GL state just set, but depth
        theRenderer->setDepthTest(false);
    }
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }
};

TEST_F(MesaTest, CaptureCopiesTheBottomLeftCornerAndClearsTheFrame)
{
    RenderTexture target(0, 0, 128, 128, 32);
    // Before the first capture: black and fully transparent.
    for (const Rgba& p : textureImage(target.glName, 128, 128)) ASSERT_EQ(p, (Rgba{0, 0, 0, 0}));

    // Blue everywhere, so a copy from the wrong place shows.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    target.beginCapture();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(1, 0, 0, 1);  // the top half of the view red
    glRectf(-1, 0, 1, 1);
    glColor4f(0, 1, 0, 1);  // the bottom-left quarter green
    glRectf(-1, -1, 0, 0);
    glClearColor(0, 0, 0, 0);
    target.endCapture(0);

    const std::vector<Rgba> image = textureImage(target.glName, 128, 128);
    const struct {
        int x, y;  // texel, row 0 at the bottom
        Rgba colour;
    } probes[] = {{10, 10, {0, 255, 0, 255}}, {100, 10, {0, 0, 255, 255}}, {10, 100, {255, 0, 0, 255}},
                  {120, 120, {255, 0, 0, 255}}, {70, 60, {0, 0, 255, 255}}};
    for (const auto& p : probes) EXPECT_EQ(image[p.y * 128 + p.x], p.colour) << p.x << ", " << p.y;

    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, windowWidth, windowHeight}));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    for (const Rgba& p : readWindow(0, 0, windowWidth, windowHeight)) ASSERT_EQ(p, (Rgba{0, 0, 0, 0}));

    // The capture drawn back as an inset.
    beginOverlay();
    target.bind();
    glColor4f(1, 1, 1, 1);
    quad(600, 50, 728, 178);
    endOverlay();
    EXPECT_EQ(windowPixel(610, 168), (Rgba{0, 255, 0, 255}));  // bottom-left of the inset
    EXPECT_EQ(windowPixel(610, 60), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(windowPixel(718, 168), (Rgba{0, 0, 255, 255}));
    saveFrame("render_mesa_capture.png");
}

TEST_F(MesaTest, OverlayRestoresBothMatrices)
{
    Camera camera;
    camera.setAspect(4.0f / 3);
    camera.setPosition(1, 2, 10);
    camera.setTarget(0, 0, 0);
    camera.apply();
    GLfloat projection[16], modelview[16], after[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);

    beginOverlay();
    GLfloat overlay[16];
    glGetFloatv(GL_PROJECTION_MATRIX, overlay);
    EXPECT_FLOAT_EQ(overlay[0], 2.0f / windowWidth);   // x: 0 to the width
    EXPECT_FLOAT_EQ(overlay[5], -2.0f / windowHeight); // y: downwards
    endOverlay();

    glGetFloatv(GL_PROJECTION_MATRIX, after);
    EXPECT_EQ(std::memcmp(after, projection, sizeof after), 0);
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    EXPECT_EQ(std::memcmp(after, modelview, sizeof after), 0);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
}

// A show started over: a later scene's light, colours and matrices are gone
// after a restore, so the first scene draws what it drew the first time;
// the light slots stay taken, and the snapshot keeps its one stack level.
TEST_F(MesaTest, ASnapshotPutsBackWhatTheFirstSceneSaw)
{
    for (int i = 0; i < 8; ++i) glDisable(GL_LIGHT0 + i);
    Camera camera;
    camera.setAspect(static_cast<float>(windowWidth) / windowHeight);
    camera.setPosition(0, 0, 3);
    camera.setTarget(0, 0, 0);
    camera.apply();
    GLfloat projection[16], modelview[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    GLint depthBefore = 0;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depthBefore);

    GLStateSnapshot snapshot;
    snapshot.take();
    Light first;
    first.position[2] = 3;
    Light later;
    later.diffuse = Color(0, 0, 1, 1);
    later.position[2] = 3;
    auto firstScene = [&] {
        theRenderer->setClearColor(0, 0, 0);
        theRenderer->clear();
        first.apply();
        theRenderer->enableLighting();
        glNormal3f(0, 0, 1);
        glRectf(-1, -1, 1, 1);
        return windowPixel(windowWidth / 2, windowHeight / 2);
    };
    const Rgba once = firstScene();
    // The later scene leaves its light on, other colours and matrices.
    later.apply();
    theRenderer->setFogColor(10, 20, 30);
    theRenderer->enableFog();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    ASSERT_NE(firstScene(), once) << "the later light shows";

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        snapshot.restore();
        EXPECT_FALSE(glIsEnabled(GL_LIGHT0 + later.glIndex));
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
        EXPECT_FALSE(theRenderer->lighting());
        EXPECT_FALSE(theRenderer->fog());
        EXPECT_NE(theRenderer->findFreeLightSlot(), later.glIndex) << "a light keeps its slot";
        GLfloat matrix[16];
        glGetFloatv(GL_PROJECTION_MATRIX, matrix);
        EXPECT_EQ(std::memcmp(matrix, projection, sizeof matrix), 0);
        glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
        EXPECT_EQ(std::memcmp(matrix, modelview, sizeof matrix), 0);
        GLint mode = 0, depth = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
        EXPECT_EQ(depth, depthBefore + 1);
        EXPECT_EQ(firstScene(), once);
        later.apply();  // and on again, for the next restore
    }
    // Let the snapshot's level go: the window is shared by every test.
    glPopClientAttrib();
    glPopAttrib();
    theRenderer->disableLighting();
    for (int i = 0; i < 8; ++i) glDisable(GL_LIGHT0 + i);
}

// A red quad facing the camera, lit by a light at the eye: the diffuse term
// alone. Lighting is per vertex, so the whole quad takes the corners' value:
// 0.6 x cos(angle to the light) = 0.6 x 3 / sqrt(11) of full red.
TEST_F(MesaTest, LitQuadTakesTheMaterialAndTheLight)
{
    Camera camera;
    camera.setAspect(static_cast<float>(windowWidth) / windowHeight);
    camera.setPosition(0, 0, 3);
    camera.setTarget(0, 0, 0);
    camera.apply();
    Light light;
    light.position[2] = 3;  // positional, at the eye
    light.apply();
    theRenderer->enableLighting();
    Material material;
    material.diffuse.set(1, 0, 0, 1);
    material.ambient.set(0, 0, 0, 1);
    material.apply();
    glNormal3f(0, 0, 1);
    glRectf(-1, -1, 1, 1);
    theRenderer->disableLighting();

    const double red = 0.6 * 3 / std::sqrt(11.0) * 255;
    // 60 degree view at distance 3: the quad spans 0.58 of the height.
    for (int dx : {0, 150}) {
        const Rgba inside = windowPixel(windowWidth / 2 + dx, windowHeight / 2 + 150);
        EXPECT_NEAR(inside.r, red, 1.5) << dx;
        EXPECT_EQ(inside.g, 0);
        EXPECT_EQ(inside.b, 0);
    }
    EXPECT_EQ(windowPixel(windowWidth / 2, windowHeight / 2 + 190), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(windowPixel(10, 10), (Rgba{0, 0, 0, 0}));
    saveFrame("render_mesa_lit.png");
}

// 75 by 40: not a power of two, and RGB rows of 225 bytes, off the default
// 4-byte unpack alignment.
TEST_F(MesaTest, PictureLoadsAtFullSizeTheRightWayUp)
{
    constexpr int w = 75, h = 40;
    std::vector<unsigned char> rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (y < h / 2)
                rgb.insert(rgb.end(), {255, 0, 0});  // top half red
            else if (x < w / 2)
                rgb.insert(rgb.end(), {0, 0, 255});  // bottom left blue
            else
                rgb.insert(rgb.end(), {255, 255, 0});  // bottom right yellow
        }
    const std::string path = ::testing::TempDir() + "render_mesa_picture.png";
    writePicture(path, w, h, rgb);

    Texture picture;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(picture.load(path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(picture.glName, -1);
    glBindTexture(GL_TEXTURE_2D, picture.glName);
    GLint texWidth = 0, texHeight = 0, minFilter = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &texWidth);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &texHeight);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(texWidth, w);
    EXPECT_EQ(texHeight, h);
    EXPECT_EQ(minFilter, GL_LINEAR);  // no mipmaps

    // Drawn one texel per pixel in the overlay, top of the picture at the top.
    glClearColor(0.2f, 0.2f, 0.2f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    beginOverlay();
    picture.bind();
    glColor4f(1, 1, 1, 1);
    quad(100, 100, 100 + w, 100 + h);
    endOverlay();
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            const Rgba want = y < h / 2 ? Rgba{255, 0, 0, 255} : x < w / 2 ? Rgba{0, 0, 255, 255} : Rgba{255, 255, 0, 255};
            ASSERT_EQ(windowPixel(100 + x, 100 + y), want) << x << ", " << y;
        }
    }
    saveFrame("render_mesa_picture_frame.png");
    std::remove(path.c_str());
}

// A picture clear but for one box, read back to find the box, then blended
// over a busy background across the whole window (magnified, shifted): with
// the scissor to where it shows, the frame is the same, byte for byte.
TEST_F(MesaTest, APictureScissoredToWhereItShowsGivesTheSameFrame)
{
    constexpr int w = 64, h = 32;
    Texture picture;
    picture.glName = static_cast<int>(makePicture(w, h, [](int c, int r) {
        const bool inBox = c >= 20 && c <= 30 && r >= 5 && r <= 12;
        return inBox ? 20 + 9 * (c - 20) + 11 * (r - 5) : 0;
    }));

    const VisibleTexels visible = measureVisibleTexels(picture);
    EXPECT_EQ((std::vector<int>{visible.width, visible.height, visible.left, visible.bottom, visible.right, visible.top}),
              (std::vector<int>{w, h, 20, 5, 30, 12}));

    const float x0 = -37.25f, x1 = 815.5f, y0 = -3.5f, y1 = 611.75f;  // overlay pixels, y down
    auto frame = [&](bool cut) {
        return blendedOverBackground(picture, [&] {
            glColor4f(1, 0.9f, 0.8f, 0.7f);
            const PictureScissor scissor(cut ? visible : VisibleTexels{}, x0, x1, 600 - y1, 600 - y0);
            EXPECT_EQ(scissor.on(), cut);
            if (cut) {
                EXPECT_LT(scissor.width * scissor.height, 800 * 600 / 4);
            }
            quad(x0, y0, x1, y1);
        });
    };
    expectSameFrame(frame(false), frame(true));
    saveFrame("render_mesa_scissored_picture.png");
}

TEST_F(MesaTest, APictureDrawnOncePerBandOfItsVisibleRowsGivesTheSameFrame)
{
    // Bands as a bar picture has them, one at the bottom edge, whose samples
    // reach the top row too, two narrower; drawn a little taller than the
    // window, shaken.
    constexpr int w = 200, h = 150;
    Texture picture;
    picture.glName = static_cast<int>(makePicture(w, h, [](int c, int r) {
        const bool visible = r <= 12 || (r >= 60 && r <= 71 && c >= 50 && c < 90) || (r >= 120 && r <= 123 && c > 150);
        return visible ? 20 + (9 * c + 11 * r) % 230 : 0;
    }));
    const VisibleRows rows = measureVisibleRows(picture);
    ASSERT_EQ(rows.runs.size(), 3u);
    std::vector<int> runs;
    for (const VisibleRows::Run& r : rows.runs) runs.insert(runs.end(), {r.first, r.last, r.left, r.right});
    EXPECT_EQ(runs, (std::vector<int>{0, 12, 0, 199, 60, 71, 50, 89, 120, 123, 151, 199}));

    const float top = -1.375f, bottom = 601.625f;  // overlay pixels, y down
    const ReachedRows reached = reachedRows(rows, 0, 800, 600 - bottom, 600 - top, 64);
    ASSERT_FALSE(reached.whole);
    int kept = 0;
    for (int i = 0; i < reached.count; ++i) kept += reached.spans[size_t(i)].height * reached.spans[size_t(i)].width;
    EXPECT_LT(kept, 800 * 600 * 3 / 5) << "the clear rows and columns are left out";
    auto frame = [&](bool banded) {
        return blendedOverBackground(picture, [&] {
            glColor4f(1, 1, 1, 1);
            if (!banded) quad(0, top, 800, bottom);
            glEnable(GL_SCISSOR_TEST);
            for (int i = 0; banded && i < reached.count; ++i) {
                const RowSpan& band = reached.spans[size_t(i)];
                glScissor(band.x, band.y, band.width, band.height);
                quad(0, top, 800, bottom);
            }
            glDisable(GL_SCISSOR_TEST);
        });
    };
    expectSameFrame(frame(false), frame(true));
    saveFrame("render_mesa_banded_picture.png");
}

TEST_F(MesaTest, UnreadablePictureDrawsUntextured)
{
    Texture missing;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(missing.load("data/no/such/picture.png"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("data/no/such/picture.png: cannot read picture", 0), 0u) << err;
    EXPECT_EQ(missing.glName, -1);
    glEnable(GL_TEXTURE_2D);
    missing.bind();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

}  // namespace
