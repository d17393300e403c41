// Renderer caches, colour conversions, the 2D view, light slots and the
// order of Light::apply, against the recording GL stand-in.
#include <GL/gl.h>

#include <functional>

#include "tests/render/render_fixture.h"

namespace {

using RendererTest = RenderTest;

TEST_F(RendererTest, IsCreatedBeforeMain)
{
    // The fixture's SetUp already assigns through this pointer, so it has to be set before any
    // test runs.
    ASSERT_NE(theRenderer, nullptr);
    EXPECT_EQ(theRenderer, Renderer::instance());
}

TEST_F(RendererTest, InitStoresTheWindowSize)
{
    EXPECT_EQ(theRenderer->init(800, 600, 32, 0), 0);
    EXPECT_EQ(theRenderer->width(), 800);
    EXPECT_EQ(theRenderer->height(), 600);
    // init only records the size: no GL call is made.
    EXPECT_TRUE(glrec::calls().empty());
}

// One cached switch: how to turn it on and off, and the single GL call expected from each
// direction.
struct Toggle {
    const char* name;
    std::function<void()> on, off;
    std::string onCall, offCall;
};

// Each toggle, switched on twice and off twice, reaches GL once each way.
TEST_F(RendererTest, CachedTogglesSkipRepeats)
{
    const std::string lighting = std::to_string(GL_LIGHTING), fog = std::to_string(GL_FOG);
    const std::string faces = std::to_string(GL_FRONT_AND_BACK);
    const Toggle toggles[] = {
        {"lighting", [] { theRenderer->enableLighting(); }, [] { theRenderer->disableLighting(); },
         "glEnable(" + lighting + ")", "glDisable(" + lighting + ")"},
        {"fog", [] { theRenderer->enableFog(); }, [] { theRenderer->disableFog(); }, "glEnable(" + fog + ")",
         "glDisable(" + fog + ")"},
        {"wireframe", [] { theRenderer->enableWireframe(); }, [] { theRenderer->disableWireframe(); },
         "glPolygonMode(" + faces + ", " + std::to_string(GL_LINE) + ")",
         "glPolygonMode(" + faces + ", " + std::to_string(GL_FILL) + ")"},
    };
    for (const Toggle& t : toggles) {
        SCOPED_TRACE(t.name);
        *theRenderer = Renderer();
        // Gives each row an empty list, so calls made by the previous switch are not counted
        // against this one.
        glrec::reset();
        // The start-up cache already says off, so this adds nothing and the first recorded call is
        // the one that switches on.
        t.off();  // already off at start-up
        t.on();
        t.on();
        t.off();
        t.off();
        EXPECT_EQ(glrec::texts(), (Texts{t.onCall, t.offCall}));
    }
}

// GL itself starts with the depth test off while the cache starts on. Asking for it straight after
// start-up therefore sends nothing; issueCachedState is what brings the two together.
TEST_F(RendererTest, DepthTestCacheStartsOn)
{
    theRenderer->setDepthTest(true);
    EXPECT_TRUE(glrec::calls().empty());
    theRenderer->setDepthTest(false);
    theRenderer->setDepthTest(false);
    theRenderer->setDepthTest(true);
    const std::string depth = std::to_string(GL_DEPTH_TEST);
    EXPECT_EQ(glrec::texts(), (Texts{"glDisable(" + depth + ")", "glEnable(" + depth + ")"}));
}

TEST_F(RendererTest, DirectGLCallLeavesTheCacheStale)
{
    glEnable(GL_LIGHTING);  // bypasses the Renderer
    glrec::reset();
    // The cache still says off, so the call is skipped and GL keeps its lighting on. Code that
    // changes this state directly must put it back itself or the cache no longer describes GL.
    theRenderer->disableLighting();
    EXPECT_TRUE(glrec::calls().empty());
    EXPECT_FALSE(theRenderer->lighting());
}

// A run started mid-demo brings GL in line with the caches, so the scene's
// own cached calls then mean what they say.
TEST_F(RendererTest, IssuingTheCachedStateMakesGLAgreeWithTheCaches)
{
    theRenderer->enableFog();
    theRenderer->enableWireframe();
    // enableWireframe has just issued a glPolygonMode of its own, which would make the count below
    // 2.
    glrec::reset();
    // Sends the states whether or not they changed, both those that are on and those that are off.
    theRenderer->issueCachedState();
    EXPECT_TRUE(glrec::isEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glrec::isEnabled(GL_LIGHTING));
    EXPECT_TRUE(glrec::isEnabled(GL_FOG));
    ASSERT_EQ(glrec::count("glPolygonMode"), 1u);
    EXPECT_TRUE(glrec::calls()[glrec::find("glPolygonMode")].is("glPolygonMode", {GL_FRONT_AND_BACK, GL_LINE}));
}

TEST_F(RendererTest, ColoursConvertFrom255WithExactOne)
{
    theRenderer->setFogColor(255, 0, 128);
    theRenderer->setClearColor(255, 0, 128);
    // Built with the same float steps as the expected conversion, a multiplication by 1/255,
    // because the recorded values are compared exactly. 128 gives about 0.50196.
    const float half = 128 * (1.0f / 255.0f);
    ASSERT_EQ(glrec::calls().size(), 2u);
    const glrec::Call& fog = glrec::calls()[0];
    EXPECT_EQ(fog.name, "glFogfv");
    EXPECT_EQ(fog.args, (std::vector<double>{GL_FOG_COLOR}));
    // The fog colour carries 0 as its fourth value, whereas the clear colour below carries 1.
    EXPECT_EQ(fog.data, (std::vector<double>{1.0, 0.0, half, 0.0}));
    EXPECT_NEAR(fog.data[2], 0.50196, 1e-5);
    EXPECT_EQ(fog.pointers[0], theRenderer->fogColor());  // handed over by address
    EXPECT_EQ(glrec::calls()[1].name, "glClearColor");
    EXPECT_EQ(glrec::calls()[1].args, (std::vector<double>{1.0, 0.0, half, 1.0}));
    EXPECT_EQ(theRenderer->clearColor()[3], 1.0f);
}

TEST_F(RendererTest, FogRangeIsAlwaysIssued)
{
    // Unlike the switches, the range is not compared with its last value, so the same pair sent
    // twice gives six calls.
    theRenderer->setFogRange(5, 50);
    theRenderer->setFogRange(5, 50);
    // The mode goes out with the range because GL uses start and end only for linear fog.
    const Texts once = {"glFogf(" + std::to_string(GL_FOG_START) + ", 5)", "glFogf(" + std::to_string(GL_FOG_END) + ", 50)",
                        "glFogi(" + std::to_string(GL_FOG_MODE) + ", " + std::to_string(GL_LINEAR) + ")"};
    Texts twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(glrec::texts(), twice);
    EXPECT_EQ(theRenderer->fogStart(), 5);
    EXPECT_EQ(theRenderer->fogEnd(), 50);
}

TEST_F(RendererTest, ClearAndBegin2D)
{
    theRenderer->clear();
    theRenderer->begin2D(640, 480);
    const std::string projection = std::to_string(GL_PROJECTION), modelview = std::to_string(GL_MODELVIEW);
    // gluOrtho2D is issued while the modelview is current, so the 2D mapping sits in that matrix
    // and the projection stays the identity. Loading an identity into the modelview afterwards
    // would lose the mapping. Unlike beginOverlay, nothing is pushed, so there is no earlier
    // matrix to return to.
    EXPECT_EQ(glrec::texts(),
              (Texts{"glClear(" + std::to_string(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT) + ")",
                     "glMatrixMode(" + projection + ")", "glLoadIdentity()", "glMatrixMode(" + modelview + ")",
                     "glLoadIdentity()", "gluOrtho2D(0, 640, 480, 0)"}));
}

TEST_F(RendererTest, ResetRestoresTheStartValues)
{
    theRenderer->setDepthTest(false);
    theRenderer->enableLighting();
    theRenderer->enableFog();
    theRenderer->enableWireframe();
    theRenderer->setFogRange(3, 4);
    // Takes the first slot, so that finding slot 0 free again at the end proves the slots were
    // reset too.
    theRenderer->claimLightSlot(0);
    *theRenderer = Renderer();
    EXPECT_TRUE(theRenderer->depthTest());
    EXPECT_FALSE(theRenderer->lighting());
    EXPECT_FALSE(theRenderer->fog());
    EXPECT_FALSE(theRenderer->wireframe());
    EXPECT_EQ(theRenderer->fogStart(), 0);
    EXPECT_EQ(theRenderer->fogEnd(), 100);
    EXPECT_EQ(theRenderer->findFreeLightSlot(), 0);
}

using LightTest = RenderTest;

TEST_F(LightTest, ApplySendsPositionAndColoursInOrder)
{
    Light light;
    light.position[0] = 1;
    light.position[1] = 2;
    light.position[2] = 3;
    // A fourth value of 0 makes the light directional in GL; it must arrive unchanged.
    light.position[3] = 0;
    light.diffuse.set(0.5f, 0.25f, 0.125f, 1);
    light.apply();
    const double l = GL_LIGHT0;
    const auto& c = glrec::calls();
    // One glEnable and four glLightfv calls.
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(c[0].text(), "glEnable(" + std::to_string(GL_LIGHT0) + ")");
    // The ambient row is the default colour, as the test sets only position and diffuse. It is
    // written 0.2f because the recorder holds floats widened to double, and 0.2f widened is not
    // equal to the double 0.2.
    const struct {
        GLenum pname;
        std::vector<double> values;
    } expected[] = {
        {GL_POSITION, {1, 2, 3, 0}},
        {GL_DIFFUSE, {0.5, 0.25, 0.125, 1}},
        {GL_AMBIENT, {0.2f, 0.2f, 0.2f, 1}},
        {GL_SPECULAR, {1, 1, 1, 1}},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        // Offset by one, as entry 0 is the glEnable.
        EXPECT_EQ(c[i + 1].name, "glLightfv");
        EXPECT_EQ(c[i + 1].args, (std::vector<double>{l, static_cast<double>(expected[i].pname)}));
        EXPECT_EQ(c[i + 1].data, expected[i].values);
    }
}

TEST_F(LightTest, NineLightsGetSlotsInOrderOfFirstApply)
{
    Light lights[9];
    // Applied from the last to the first: the slot follows the apply order.
    for (int i = 8; i >= 0; --i) lights[i].apply();
    // lights[8] is applied first and gets slot 0, lights[1] is applied eighth and gets slot 7.
    for (int i = 8; i >= 1; --i) EXPECT_EQ(lights[i].glIndex, 8 - i) << i;
    // -1 stands for no slot, both in the light and in the answer of findFreeLightSlot.
    EXPECT_EQ(lights[0].glIndex, -1);
    EXPECT_EQ(theRenderer->findFreeLightSlot(), -1);
    std::vector<double> enabled;
    for (const glrec::Call& c : glrec::calls())
        if (c.name == "glEnable") enabled.push_back(c.args[0]);
    EXPECT_EQ(enabled, (std::vector<double>{GL_LIGHT0, GL_LIGHT1, GL_LIGHT2, GL_LIGHT3, GL_LIGHT4, GL_LIGHT5,
                                            GL_LIGHT6, GL_LIGHT7}));
    // Eight lights with four parameters each; the ninth adds none.
    EXPECT_EQ(glrec::count("glLightfv"), 32u);

    // The ninth is never sent; the others keep their slots.
    glrec::reset();
    lights[0].apply();
    EXPECT_TRUE(glrec::calls().empty());
    // A light that already holds a slot sends everything again under the same index and does not
    // look for a new one.
    lights[8].apply();
    EXPECT_EQ(glrec::calls().front().text(), "glEnable(" + std::to_string(GL_LIGHT0) + ")");
    EXPECT_EQ(lights[8].glIndex, 0);
}

TEST_F(LightTest, DisabledLightClaimsNothingUntilEnabled)
{
    Light first, second;
    // The slot is claimed in apply, not on construction. Since the disabled light is passed over,
    // second takes 0 and first gets 1 once it is enabled.
    first.enabled = false;
    first.apply();
    EXPECT_EQ(first.glIndex, -1);
    EXPECT_TRUE(glrec::calls().empty());
    second.apply();
    EXPECT_EQ(second.glIndex, 0);
    first.enabled = true;
    first.apply();
    EXPECT_EQ(first.glIndex, 1);
}

// An index outside 0-7 must not land on the neighbouring fields.
TEST_F(LightTest, ClaimingAnInvalidSlotChangesNothing)
{
    // Just past the last slot, just before the first, and far outside.
    for (int index : {8, -1, 100}) {
        SCOPED_TRACE(index);
        *theRenderer = Renderer();
        glrec::reset();
        theRenderer->claimLightSlot(index);
        EXPECT_EQ(theRenderer->findFreeLightSlot(), 0);
        EXPECT_FALSE(theRenderer->lighting());
        EXPECT_FALSE(theRenderer->fog());
        EXPECT_TRUE(theRenderer->depthTest());
        theRenderer->enableLighting();
        theRenderer->enableFog();
        // Both switches reach GL only if their caches still say off, so a stray write that had set
        // either one would leave fewer than two calls.
        EXPECT_EQ(glrec::count("glEnable"), 2u);
    }
}

}  // namespace
