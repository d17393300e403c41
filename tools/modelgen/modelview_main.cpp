// modelview: draws NAF models to a PNG with the software renderer, to look
// at them from outside (--orbit) or from the scenes' own cameras (--tunnel,
// --room, --room-back, --low-orbit), optionally sphere-mapped with the scene's picture.
// Depends on the model kit, soft_raster, the shared PNG writer and DevIL (pictures).
#include <IL/il.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/png_writer.h"
#include "tools/modelgen/flight_paths.h"
#include "tools/modelgen/mesh_builder.h"
#include "tools/modelgen/naf_parse.h"
#include "tools/modelgen/soft_raster.h"

namespace {

// Renders parsed models into one picture in a single pass from arguments to PNG. The arguments are
// handled in order and fill the camera, fog, light and model list, so a later option overrides
// what an earlier preset set, and --flip and --sphere wait for the next model file. What depends
// on the complete set, the aspect ratio and the orbit camera, is worked out after the loop. The
// rasterizer then gets its settings before the models are drawn and the pixels written.
constexpr const char* usage =
    "usage: modelview [options] OUT.png [--flip] FILE.naf [[--flip] FILE.naf ...]\n"
    "  --orbit YAW PITCH     degrees, around the first model's bounds (default 30 15)\n"
    "  --distance D          orbit distance (default: the model fills the view)\n"
    "  --eye X Y Z --target X Y Z [--up X Y Z]\n"
    "  --tunnel T            the tunnel flight's camera at T seconds, with its fog and light\n"
    "  --room D / --room-back D   the room flight's main / inset camera at D seconds into the shot\n"
    "  --low-orbit A         the character's low orbit camera at angle A (radians)\n"
    "  --fog START END R G B, --no-fog, --background R G B (0-255)\n"
    "  --fov DEG, --near N, --far F, --aspect A, --size W H, --cull\n"
    "  --flip                the next model's normals are flipped as it is drawn\n"
    "  --sphere PICTURE      the next model is sphere-mapped with the picture (PNG or JPEG)\n";

struct Model {
    NafModel model;
    bool flip = false;
    RasterTexture sphereMap;
};

// Decoded with the first row at the bottom, as OpenGL takes a texture.
bool loadPicture(const char* path, RasterTexture& out)
{
    // The comma expression sets DevIL up once, on the first call. IL_ORIGIN_SET has to be enabled
    // for the origin below to take effect on loading.
    static const bool started = (ilInit(), ilEnable(IL_ORIGIN_SET), ilOriginFunc(IL_ORIGIN_LOWER_LEFT), true);
    (void)started;
    const ILuint image = ilGenImage();
    ilBindImage(image);
    const bool ok = ilLoadImage(path) && ilConvertImage(IL_RGB, IL_UNSIGNED_BYTE);
    if (ok) {
        out.width = ilGetInteger(IL_IMAGE_WIDTH);
        out.height = ilGetInteger(IL_IMAGE_HEIGHT);
        const ILubyte* data = ilGetData();
        // Copied before ilDeleteImage, which frees the data. The conversion to 8-bit RGB makes it
        // 3 bytes a pixel: 256 x 128 gives 98304.
        out.rgb.assign(data, data + static_cast<size_t>(out.width) * out.height * 3);
    }
    ilDeleteImage(image);
    if (!ok) std::fprintf(stderr, "%s: cannot load the picture\n", path);
    return ok;
}

NafColor byteColor(float r, float g, float b) { return {r / 255, g / 255, b / 255, 1}; }

}  // namespace

int main(int argc, char** argv)
{
    RasterView view;
    RasterFog fog;
    RasterLight light;
    NafColor background = byteColor(24, 26, 30);
    float yaw = 30, pitch = 15, distance = 0;
    bool placed = false, cull = false, aspectGiven = false, flipNext = false;
    RasterTexture sphereNext;
    int width = 800, height = 600;
    std::string output;
    std::vector<Model> models;

    // Advances the caller's i past the value it reads. Text that is not a number counts as 0, as
    // atof returns.
    const auto number = [&](int& i) {
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s", usage);
            std::exit(2);
        }
        return static_cast<float>(std::atof(argv[++i]));
    };
    const auto vector = [&](int& i) {
        // Separate declarators are read left to right; as arguments of one constructor call, x, y
        // and z could be read in any order.
        const float x = number(i), y = number(i), z = number(i);
        return Vector3(x, y, z);
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--orbit") {
            yaw = number(i);
            pitch = number(i);
        } else if (arg == "--distance") {
            distance = number(i);
        } else if (arg == "--eye") {
            // --eye marks the camera as placed. A --target without an eye is replaced by the
            // orbit's centre further down.
            view.eye = vector(i);
            placed = true;
        } else if (arg == "--target") {
            view.target = vector(i);
        } else if (arg == "--up") {
            view.up = vector(i);
        } else if (arg == "--tunnel") {
            const float t = number(i);
            const Path path = tunnelFlightPath();
            view.eye = path.getPoint(tunnelFlightRate * t);
            view.target = path.getPoint(tunnelFlightRate * (t + tunnelLookAhead));
            // Rolls the camera about z as time passes: up is (0, 1, 0) at t = 0 and (1, 0, 0) at t
            // = pi, a full turn taking 4 pi seconds.
            view.up = {std::sin(t / 2), std::cos(t / 2), 0};
            view.nearClip = tunnelNearClip;
            fog = {true, 10, 30, byteColor(197, 210, 225)};
            // With the background in the fog's colour, distant geometry fades into it without an
            // outline.
            background = fog.color;
            light.ambient = {0, 0, 0, 1};
            light.diffuse = {0.8f, 0.8f, 0.8f, 1};
            light.specular = {0.2f, 0.2f, 0.2f, 1};
            placed = true;
        } else if (arg == "--room" || arg == "--room-back") {
            const float d = number(i);
            const Path path = roomFlightPath();
            const bool back = arg == "--room-back";
            // The inset camera runs the same path from its end: d = 0 gives parameter 1, where the
            // main camera has 0. It looks at the first point, the main one at the last.
            view.eye = path.getPoint(back ? 1 - roomFlightRate * d : roomFlightRate * d);
            view.target = back ? roomFlightPoints[0] : roomFlightPoints[std::size(roomFlightPoints) - 1];
            view.nearClip = roomNearClip;
            view.farClip = 2000;
            fog = {true, 150, 700, byteColor(111, 128, 129)};
            background = fog.color;
            placed = true;
        } else if (arg == "--low-orbit") {
            view.eye = lowOrbitEye(number(i));
            view.target = lowOrbitCentre;
            view.fieldOfView = characterFieldOfView;
            view.nearClip = characterNearClip;
            view.aspect = 1;  // as the scene's camera, whatever the picture's shape
            // Keeps the picture's own shape from replacing the 1 after the loop; a later --aspect
            // still can.
            aspectGiven = true;
            background = {0, 0, 0, 1};
            placed = true;
        } else if (arg == "--fog") {
            fog.enabled = true;
            fog.start = number(i);
            fog.end = number(i);
            const Vector3 c = vector(i);
            fog.color = byteColor(c.x, c.y, c.z);
        } else if (arg == "--no-fog") {
            fog.enabled = false;
        } else if (arg == "--background") {
            const Vector3 c = vector(i);
            background = byteColor(c.x, c.y, c.z);
        } else if (arg == "--fov") {
            view.fieldOfView = number(i);
        } else if (arg == "--near") {
            view.nearClip = number(i);
        } else if (arg == "--far") {
            view.farClip = number(i);
        } else if (arg == "--aspect") {
            view.aspect = number(i);
            aspectGiven = true;
        } else if (arg == "--size") {
            width = static_cast<int>(number(i));
            height = static_cast<int>(number(i));
        } else if (arg == "--cull") {
            cull = true;
        } else if (arg == "--flip") {
            flipNext = true;
        } else if (arg == "--sphere") {
            if (i + 1 >= argc || !loadPicture(argv[++i], sphereNext)) return 1;
        } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            std::fprintf(stderr, "unknown option %s\n%s", arg.c_str(), usage);
            return 2;
        } else if (output.empty()) {
            // The first plain argument is the output, so it must come before the model files.
            output = arg;
        } else {
            NafParseResult parsed = parseNafFile(arg);
            if (!parsed.error.empty()) {
                std::fprintf(stderr, "%s: %s\n", arg.c_str(), parsed.error.c_str());
                return 1;
            }
            models.push_back({std::move(parsed.model), flipNext, std::move(sphereNext)});
            flipNext = false;
            // The move may leave the old width behind, and a width above 0 is what makes a model
            // sphere-mapped. Without the reset the next model could count as having a picture.
            sphereNext = {};
        }
    }
    // Also catches a --size that was not a number, since it was read as 0.
    if (output.empty() || models.empty() || width <= 0 || height <= 0) {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }
    // Waits until here because --size may follow the other options.
    if (!aspectGiven) view.aspect = static_cast<float>(width) / static_cast<float>(height);

    if (!placed) {
        const Bounds bounds = boundsOf(models.front().model.meshes);
        const Vector3 centre = lerpOf(bounds.low, bounds.high, 0.5f);
        const float radius = 0.5f * lengthOf(bounds.high - bounds.low);
        // Distance at which a sphere round the bounds touches the edges of the view, plus 5
        // percent. The factor pi / 360 halves the angle and converts it to radians: with 60
        // degrees, sin(30) = 0.5 gives 2.1 times the radius.
        if (distance <= 0) distance = 1.05f * radius / std::sin(view.fieldOfView * pi / 360.0f);
        const float a = yaw * pi / 180, b = pitch * pi / 180;
        // Yaw 0 looks from -z, the side the character faces.
        view.eye = centre + Vector3(std::sin(a) * std::cos(b), std::sin(b), -std::cos(a) * std::cos(b)) * distance;
        view.target = centre;
        // Wraps the clip range round the first model, replacing --near and --far. At 2.1 radii the
        // range runs from 0.1 to 4.1 radii, with 0.1 units as the floor when the eye is close or
        // inside.
        view.nearClip = std::max(0.1f, distance - 2 * radius);
        view.farClip = distance + 2 * radius;
    }

    SoftRaster raster(width, height, 2);
    raster.clear(background);
    raster.setView(view);
    raster.setLight(light);
    raster.setFog(fog);
    raster.setCulling(cull);
    for (const Model& m : models) raster.draw(m.model, m.flip, m.sphereMap.width > 0 ? &m.sphereMap : nullptr);
    std::string error;
    if (writePng(output, width, height, 3, raster.pixels(), error)) return 0;
    std::fprintf(stderr, "modelview: %s\n", error.c_str());
    return 1;
}
