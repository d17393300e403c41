// Software renderer: near-plane clipping in eye space, edge-function
// rasterisation with perspective-correct attributes, Blinn-Phong lighting
// per pixel as OpenGL would light per vertex. Depends on model_math.h.
#include "tools/modelgen/soft_raster.h"

#include <algorithm>
#include <cmath>

// Draws models into a supersampled colour buffer and averages it down to 8-bit RGB. Triangles are
// moved into eye space, clipped at the near plane, projected and filled pixel by pixel, with
// lighting, sphere map and fog worked out where the depth test passes. The depth buffer holds the
// reciprocal of the eye distance, so larger means nearer. Set the view and clear the buffers
// before drawing; successive draws then share both buffers until pixels() reads the colours out.
SoftRaster::SoftRaster(int width, int height, int supersample)
    : width_(width), height_(height), scale_(std::max(1, supersample)),
      fullWidth_(width * scale_), fullHeight_(height * scale_),
      color_(static_cast<size_t>(fullWidth_) * fullHeight_), depth_(color_.size(), 0)
{
}

void SoftRaster::clear(const NafColor& background)
{
    std::fill(color_.begin(), color_.end(), Vector3(background.r, background.g, background.b));
    // Zero is the reciprocal of an infinite distance, so anything in range beats it.
    std::fill(depth_.begin(), depth_.end(), 0.0f);
}

void SoftRaster::setView(const RasterView& view)
{
    eye_ = view.eye;
    // The camera looks along the negative of this axis, so points in front of it have negative eye
    // z.
    back_ = unitOf(view.eye - view.target);
    right_ = unitOf(crossOf(view.up, back_));
    up_ = crossOf(back_, right_);
    // Dividing by 360 both halves the angle and turns degrees into radians: 90 degrees gives tan
    // 45 and a focal length of 1.
    focal_ = 1.0f / std::tan(view.fieldOfView * pi / 360.0f);
    aspect_ = view.aspect;
    near_ = view.nearClip;
    far_ = view.farClip;
}

void SoftRaster::draw(const NafModel& model, bool flipNormals, const RasterTexture* sphereMap)
{
    // A missing or empty map becomes null, which shade() takes as no texture.
    sphereMap_ = sphereMap && sphereMap->width > 0 && sphereMap->height > 0 ? sphereMap : nullptr;
    const float sign = flipNormals ? -1.0f : 1.0f;
    for (const NafMesh& mesh : model.meshes) {
        const NafMaterial fallback;
        const NafMaterial& material =
            mesh.material >= 0 && static_cast<size_t>(mesh.material) < model.materials.size() ? model.materials[mesh.material]
                                                                                            : fallback;
        std::vector<EyeVertex> eyeVertices(mesh.vertices.size());
        for (size_t i = 0; i < mesh.vertices.size(); ++i) {
            const NafVertex& v = mesh.vertices[i];
            const Vector3 p = Vector3(v.x, v.y, v.z) - eye_;
            // Normals are directions, so they are turned into eye space below without subtracting
            // the eye position.
            const Vector3 n = Vector3(v.nx, v.ny, v.nz) * sign;
            eyeVertices[i] = {{dot(p, right_), dot(p, up_), dot(p, back_)}, {dot(n, right_), dot(n, up_), dot(n, back_)}};
        }
        // Written as t + 2 so that an empty index list does not wrap below zero and a leftover of
        // one or two indices is ignored.
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            const EyeVertex corners[3] = {eyeVertices[mesh.indices[t]], eyeVertices[mesh.indices[t + 1]],
                                          eyeVertices[mesh.indices[t + 2]]};
            drawTriangle(corners, material);
        }
    }
}

void SoftRaster::drawTriangle(const EyeVertex (&corners)[3], const NafMaterial& material)
{
    // Clip against the near plane z = -near (eye space looks down -z).
    const auto inside = [this](const EyeVertex& v) { return v.position.z <= -near_; };
    // Cutting a triangle with one plane leaves at most four corners.
    EyeVertex polygon[4];
    int count = 0;
    for (int k = 0; k < 3; ++k) {
        const EyeVertex& a = corners[k];
        const EyeVertex& b = corners[(k + 1) % 3];
        if (inside(a)) polygon[count++] = a;
        if (inside(a) != inside(b)) {
            // The two ends lie on different sides, so the divisor is not zero. With near 1, a at z
            // = -3 and b at z = 1, s is 2 / 4 = 0.5 and the new corner lands on z = -1.
            const float s = (-near_ - a.position.z) / (b.position.z - a.position.z);
            polygon[count++] = {lerpOf(a.position, b.position, s), lerpOf(a.normal, b.normal, s)};
        }
    }
    // Fans the polygon out from its first corner: three corners give one triangle, four give two,
    // and a triangle wholly in front of the near plane gives none.
    for (int k = 1; k + 1 < count; ++k) {
        const EyeVertex piece[3] = {polygon[0], polygon[k], polygon[k + 1]};
        fillTriangle(piece, material);
    }
}

void SoftRaster::fillTriangle(const EyeVertex (&corners)[3], const NafMaterial& material)
{
    float sx[3], sy[3], invW[3];
    for (int k = 0; k < 3; ++k) {
        const Vector3& p = corners[k].position;
        // Clipping must come first: with a positive near distance it keeps -p.z above zero, so
        // this division is defined.
        invW[k] = 1.0f / -p.z;
        // With focal length and aspect 1, a point at x = 1, z = -2 lands at 0.5 + 0.5 * 0.5 = 0.75
        // of the width.
        sx[k] = (0.5f + 0.5f * focal_ / aspect_ * p.x * invW[k]) * fullWidth_;
        sy[k] = (0.5f - 0.5f * focal_ * p.y * invW[k]) * fullHeight_;
    }
    // Screen y runs down, so counter-clockwise faces have negative area here.
    const float area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
    // Triangles seen edge-on are dropped whatever the culling setting, since the weights below
    // divide by the area.
    if (area == 0 || (cullBack_ && area > 0)) return;

    // The bounding box is cut to the buffer; for a triangle wholly off screen the range comes out
    // empty or its pixels fail the weight test.
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({sx[0], sx[1], sx[2]}))));
    const int x1 = std::min(fullWidth_ - 1, static_cast<int>(std::ceil(std::max({sx[0], sx[1], sx[2]}))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({sy[0], sy[1], sy[2]}))));
    const int y1 = std::min(fullHeight_ - 1, static_cast<int>(std::ceil(std::max({sy[0], sy[1], sy[2]}))));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            float w[3];
            for (int k = 0; k < 3; ++k) {
                const int a = (k + 1) % 3, b = (k + 2) % 3;
                // Each weight is the signed area opposite its corner as a share of the whole.
                // Dividing by the signed area makes the weights positive inside for either
                // winding, so back faces fill too when culling is off.
                w[k] = ((sx[b] - sx[a]) * (py - sy[a]) - (px - sx[a]) * (sy[b] - sy[a])) / area;
            }
            if (w[0] < 0 || w[1] < 0 || w[2] < 0) continue;
            // The reciprocal of the distance is linear across the screen, unlike the distance
            // itself, so plain screen weights are right for it.
            const float depth = w[0] * invW[0] + w[1] * invW[1] + w[2] * invW[2];
            const size_t pixel = static_cast<size_t>(y) * fullWidth_ + x;
            // On a tie the surface drawn first stays. The second test drops what lies beyond the
            // far distance.
            if (depth <= depth_[pixel] || depth < 1.0f / far_) continue;
            depth_[pixel] = depth;
            Vector3 position, normal;
            for (int k = 0; k < 3; ++k) {
                // Corrects the screen weights for perspective. Halfway between corners with
                // reciprocals 1 and 0.25 the depth is 0.625, so the weights become 0.8 and 0.2 in
                // favour of the nearer corner.
                const float weight = w[k] * invW[k] / depth;
                position = position + corners[k].position * weight;
                normal = normal + corners[k].normal * weight;
            }
            color_[pixel] = shade(position, normal, material);
        }
    }
}

Vector3 SoftRaster::shade(const Vector3& position, Vector3 normal, const NafMaterial& m) const
{
    // Blending unit normals between corners shortens them, so the length is restored before
    // lighting.
    normal = unitOf(normal);
    const Vector3 toLight = unitOf(position * -1.0f);  // the light sits at the eye
    const float diffuse = std::max(0.0f, dot(normal, toLight));
    float specular = 0;
    // A surface turned away from the light gets no highlight, even where the half vector would
    // still give one.
    if (diffuse > 0) {
        const Vector3 half = unitOf(toLight + Vector3(0, 0, 1));  // infinite viewer, as OpenGL's default
        specular = std::pow(std::max(0.0f, dot(normal, half)), std::max(1.0f, m.shininess));
    }
    constexpr float sceneAmbient = 0.2f;
    const auto channel = [&](float ambient, float lightAmbient, float diffuseColor, float lightDiffuse, float specularColor,
                             float lightSpecular) {
        return ambient * (sceneAmbient + lightAmbient) + diffuseColor * lightDiffuse * diffuse +
               specularColor * lightSpecular * specular;
    };
    Vector3 c(channel(m.ambient.r, light_.ambient.r, m.diffuse.r, light_.diffuse.r, m.specular.r, light_.specular.r),
              channel(m.ambient.g, light_.ambient.g, m.diffuse.g, light_.diffuse.g, m.specular.g, light_.specular.g),
              channel(m.ambient.b, light_.ambient.b, m.diffuse.b, light_.diffuse.b, m.specular.b, light_.specular.b));
    if (sphereMap_) {
        // OpenGL clamps the lit colour before the texture stage multiplies it.
        const Vector3 texel = sphereTexel(position, normal);
        c = Vector3(std::min(c.x, 1.0f) * texel.x, std::min(c.y, 1.0f) * texel.y, std::min(c.z, 1.0f) * texel.z);
    }
    if (fog_.enabled) {
        const float distance = -position.z;
        // The share of surface colour left: with start 100 and end 300, a distance of 150 gives
        // 150 / 200 = 0.75. Fog is mixed in after the texture, so the map does not tint it.
        const float f = std::clamp((fog_.end - distance) / (fog_.end - fog_.start), 0.0f, 1.0f);
        c = c * f + Vector3(fog_.color.r, fog_.color.g, fog_.color.b) * (1 - f);
    }
    return c;
}

Vector3 SoftRaster::sphereTexel(const Vector3& position, const Vector3& normal) const
{
    const Vector3 u = unitOf(position);
    const Vector3 r = u - normal * (2 * dot(normal, u));
    // Sphere map lookup as OpenGL defines it. A surface squarely facing the eye reflects to (0, 0,
    // 1), so m is 4 and the lookup hits the centre of the map.
    const float m = 2 * std::sqrt(r.x * r.x + r.y * r.y + (r.z + 1) * (r.z + 1));
    // Happens when the reflection points straight away from the eye; white leaves the lit colour
    // unchanged.
    if (m == 0) return {1, 1, 1};
    const float s = r.x / m + 0.5f, t = r.y / m + 0.5f;
    const RasterTexture& map = *sphereMap_;
    // A coordinate of exactly 1 would index one past the last column, so it is clamped.
    const int x = std::clamp(static_cast<int>(s * static_cast<float>(map.width)), 0, map.width - 1);
    const int y = std::clamp(static_cast<int>(t * static_cast<float>(map.height)), 0, map.height - 1);
    const uint8_t* texel = map.rgb.data() + (static_cast<size_t>(y) * map.width + x) * 3;
    return {texel[0] / 255.0f, texel[1] / 255.0f, texel[2] / 255.0f};
}

std::vector<uint8_t> SoftRaster::pixels() const
{
    std::vector<uint8_t> out(static_cast<size_t>(width_) * height_ * 3);
    const float share = 1.0f / static_cast<float>(scale_ * scale_);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            Vector3 sum;
            for (int dy = 0; dy < scale_; ++dy) {
                for (int dx = 0; dx < scale_; ++dx) {
                    const Vector3& c = color_[static_cast<size_t>(y * scale_ + dy) * fullWidth_ + x * scale_ + dx];
                    // Clamped per sample, before averaging, so an overbright sample cannot
                    // outweigh its neighbours. In a 2 by 2 block one sample of 4 and three of 0
                    // give 0.25, stored as 64, not full white.
                    sum = sum + Vector3(std::clamp(c.x, 0.0f, 1.0f), std::clamp(c.y, 0.0f, 1.0f), std::clamp(c.z, 0.0f, 1.0f));
                }
            }
            const size_t at = (static_cast<size_t>(y) * width_ + x) * 3;
            out[at] = static_cast<uint8_t>(std::lround(sum.x * share * 255));
            out[at + 1] = static_cast<uint8_t>(std::lround(sum.y * share * 255));
            out[at + 2] = static_cast<uint8_t>(std::lround(sum.z * share * 255));
        }
    }
    return out;
}
