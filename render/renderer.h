// Renderer: the one door through which the demo toggles the GL state that
// scenes switch often (depth test, lighting, fog, polygon mode). It skips
// redundant calls by comparing with what it last set. Light: a fixed-function
// light that claims one of the eight GL light slots on its first apply.
#pragma once

#include "render/color.h"

class Renderer {
public:
    // The demo's one, made before the program starts.
    static Renderer* instance();
    // The start-up values: caches as a new GL context has them, except the
    // depth test, believed on; no light slot taken; no window size yet.
    Renderer() = default;

    int init(int width, int height, int bits, int flags);
    int width() const { return width_; }
    int height() const { return height_; }

    void setDepthTest(bool on);
    void enableLighting();
    void disableLighting();
    void enableFog();
    void disableFog();
    void setFogRange(float start, float end);
    void enableWireframe();
    void disableWireframe();
    void setFogColor(int r, int g, int b);    // 0-255
    void setClearColor(int r, int g, int b);  // 0-255
    void clear();
    void begin2D(int width, int height);

    int findFreeLightSlot() const;
    void claimLightSlot(int index);

    // What the caches hold; tests and the capture report read them.
    bool depthTest() const { return depthTest_; }
    bool lighting() const { return lighting_; }
    bool fog() const { return fog_; }
    bool wireframe() const { return wireframe_; }
    const float* clearColor() const { return clearColor_; }
    const float* fogColor() const { return fogColor_; }
    float fogStart() const { return fogStart_; }
    float fogEnd() const { return fogEnd_; }

    // Makes GL hold what the caches believe. Whatever draws before the
    // title has started needs it (the model viewer): the depth-test cache
    // starts out believing "on", and only the title's start brings GL and
    // the cache together.
    void issueCachedState();
    // The caches as `earlier` held them, for GL state put back to that
    // moment; the light slots taken since stay taken.
    void restoreCaches(const Renderer& earlier);

private:
    int width_ = 0, height_ = 0;
    bool depthTest_ = true;  // believed on, though GL starts with it off
    bool lighting_ = false;
    bool lightSlotUsed_[8] = {};
    bool fog_ = false;
    bool wireframe_ = false;
    float clearColor_[4] = {0, 0, 0, 1};
    float fogColor_[4] = {0, 0, 0, 0};
    float fogStart_ = 0, fogEnd_ = 100;
};

extern Renderer* theRenderer;

class Light {
public:
    float position[4] = {0, 0, 0, 1};
    bool enabled = true;
    int glIndex = -1;
    Color ambient{0.2f, 0.2f, 0.2f, 1};
    Color diffuse{0.6f, 0.6f, 0.6f, 1};
    Color specular{1, 1, 1, 1};

    void apply();
};
