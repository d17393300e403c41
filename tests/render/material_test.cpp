// Material::apply with lighting on and off (as the Renderer's cache says),
// with and without a texture.
#include <GL/gl.h>

#include "render/material.h"
#include "render/texture.h"
#include "tests/render/render_fixture.h"

namespace {

using MaterialTest = RenderTest;

// One recorded GL call: args holds the scalar arguments, data the values behind a pointer
// argument, such as the four floats of a colour.
struct Expected {
    std::string name;
    std::vector<double> args, data;
};

// Compares the whole recording, so an extra call fails as surely as a missing one. The count is
// asserted first because the loop indexes both lists; that assertion leaves only this helper, not
// the calling test.
void expectCalls(const std::vector<Expected>& expected)
{
    const auto& calls = glrec::calls();
    ASSERT_EQ(calls.size(), expected.size()) << testing::PrintToString(glrec::texts());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(calls[i].text());
        EXPECT_EQ(calls[i].name, expected[i].name);
        EXPECT_EQ(calls[i].args, expected[i].args);
        EXPECT_EQ(calls[i].data, expected[i].data);
    }
}

TEST_F(MaterialTest, AppliesByTheLightingCache)
{
    Texture texture;
    texture.load("data/skin.png");
    // Read after load(), which is what gives the texture its GL name; a double because the
    // recorder keeps arguments as doubles.
    const double name = texture.glName;
    const double faces = GL_FRONT_AND_BACK;
    // The colours are sums of powers of two, so they pass from float to double exactly and can be
    // compared with plain equality.
    const std::vector<Expected> lit = {
        {"glMaterialfv", {faces, GL_DIFFUSE}, {0.5, 0.25, 0.75, 0.5}},
        {"glMaterialfv", {faces, GL_SPECULAR}, {0.125, 0.25, 0.375, 1}},
        {"glMaterialfv", {faces, GL_AMBIENT}, {0.0625, 0.125, 0.25, 1}},
        {"glMaterialf", {faces, GL_SHININESS, 24}, {}},
    };
    const std::vector<Expected> unlit = {{"glColor4fv", {}, {0.5, 0.25, 0.75, 0.5}}};
    const std::vector<Expected> bind = {
        {"glDisable", {GL_TEXTURE_GEN_S}, {}},
        {"glDisable", {GL_TEXTURE_GEN_T}, {}},
        {"glEnable", {GL_TEXTURE_2D}, {}},
        {"glBindTexture", {GL_TEXTURE_2D, name}, {}},
    };
    for (bool lighting : {true, false}) {
        for (bool textured : {false, true}) {
            SCOPED_TRACE(std::string(lighting ? "lit" : "unlit") + (textured ? ", textured" : ""));
            *theRenderer = Renderer();
            // Enabled before the reset so that any GL calls it makes stay out of the comparison.
            // The renderer was replaced just above, so lighting from an earlier round does not
            // carry over.
            if (lighting) theRenderer->enableLighting();
            glrec::reset();
            Material material;
            material.diffuse.set(0.5f, 0.25f, 0.75f, 0.5f);
            material.specular.set(0.125f, 0.25f, 0.375f, 1);
            material.ambient.set(0.0625f, 0.125f, 0.25f, 1);
            material.shininess = 24;
            if (textured) material.texture = &texture;
            material.apply();
            std::vector<Expected> expected = lighting ? lit : unlit;
            // The texture calls must follow the colour calls, in both lighting states.
            if (textured) expected.insert(expected.end(), bind.begin(), bind.end());
            expectCalls(expected);
        }
    }
}

// Enabling GL_LIGHTING straight through GL bypasses the Renderer's cache, and apply() goes by the
// cache: it still takes the unlit path and sends one glColor4fv with the default diffuse colour.
TEST_F(MaterialTest, DirectGLLightingStillGetsTheColour)
{
    glEnable(GL_LIGHTING);
    glrec::reset();
    Material material;
    material.apply();
    expectCalls({{"glColor4fv", {}, {0.8f, 0.8f, 0.8f, 1}}});
}

// A texture that was set but never loaded must not be bound; the single glDisable keeps a
// previously bound picture from showing on this material.
TEST_F(MaterialTest, UnloadedTextureSwitchesTexturingOff)
{
    Texture never;
    Material material;
    material.texture = &never;
    material.apply();
    expectCalls({{"glColor4fv", {}, {0.8f, 0.8f, 0.8f, 1}}, {"glDisable", {GL_TEXTURE_2D}, {}}});
}

}  // namespace
