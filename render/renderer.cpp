// Renderer and Light: the cached GL state toggles, the 0-255 colour setters,
// the pixel-space 2D view and the eight light slots. Depends on GL and GLU
// (resolved by whoever links the toolkit).
#include "render/renderer.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <iterator>

namespace {
// Single precision on purpose: 255 * (1/255) rounds to exactly 1.0f.
constexpr float inverse255 = 1.0f / 255.0f;
constexpr int lightSlotCount = 8;

// The cached toggle: GL hears only about real changes.
void switchCapability(bool& cache, bool on, GLenum capability)
{
    if (cache == on) return;
    cache = on;
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

void switchWireframe(bool& cache, bool on)
{
    if (cache == on) return;
    cache = on;
    glPolygonMode(GL_FRONT_AND_BACK, on ? GL_LINE : GL_FILL);
}
}  // namespace

Renderer* Renderer::instance()
{
    static Renderer renderer;
    return &renderer;
}

// Created before main so every scene can reach it through one pointer.
Renderer* theRenderer = Renderer::instance();

int Renderer::init(int width, int height, int /*bits*/, int /*flags*/)
{
    width_ = width;
    height_ = height;
    return 0;
}

void Renderer::setDepthTest(bool on) { switchCapability(depthTest_, on, GL_DEPTH_TEST); }
void Renderer::enableLighting() { switchCapability(lighting_, true, GL_LIGHTING); }
void Renderer::disableLighting() { switchCapability(lighting_, false, GL_LIGHTING); }
void Renderer::enableFog() { switchCapability(fog_, true, GL_FOG); }
void Renderer::disableFog() { switchCapability(fog_, false, GL_FOG); }

void Renderer::setFogRange(float start, float end)
{
    fogStart_ = start;
    fogEnd_ = end;
    glFogf(GL_FOG_START, start);
    glFogf(GL_FOG_END, end);
    glFogi(GL_FOG_MODE, GL_LINEAR);
}

void Renderer::enableWireframe() { switchWireframe(wireframe_, true); }
void Renderer::disableWireframe() { switchWireframe(wireframe_, false); }

void Renderer::setFogColor(int r, int g, int b)
{
    fogColor_[0] = static_cast<float>(r) * inverse255;
    fogColor_[1] = static_cast<float>(g) * inverse255;
    fogColor_[2] = static_cast<float>(b) * inverse255;
    fogColor_[3] = 0;
    glFogfv(GL_FOG_COLOR, fogColor_);
}

void Renderer::setClearColor(int r, int g, int b)
{
    clearColor_[0] = static_cast<float>(r) * inverse255;
    clearColor_[1] = static_cast<float>(g) * inverse255;
    clearColor_[2] = static_cast<float>(b) * inverse255;
    clearColor_[3] = 1;
    glClearColor(clearColor_[0], clearColor_[1], clearColor_[2], clearColor_[3]);
}

void Renderer::clear() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT); }

void Renderer::begin2D(int width, int height)
{
    // The mapping sits on the modelview matrix; the projection stays identity.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluOrtho2D(0, width, height, 0);
}

int Renderer::findFreeLightSlot() const
{
    for (int i = 0; i < lightSlotCount; ++i)
        if (!lightSlotUsed_[i]) return i;
    return -1;
}

void Renderer::claimLightSlot(int index)
{
    if (index >= 0 && index < lightSlotCount) lightSlotUsed_[index] = true;
}

void Renderer::issueCachedState()
{
    depthTest_ ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    lighting_ ? glEnable(GL_LIGHTING) : glDisable(GL_LIGHTING);
    fog_ ? glEnable(GL_FOG) : glDisable(GL_FOG);
    glPolygonMode(GL_FRONT_AND_BACK, wireframe_ ? GL_LINE : GL_FILL);
}

void Renderer::restoreCaches(const Renderer& earlier)
{
    bool slots[lightSlotCount];
    std::copy(std::begin(lightSlotUsed_), std::end(lightSlotUsed_), slots);
    *this = earlier;
    std::copy(std::begin(slots), std::end(slots), lightSlotUsed_);
}

void Light::apply()
{
    if (!enabled) return;
    if (glIndex == -1) {
        glIndex = theRenderer->findFreeLightSlot();
        theRenderer->claimLightSlot(glIndex);
    }
    if (glIndex == -1) return;  // all eight slots are taken

    const GLenum light = GL_LIGHT0 + glIndex;
    glEnable(light);
    glLightfv(light, GL_POSITION, position);
    glLightfv(light, GL_DIFFUSE, diffuse.data());
    glLightfv(light, GL_AMBIENT, ambient.data());
    glLightfv(light, GL_SPECULAR, specular.data());
}
