// Software renderer for checking models without a GPU: z-buffered
// triangles, per-pixel fixed-function style lighting (one positional light
// at the eye, single-sided like OpenGL's default light model), optional
// back-face culling and linear fog. Depends on model_math.h and nafwriter.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/modelgen/model_math.h"
#include "tools/nafwriter/naf_writer.h"

struct RasterView {
    Vector3 eye, target, up{0, 1, 0};
    float fieldOfView = 60;  // vertical, degrees
    float aspect = 4.0f / 3.0f;
    float nearClip = 1, farClip = 1000;
};

struct RasterLight {
    NafColor ambient{0.2f, 0.2f, 0.2f, 1};
    NafColor diffuse{1, 1, 1, 1};
    NafColor specular{1, 1, 1, 1};
};

// RGB picture, row 0 at texture coordinate t = 0 (the bottom, as in OpenGL).
struct RasterTexture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

struct RasterFog {
    bool enabled = false;
    float start = 0, end = 1;
    NafColor color;
};

class SoftRaster {
public:
    // Renders at `supersample` times the size and averages down on output.
    SoftRaster(int width, int height, int supersample);

    void clear(const NafColor& background);
    void setView(const RasterView& view);
    void setLight(const RasterLight& light) { light_ = light; }
    void setFog(const RasterFog& fog) { fog_ = fog; }
    void setCulling(bool cullBack) { cullBack_ = cullBack; }

    // flipNormals negates every normal as it is drawn (the character scene).
    // A sphere map modulates the lit colour as GL_SPHERE_MAP texture
    // generation with GL_MODULATE would.
    void draw(const NafModel& model, bool flipNormals, const RasterTexture* sphereMap = nullptr);

    // width * height * 3 bytes, rows top to bottom.
    std::vector<uint8_t> pixels() const;

private:
    struct EyeVertex {
        Vector3 position;  // eye space
        Vector3 normal;    // eye space
    };
    void drawTriangle(const EyeVertex (&corners)[3], const NafMaterial& material);
    void fillTriangle(const EyeVertex (&corners)[3], const NafMaterial& material);
    Vector3 shade(const Vector3& position, Vector3 normal, const NafMaterial& material) const;
    Vector3 sphereTexel(const Vector3& position, const Vector3& normal) const;

    int width_, height_, scale_;
    int fullWidth_, fullHeight_;
    std::vector<Vector3> color_;
    std::vector<float> depth_;  // 1 / distance; 0 is empty
    Vector3 right_, up_, back_, eye_;
    float focal_ = 1, aspect_ = 1, near_ = 1, far_ = 1000;
    RasterLight light_;
    RasterFog fog_;
    bool cullBack_ = false;
    const RasterTexture* sphereMap_ = nullptr;
};
