// nafview: draws a NAF model with the demo's own classes (GroupNode, Mesh,
// Material, Camera, Light) from several sides into an offscreen GL window
// and saves each view as a PNG, for looking at models without the demo.
// Depends on platform (window), geometry, render and DevIL (saving).
#include <GL/gl.h>
#include <IL/il.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "geometry/group_node.h"
#include "geometry/mesh.h"
#include "platform/offline_platform.h"
#include "platform/platform.h"
#include "render/camera.h"
#include "render/renderer.h"
#include "render/texture.h"

namespace {

constexpr int viewWidth = 640, viewHeight = 480;

struct View {
    const char* name;
    Vector3 direction;  // from the model's centre towards the eye
    Vector3 up;
};

// Outside views look at the model from a distance; inside views stand at
// its centre and look outwards (rooms and tunnels).
constexpr View outsideViews[] = {
    {"front", {0, 0, 1}, {0, 1, 0}},  {"back", {0, 0, -1}, {0, 1, 0}},   {"left", {-1, 0, 0}, {0, 1, 0}},
    {"right", {1, 0, 0}, {0, 1, 0}},  {"top", {0, 1, 0}, {0, 0, -1}},    {"threequarter", {1, 0.7f, 1}, {0, 1, 0}},
};
constexpr View insideViews[] = {
    {"in_front", {0, 0, -1}, {0, 1, 0}}, {"in_back", {0, 0, 1}, {0, 1, 0}}, {"in_left", {-1, 0, 0}, {0, 1, 0}},
    {"in_right", {1, 0, 0}, {0, 1, 0}},  {"in_up", {0, 1, 0}, {0, 0, 1}},   {"in_down", {0, -1, 0}, {0, 0, -1}},
};

bool savePng(const std::string& path) {
    std::vector<unsigned char> pixels(static_cast<size_t>(viewWidth) * viewHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, viewWidth, viewHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    // GL rows come bottom first, which is DevIL's own default origin.
    ilTexImage(viewWidth, viewHeight, 1, 3, IL_RGB, IL_UNSIGNED_BYTE, pixels.data());
    ilEnable(IL_FILE_OVERWRITE);
    const bool ok = ilSaveImage(path.c_str()) == IL_TRUE;
    ilDeleteImages(1, &image);
    if (!ok) std::fprintf(stderr, "nafview: %s: cannot write the picture\n", path.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    bool inside = false, wireframe = false, flip = false, placed = false;
    Vector3 standpoint;
    std::vector<const char*> positional;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--inside") == 0) inside = true;
        else if (std::strcmp(argv[i], "--at") == 0 && i + 3 < argc) {
            standpoint = {std::strtof(argv[i + 1], nullptr), std::strtof(argv[i + 2], nullptr),
                          std::strtof(argv[i + 3], nullptr)};
            inside = placed = true;
            i += 3;
        }
        else if (std::strcmp(argv[i], "--wireframe") == 0) wireframe = true;
        else if (std::strcmp(argv[i], "--flip") == 0) flip = true;
        else positional.push_back(argv[i]);
    }
    if (positional.size() != 2) {
        std::fprintf(stderr,
                     "usage: nafview [--inside | --at X Y Z] [--wireframe] [--flip] FILE.naf OUT_PREFIX\n"
                     "Writes OUT_PREFIX_<view>.png for six views around the model; with --inside,\n"
                     "six views outwards from its centre (from X Y Z with --at). --flip negates\n"
                     "the normals after loading, as the character room does with its character.\n");
        return 2;
    }
    const char* path = positional[0];
    const std::string prefix = positional[1];

    std::string error;
    if (!useOfflinePlatform(OfflineSettings{}, error)) {  // no display needed
        std::fprintf(stderr, "nafview: %s\n", error.c_str());
        return 1;
    }
    if (!createAppWindow("nafview", viewWidth, viewHeight, 32, AppFlagOpenGL)) {
        std::fprintf(stderr, "nafview: cannot open an OpenGL window\n");
        return 1;
    }
    theRenderer->init(viewWidth, viewHeight, 32, 0);
    startImageLibrary();

    GroupNode node;
    if (!node.loadNaf(path)) return 1;
    if (flip) node.flipNormals();
    float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
    for (SceneObject* child : node.children) {
        const auto* mesh = static_cast<const Mesh*>(child);
        for (int i = 0; i < mesh->vertexCount; ++i) {
            const float* p = &mesh->vertices()[i].x;
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], p[k]);
                high[k] = std::max(high[k], p[k]);
            }
        }
    }
    if (low[0] > high[0]) {
        std::fprintf(stderr, "nafview: %s: no vertices to draw\n", path);
        return 1;
    }
    const Vector3 centre{(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2};
    const Vector3 half{(high[0] - low[0]) / 2, (high[1] - low[1]) / 2, (high[2] - low[2]) / 2};
    const float radius = std::max(std::sqrt(dot(half, half)), 1e-3f);
    std::printf("%s: centre (%g, %g, %g), radius %g\n", path, centre.x, centre.y, centre.z, radius);

    glViewport(0, 0, viewWidth, viewHeight);
    theRenderer->setClearColor(40, 48, 64);
    theRenderer->setDepthTest(false);  // GL starts with it off; the cache believes otherwise
    theRenderer->setDepthTest(true);
    theRenderer->enableLighting();
    if (wireframe) theRenderer->enableWireframe();
    glShadeModel(GL_SMOOTH);
    glColor4f(1, 1, 1, 1);

    Camera camera;
    camera.setFieldOfView(50);
    camera.setAspect(static_cast<float>(viewWidth) / viewHeight);
    camera.setClipRange(radius * 0.01f, radius * 10);
    Light light;

    bool ok = true;
    for (const View& view : inside ? insideViews : outsideViews) {
        Vector3 d = view.direction;
        const float length = std::sqrt(dot(d, d));
        d = d * (1 / length);
        const Vector3 from = placed ? standpoint : centre;
        const Vector3 eye = inside ? from : centre + d * (radius * 2.4f);
        const Vector3 target = inside ? from + d : centre;
        camera.setPosition(eye);
        camera.setTarget(target);
        camera.setUp(view.up);
        theRenderer->clear();
        camera.apply();
        // Outside, a light over the viewer's shoulder; inside, a lamp at the eye.
        const Vector3 lamp = inside ? eye : eye + view.up * radius + Vector3{radius * 0.5f, 0, 0};
        light.position[0] = lamp.x;
        light.position[1] = lamp.y;
        light.position[2] = lamp.z;
        light.position[3] = 1;
        light.apply();
        node.draw(0);
        glFinish();
        const std::string out = prefix + "_" + view.name + ".png";
        ok = savePng(out) && ok;
        swapAppBuffers();
    }
    destroyAppWindow();
    return ok ? 0 : 1;
}
