// Texture: start-up of the image library, loading through ILUT (good and
// failed pictures), and what bind switches, against the GL and DevIL stand-ins.
#include <GL/gl.h>
#define ILUT_USE_OPENGL
#include <IL/ilut.h>

#include <algorithm>

#include "render/texture.h"
#include "tests/render/render_fixture.h"

namespace {

using TextureTest = RenderTest;

// Recorded GL calls are compared as text, so the enum values are turned into decimal once here.
// GL_TEXTURE_2D is 0x0DE1, which makes the expected enable read "glEnable(3553)".
const std::string tex2D = std::to_string(GL_TEXTURE_2D);
const std::string genS = std::to_string(GL_TEXTURE_GEN_S), genT = std::to_string(GL_TEXTURE_GEN_T);

// Builds the full call sequence expected of one bind on a texture that has a GL name: six entries
// with the sphere map on, four with it off. The vectors are compared element by element, so a
// change in the order of calls inside bind has to be repeated here.
Texts bindTexts(int name, bool sphereMap)
{
    const std::string mode = std::to_string(GL_TEXTURE_GEN_MODE), sphere = std::to_string(GL_SPHERE_MAP);
    Texts out;
    if (sphereMap)
        out = {"glTexGeni(" + std::to_string(GL_S) + ", " + mode + ", " + sphere + ")",
               "glTexGeni(" + std::to_string(GL_T) + ", " + mode + ", " + sphere + ")", "glEnable(" + genS + ")",
               "glEnable(" + genT + ")"};
    else
        out = {"glDisable(" + genS + ")", "glDisable(" + genT + ")"};
    out.push_back("glEnable(" + tex2D + ")");
    out.push_back("glBindTexture(" + tex2D + ", " + std::to_string(name) + ")");
    return out;
}

// An absent name gives -1, which is below every real index. In the EXPECT_LT checks a missing
// later call therefore fails, but a missing earlier one would pass, which is why the tests also
// check the count of the earlier calls.
long firstIndex(const std::vector<std::string>& names, const std::string& name)
{
    auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : it - names.begin();
}

TEST_F(TextureTest, ImageLibraryStartsOncePerProcess)
{
    {
        // Eight textures are constructed and destroyed before the explicit start below, and each
        // start-up call must still be counted exactly once.
        Texture onStack[5];
        Texture* onHeap = new Texture[3];
        onHeap[0].sphereMap = onStack[0].sphereMap;
        delete[] onHeap;
    }
    startImageLibrary();
    const auto& names = ilrec::lifetimeNames();
    for (const char* call : {"ilInit", "iluInit", "ilutInit", "ilSetRead"}) EXPECT_EQ(ilrec::lifetimeCount(call), 1u) << call;
    // Three neighbouring pairs are enough to fix the order of all four calls.
    EXPECT_LT(firstIndex(names, "ilInit"), firstIndex(names, "iluInit"));
    EXPECT_LT(firstIndex(names, "iluInit"), firstIndex(names, "ilutInit"));
    EXPECT_LT(firstIndex(names, "ilutInit"), firstIndex(names, "ilSetRead"));
    // The archive's adapters, all seven.
    const ilrec::ReadCallbacks& cb = ilrec::readCallbacks();
    EXPECT_TRUE(cb.open && cb.close && cb.eof && cb.getc && cb.read && cb.seek && cb.tell);
    EXPECT_TRUE(glrec::calls().empty());  // construction does no GL work
}

// ILUT learns the context's limits when its renderer is selected; that
// happens once, before the first picture is loaded.
TEST_F(TextureTest, RendererIsSelectedBeforeTheFirstLoad)
{
    Texture a, b;
    a.load("data/a.png");
    b.load("data/b.png");
    const auto& names = ilrec::lifetimeNames();
    EXPECT_EQ(ilrec::lifetimeCount("ilutRenderer"), 1u);
    EXPECT_LT(firstIndex(names, "ilutRenderer"), firstIndex(names, "ilutGLLoadImage"));
    std::vector<std::string> loads;
    for (const ilrec::Call& c : ilrec::calls())
        if (c.name == "ilutGLLoadImage") loads.push_back(c.text());
    // Comparing whole lists also rules out a repeated or extra load.
    EXPECT_EQ(loads, (std::vector<std::string>{"ilutGLLoadImage(data/a.png)", "ilutGLLoadImage(data/b.png)"}));
    // Names are expected in load order. GoodLoadIsQuiet expects 101 again, so the numbering has to
    // begin afresh for each test.
    EXPECT_EQ(a.glName, 101);
    EXPECT_EQ(b.glName, 102);
}

TEST_F(TextureTest, UnloadedTextureSwitchesTexturingOffOnly)
{
    Texture texture;
    texture.sphereMap = 1;  // irrelevant without a name
    texture.bind();
    EXPECT_EQ(glrec::texts(), (Texts{"glDisable(" + tex2D + ")"}));
}

TEST_F(TextureTest, SphereMapGenerationFollowsEachBind)
{
    Texture plain, environment;
    plain.load("data/plain.png");
    environment.load("data/env.png");
    environment.sphereMap = 1;
    // Drops anything recorded during loading, so that only the three binds are compared.
    glrec::reset();
    plain.bind();
    environment.bind();
    // Texture coordinate generation is global GL state. Binding the plain texture again after the
    // sphere-mapped one shows that bind switches it off, and that it does not leak into the next
    // texture.
    plain.bind();
    Texts expected = bindTexts(plain.glName, false);
    for (const Texts& part : {bindTexts(environment.glName, true), bindTexts(plain.glName, false)})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(glrec::texts(), expected);
}

TEST_F(TextureTest, SphereMapOtherThanOneMeansOff)
{
    Texture texture;
    texture.load("data/t.png");
    // A nonzero value other than one, so a simple truth test of the field would fail here.
    texture.sphereMap = 2;
    glrec::reset();
    texture.bind();
    EXPECT_EQ(glrec::texts(), bindTexts(texture.glName, false));
}

struct FailedLoad {
    const char* label;
    bool loadedBefore;  // a good picture first, then the failing one
    // Sets up the failure. It runs after the optional good load, since both loads use the same
    // path and an earlier call would spoil the first.
    void (*script)(const char* path);
    const char* errorText;
};

TEST_F(TextureTest, FailedLoadReportsOnceAndDrawsUntextured)
{
    const FailedLoad cases[] = {
        {"missing file", false, [](const char* p) { ilrec::failPath(p); }, "0x50a"},
        {"undecodable file", false, [](const char* p) { ilrec::failPath(p, IL_INVALID_FILE_HEADER); }, "0x508"},
        {"no name from ILUT", false, [](const char*) { ilrec::scriptTextureNames({0}); }, "0x50a"},
        {"reload that fails", true, [](const char* p) { ilrec::failPath(p); }, "0x50a"},
    };
    for (const FailedLoad& c : cases) {
        SCOPED_TRACE(c.label);
        // All rows share one test body, so the failures and names scripted by the previous row
        // must be cleared here.
        ilrec::reset();
        Texture texture;
        const char* path = "data/broken/cuadro.png";
        if (c.loadedBefore) {
            ASSERT_TRUE(texture.load(path));
        }
        // Its code is 0x509, which matches no errorText in the table, so a report of this old
        // error instead of the load's own is caught.
        ilrec::pushError(IL_INVALID_PARAM);  // a stale error, older than the load
        c.script(path);
        testing::internal::CaptureStderr();
        // Even a failed load returns true; the failure shows only in the stderr line and in
        // glName.
        EXPECT_TRUE(texture.load(path));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the line begins with the path.
        EXPECT_EQ(err.rfind(std::string(path) + ": ", 0), 0u) << err;
        EXPECT_NE(err.find(c.errorText), std::string::npos) << err;
        // In the reload row this also shows that the name from the earlier good load is not kept.
        EXPECT_EQ(texture.glName, -1);
        EXPECT_EQ(ilGetError(), static_cast<ILenum>(IL_NO_ERROR));  // nothing left for the next report
        glrec::reset();
        texture.bind();
        EXPECT_EQ(glrec::texts(), (Texts{"glDisable(" + tex2D + ")"}));
    }
}

TEST_F(TextureTest, GoodLoadIsQuiet)
{
    Texture texture;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(texture.load("data/inicio/fondo.png"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(texture.glName, 101);
}

}  // namespace
