// nafview: draws NAF models as the demo draws them, with its own reader and
// classes (GroupNode, Mesh, Material, Texture, Camera, Light, Renderer) on
// the real GL in an offscreen window, and saves the picture as a PNG: from
// outside, from inside, or from the scenes' own cameras, each model flipped
// and sphere-mapped with a scene's picture on request.
// Depends on platform (window), geometry, render, the model kit's flight
// paths and DevIL (saving).
#include <GL/gl.h>
#include <IL/il.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "geometry/group_node.h"
#include "geometry/mesh.h"
#include "platform/offline/offline_platform.h"
#include "platform/platform.h"
#include "render/camera.h"
#include "render/renderer.h"
#include "render/texture.h"
#include "tools/modelgen/flight_paths.h"
#include "tools/modelgen/model_math.h"

namespace {

constexpr const char* usage =
    "usage: nafview [options] OUT [--flip] [--sphere PICTURE] FILE.naf [...]\n"
    "Draws the models as the demo does and writes the picture to OUT (PNG);\n"
    "with --sides, --inside or --at, writes OUT_<view>.png for six views.\n"
    "The camera (default --orbit 30 15):\n"
    "  --orbit YAW PITCH     degrees, around the first model's bounds\n"
    "  --distance D          orbit distance (default: the model fills the view)\n"
    "  --sides               six views from outside the first model\n"
    "  --inside, --at X Y Z  six views outwards from its centre, or from X Y Z\n"
    "  --eye X Y Z --target X Y Z [--up X Y Z]\n"
    "  --tunnel T            the tunnel flight's camera at T seconds, with its fog and light\n"
    "  --room D, --room-back D   the room flight's main or inset camera D seconds into the shot\n"
    "  --low-orbit A         the character's low orbit camera at angle A (radians)\n"
    "The picture:\n"
    "  --fog START END R G B, --no-fog, --background R G B (0-255)\n"
    "  --fov DEG, --near N, --far F, --aspect A, --size W H, --cull, --wireframe\n"
    "Each model, before its file:\n"
    "  --flip                negate its normals after loading, as the character room does\n"
    "  --sphere PICTURE      sphere-map it with the picture, as the scenes do\n";

// Selects the branch of viewsFor: orbit and placed give one picture, sides and inside give six.
// Each camera option overwrites it, so the last one given wins, while --target and --up leave it
// alone.
enum class Framing { orbit, sides, inside, placed };

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// The flags stand before their file on the command line, so parseOptions fills them in first and
// the path last.
struct ModelFile {
    std::string path;
    bool flip = false;
    std::string sphere;  // empty: no picture
};

struct Options {
    Framing framing = Framing::orbit;
    // Angles in degrees. A distance of 0 or less makes viewsFor work one out from the model's
    // radius and the field of view.
    float yaw = 30, pitch = 15, distance = 0;
    Vector3 eye, target, up{0, 1, 0};  // placed; eye is the standpoint of --at
    bool standpointGiven = false;
    float fieldOfView = 60;
    // Empty until asked for, because the defaults differ: the clip planes depend on the framing
    // and the model's size, the aspect on the picture's size.
    std::optional<float> aspect, nearClip, farClip;
    bool fog = false;
    float fogStart = 0, fogEnd = 1;
    Rgb fogColour, background{24, 26, 30};
    Light light;  // its colours; the position follows the view
    bool cull = false, wireframe = false;
    int width = 800, height = 600;
    std::string output;
    std::vector<ModelFile> models;
};

// One picture to take, complete with clip planes and lamp, so drawViews needs to know nothing of
// the framing it came from.
struct View {
    std::string suffix;  // empty for a single picture
    Vector3 eye, target, up;
    float nearClip, farClip;
    Vector3 lamp;
};

// A radius of exactly 0 means that no vertex was found; main tests for it.
struct Sphere {
    Vector3 centre;
    float radius = 0;
};

// Outside views look at the model from a distance; inside views stand at
// its centre and look outwards (rooms and tunnels).
struct Side {
    const char* name;
    // Need not have unit length for the outside views, which normalise it: (1, 0.7, 1) is about
    // 1.58 long.
    Vector3 direction;  // outside: from the centre towards the eye; inside: the view
    Vector3 up;
};
// The top view takes -z as its up vector, since the usual +y would lie along the line of sight and
// leave the camera's roll undefined.
constexpr Side outsideSides[] = {
    {"front", {0, 0, 1}, {0, 1, 0}},  {"back", {0, 0, -1}, {0, 1, 0}},   {"left", {-1, 0, 0}, {0, 1, 0}},
    {"right", {1, 0, 0}, {0, 1, 0}},  {"top", {0, 1, 0}, {0, 0, -1}},    {"threequarter", {1, 0.7f, 1}, {0, 1, 0}},
};
// Looking straight up or down again needs an up vector along z. The names differ from the outside
// ones, so both sets can be saved under the same OUT.
constexpr Side insideSides[] = {
    {"in_front", {0, 0, -1}, {0, 1, 0}}, {"in_back", {0, 0, 1}, {0, 1, 0}}, {"in_left", {-1, 0, 0}, {0, 1, 0}},
    {"in_right", {1, 0, 0}, {0, 1, 0}},  {"in_up", {0, 1, 0}, {0, 0, 1}},   {"in_down", {0, -1, 0}, {0, 0, -1}},
};

// Exits with 2, where main returns 1 for a failure at work. An empty reason prints the usage text
// alone.
[[noreturn]] void badUsage(const std::string& why) {
    if (!why.empty()) std::fprintf(stderr, "nafview: %s\n", why.c_str());
    std::fputs(usage, stderr);
    std::exit(2);
}

// A cursor over argv. It rests on the word last read, at first the program name, and next() steps
// before it reads.
class Arguments {
public:
    Arguments(int argc, char** argv) : argc_(argc), argv_(argv) {}
    bool more() const { return at_ + 1 < argc_; }
    // Call only when more() is true; value() checks this for the words that belong to an option.
    std::string next() { return argv_[++at_]; }
    std::string value(const std::string& option) {
        if (!more()) badUsage(option + " needs a value");
        return next();
    }
    float number(const std::string& option) {
        const std::string text = value(option);
        char* end = nullptr;
        const float v = std::strtof(text.c_str(), &end);
        // strtof stops at the first character it cannot use, so "12px" leaves end at 'p' and is
        // refused. An empty text needs its own test, as end would then rest on the terminator. The
        // last test turns away "nan", "inf" and numbers too large for a float.
        if (text.empty() || *end != 0 || !std::isfinite(v)) badUsage(option + ": \"" + text + "\" is not a number");
        return v;
    }
    Vector3 vector(const std::string& option) {
        // Separate declarators are evaluated from left to right, so x gets the first word. As
        // arguments of a function call, the three reads would have no fixed order.
        const float x = number(option), y = number(option), z = number(option);
        return {x, y, z};
    }
    Rgb rgb(const std::string& option) {
        const Vector3 c = vector(option);
        // Fractions are cut off, not rounded: 127.9 becomes 127.
        return {static_cast<int>(c.x), static_cast<int>(c.y), static_cast<int>(c.z)};
    }

private:
    int argc_;
    char** argv_;
    int at_ = 0;
};

// The scenes' cameras, with the fog, clear colour and light each scene has,
// and the scenes' aspect of 1 whatever the picture's shape.
void tunnelCamera(Options& o, float t) {
    const Path path = tunnelFlightPath();
    o.framing = Framing::placed;
    o.eye = path.getPoint(tunnelFlightRate * t);
    // The camera looks at the point of the path it will itself reach tunnelLookAhead seconds
    // later.
    o.target = path.getPoint(tunnelFlightRate * (t + tunnelLookAhead));
    // Rolls the camera about the z axis, one full turn in 4 pi (about 12.6) seconds: up is +y at t
    // = 0 and +x at t = pi.
    o.up = {std::sin(t / 2), std::cos(t / 2), 0};
    o.fieldOfView = tunnelFieldOfView;
    o.nearClip = tunnelNearClip;
    o.fog = true;
    o.fogStart = 10;
    o.fogEnd = tunnelFogEnd;
    // Fog and background share one colour, so that geometry fading out at the fog's end merges
    // with the cleared picture.
    o.fogColour = o.background = {197, 210, 225};
    o.light.ambient = {0, 0, 0, 1};
    o.light.diffuse = {0.8f, 0.8f, 0.8f, 1};
    o.light.specular = {0.2f, 0.2f, 0.2f, 1};
    o.aspect = 1;
}

void roomCamera(Options& o, float d, bool back) {
    const Path path = roomFlightPath();
    o.framing = Framing::placed;
    // The inset camera flies the same path from the other end: at d = 0 the main camera is at
    // parameter 0 and the inset at 1. Each looks towards the end it is flying to.
    o.eye = path.getPoint(back ? 1 - roomFlightRate * d : roomFlightRate * d);
    o.target = back ? roomFlightPoints[0] : roomFlightPoints[std::size(roomFlightPoints) - 1];
    o.up = {0, 1, 0};
    o.nearClip = roomNearClip;
    // Beyond the 1000 that viewsFor gives a placed view by default.
    o.farClip = 2000;
    o.fog = true;
    o.fogStart = 150;
    o.fogEnd = 700;
    o.fogColour = o.background = {111, 128, 129};
    o.light.diffuse = o.light.specular = {1, 1, 1, 1};
    o.aspect = 1;
}

// Leaves the fog and the far plane as earlier options set them; without --far the far plane is at
// 1000.
void lowOrbitCamera(Options& o, float angle) {
    o.framing = Framing::placed;
    o.eye = lowOrbitEye(angle);
    o.target = lowOrbitCentre;
    o.up = {0, 1, 0};
    o.fieldOfView = characterFieldOfView;
    o.nearClip = characterNearClip;
    o.aspect = 1;
    o.background = {0, 0, 0};
    o.light.diffuse = o.light.specular = {1, 1, 1, 1};
}

// Reads the words once, from left to right, and later options overwrite earlier ones. A scene
// camera sets many fields together, so changes to it must follow it: "--tunnel 5 --no-fog" draws
// without fog, "--no-fog --tunnel 5" with it.
Options parseOptions(int argc, char** argv) {
    Options o;
    Arguments args(argc, argv);
    ModelFile next;
    while (args.more()) {
        const std::string arg = args.next();
        if (arg == "--orbit") {
            o.framing = Framing::orbit;
            o.yaw = args.number(arg);
            o.pitch = args.number(arg);
        } else if (arg == "--distance") {
            o.distance = args.number(arg);
        } else if (arg == "--sides") {
            o.framing = Framing::sides;
        } else if (arg == "--inside") {
            o.framing = Framing::inside;
        } else if (arg == "--at") {
            o.framing = Framing::inside;
            o.eye = args.vector(arg);
            // Needed because the origin is a valid standpoint, so a zero eye cannot stand for "not
            // given".
            o.standpointGiven = true;
        } else if (arg == "--eye") {
            o.framing = Framing::placed;
            o.eye = args.vector(arg);
        } else if (arg == "--target") {
            o.target = args.vector(arg);
        } else if (arg == "--up") {
            o.up = args.vector(arg);
        } else if (arg == "--tunnel") {
            tunnelCamera(o, args.number(arg));
        } else if (arg == "--room" || arg == "--room-back") {
            roomCamera(o, args.number(arg), arg == "--room-back");
        } else if (arg == "--low-orbit") {
            lowOrbitCamera(o, args.number(arg));
        } else if (arg == "--fog") {
            o.fog = true;
            o.fogStart = args.number(arg);
            o.fogEnd = args.number(arg);
            o.fogColour = args.rgb(arg);
        } else if (arg == "--no-fog") {
            o.fog = false;
        } else if (arg == "--background") {
            o.background = args.rgb(arg);
        } else if (arg == "--fov") {
            o.fieldOfView = args.number(arg);
        } else if (arg == "--near") {
            o.nearClip = args.number(arg);
        } else if (arg == "--far") {
            o.farClip = args.number(arg);
        } else if (arg == "--aspect") {
            o.aspect = args.number(arg);
        } else if (arg == "--size") {
            o.width = static_cast<int>(args.number(arg));
            o.height = static_cast<int>(args.number(arg));
            // Tested after the cut to whole pixels, so 0.5 counts as 0 and is refused. At the
            // upper limit savePng's buffer takes 8192 * 8192 * 3 bytes, about 201 million.
            if (o.width <= 0 || o.height <= 0 || o.width > 8192 || o.height > 8192)
                badUsage("--size: from 1 to 8192 pixels each way");
        } else if (arg == "--cull") {
            o.cull = true;
        } else if (arg == "--wireframe") {
            o.wireframe = true;
        } else if (arg == "--flip") {
            next.flip = true;
        } else if (arg == "--sphere") {
            next.sphere = args.value(arg);
        } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            badUsage("unknown option " + arg);
        } else if (o.output.empty()) {
            // The first word that is not an option or its value is the output, and each later one
            // is a model.
            o.output = arg;
        } else {
            next.path = arg;
            o.models.push_back(next);
            // Starts afresh, so that --flip and --sphere hold for one file only.
            next = {};
        }
    }
    if (o.output.empty() || o.models.empty()) badUsage("");
    return o;
}

// Loads one model as the demo would; false (with a line on stderr) when it
// cannot be read or holds nothing to draw.
bool loadModel(const ModelFile& file, GroupNode& node, std::unique_ptr<Texture>& sphere) {
    if (!node.loadNaf(file.path.c_str(), nullptr, GroupNode::Echo::quiet)) return false;
    if (node.children.empty()) {
        std::fprintf(stderr, "nafview: %s: no mesh to draw\n", file.path.c_str());
        return false;
    }
    if (file.flip) node.flipNormals();
    if (!file.sphere.empty()) {
        sphere = std::make_unique<Texture>();
        sphere->sphereMap = 1;
        sphere->load(file.sphere.c_str());
        // A glName of -1 marks a picture that could not be loaded.
        if (sphere->glName == -1) return false;  // the texture has named the file
        // The node gets a plain pointer; the caller's unique_ptr owns the texture and must outlive
        // the drawing.
        node.texture = sphere.get();
    }
    return true;
}

// Around the vertices of the node's meshes; a zero radius when it has none.
Sphere enclosingSphere(const GroupNode& node) {
    // The corners start far out on the wrong sides, so the first vertex replaces both.
    Vector3 low{1e30f, 1e30f, 1e30f}, high{-1e30f, -1e30f, -1e30f};
    bool any = false;
    for (const SceneObject* child : node.children) {
        // The cast is unchecked: it relies on each child of a loaded node being a Mesh.
        const auto* mesh = static_cast<const Mesh*>(child);
        for (int i = 0; i < mesh->vertexCount; ++i) {
            const MeshVertex& v = mesh->vertices()[i];
            low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
            high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
            any = true;
        }
    }
    if (!any) return {};
    // The sphere around the bounding box: its middle and half its diagonal. A cube from -1 to 1
    // gives a radius of about 1.73. The lower limit keeps a model of a single point apart from the
    // zero that means no vertices.
    return {lerpOf(low, high, 0.5f), std::max(0.5f * lengthOf(high - low), 1e-3f)};
}

// The outside views' lamp, over the viewer's shoulder; the other views have
// it at the eye, as every scene does.
Vector3 shoulderLamp(const View& v, float radius) {
    // Up is the view's own, but the sideways shift is along the world's x axis, whichever way the
    // view looks.
    return v.eye + unitOf(v.up) * radius + Vector3{radius * 0.5f, 0, 0};
}

std::vector<View> viewsFor(const Options& o, const Sphere& model) {
    const float r = model.radius;
    // A sphere touches a cone of half angle h at distance r / sin(h); 1.05 adds a margin. Dividing
    // by 360 halves the angle and turns degrees into radians at once. At 60 degrees: 1.05 * r /
    // 0.5 = 2.1 r.
    const float fillDistance = o.distance > 0 ? o.distance : 1.05f * r / std::sin(o.fieldOfView * pi / 360.0f);
    const auto outside = [&](const std::string& suffix, const Vector3& direction, const Vector3& up) {
        // The clip planes lie two radii before and behind the centre, which leaves room around the
        // sphere. With r = 10 and a distance of 21 they are at 1 and 41. The near plane must stay
        // positive, hence the 0.1 for a close camera.
        View v{suffix, model.centre + unitOf(direction) * fillDistance, model.centre, up,
               o.nearClip.value_or(std::max(0.1f, fillDistance - 2 * r)), o.farClip.value_or(fillDistance + 2 * r),
               {}};
        // Set last, because the lamp is placed from the view's finished eye and up vector.
        v.lamp = shoulderLamp(v, r);
        return v;
    };
    std::vector<View> views;
    switch (o.framing) {
    case Framing::orbit: {
        // Yaw 0 looks from -z, the side the character faces.
        const float a = o.yaw * pi / 180, b = o.pitch * pi / 180;
        // Yaw turns about y and pitch lifts the eye. The default 30 and 15 give about (0.48, 0.26,
        // -0.84); yaw 90 with pitch 0 looks from +x.
        views.push_back(outside("", {std::sin(a) * std::cos(b), std::sin(b), -std::cos(a) * std::cos(b)}, o.up));
        break;
    }
    case Framing::sides:
        for (const Side& s : outsideSides) views.push_back(outside(s.name, s.direction, s.up));
        break;
    case Framing::inside: {
        // Only the standpoint can be moved; the clip planes still scale with the first model, 0.5
        // and 500 for a radius of 50.
        const Vector3 from = o.standpointGiven ? o.eye : model.centre;
        for (const Side& s : insideSides)
            views.push_back({s.name, from, from + s.direction, s.up, o.nearClip.value_or(r * 0.01f),
                             o.farClip.value_or(r * 10), from});
        break;
    }
    case Framing::placed:
        // The model's bounds play no part here, so the default planes are fixed distances.
        views.push_back({"", o.eye, o.target, o.up, o.nearClip.value_or(1), o.farClip.value_or(1000), o.eye});
        break;
    }
    return views;
}

// Called once, after the models are loaded and before the first view; these settings then serve
// for all the views.
void setUpGl(const Options& o) {
    glViewport(0, 0, o.width, o.height);
    theRenderer->setClearColor(o.background.r, o.background.g, o.background.b);
    theRenderer->enableLighting();
    if (o.fog) {
        theRenderer->enableFog();
        theRenderer->setFogRange(o.fogStart, o.fogEnd);
        theRenderer->setFogColor(o.fogColour.r, o.fogColour.g, o.fogColour.b);
    }
    if (o.wireframe) theRenderer->enableWireframe();
    theRenderer->issueCachedState();  // the depth-test cache starts out believing "on"
    if (o.cull) glEnable(GL_CULL_FACE);
    glShadeModel(GL_SMOOTH);
    glColor4f(1, 1, 1, 1);
}

bool savePng(const std::string& path, int width, int height) {
    // Widening the first factor makes the whole product a size_t, so it is not computed in int.
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    // Rows are padded to 4 bytes by default. At a width of 801 a row of 2403 bytes would take
    // 2404, and the read would run past the end of the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    // GL rows come bottom first, which is DevIL's own default origin.
    ilTexImage(width, height, 1, 3, IL_RGB, IL_UNSIGNED_BYTE, pixels.data());
    // Without this DevIL refuses to save over an existing file, and a second run with the same OUT
    // would fail.
    ilEnable(IL_FILE_OVERWRITE);
    // DevIL picks the format from the file's extension, so the OUT of a single picture has to
    // bring its own.
    const bool ok = ilSaveImage(path.c_str()) == IL_TRUE;
    ilDeleteImages(1, &image);
    if (!ok) std::fprintf(stderr, "nafview: %s: cannot write the picture\n", path.c_str());
    return ok;
}

bool drawViews(const Options& o, const std::vector<View>& views, std::vector<GroupNode>& nodes) {
    Camera camera;
    camera.setFieldOfView(o.fieldOfView);
    camera.setAspect(o.aspect.value_or(static_cast<float>(o.width) / static_cast<float>(o.height)));
    // A copy, as the position changes with each view while the options stay constant.
    Light light = o.light;
    bool ok = true;
    for (const View& view : views) {
        camera.setClipRange(view.nearClip, view.farClip);
        camera.setPosition(view.eye);
        camera.setTarget(view.target);
        camera.setUp(view.up);
        theRenderer->clear();
        camera.apply();
        light.position[0] = view.lamp.x;
        light.position[1] = view.lamp.y;
        light.position[2] = view.lamp.z;
        // A fourth component of 1 makes this a lamp at a point; 0 would make it a direction.
        light.position[3] = 1;
        // OpenGL transforms a light's position by the modelview matrix in force when it is set, so
        // the camera has to be applied first.
        light.apply();
        for (GroupNode& node : nodes) {
            if (!node.texture) glDisable(GL_TEXTURE_2D);  // a sphere map drawn before stays off this model
            node.draw(0);
        }
        glFinish();
        // With OUT "shot", the view "front" goes to shot_front.png; a single picture uses OUT
        // unchanged.
        const std::string out = view.suffix.empty() ? o.output : o.output + "_" + view.suffix + ".png";
        // savePng stands on the left of && so that it still runs after a failure: one unwritable
        // picture does not stop the others, but the result stays false.
        ok = savePng(out, o.width, o.height) && ok;
        // Comes after the save, which reads the back buffer; a swap leaves that buffer's contents
        // undefined.
        swapAppBuffers();
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Parsed before any window exists, so a usage error can simply exit.
    const Options options = parseOptions(argc, argv);

    std::string error;
    if (!useOfflinePlatform(OfflineSettings{}, error)) {  // no display needed
        std::fprintf(stderr, "nafview: %s\n", error.c_str());
        return 1;
    }
    if (!createAppWindow("nafview", options.width, options.height, 32, AppFlagOpenGL)) {
        std::fprintf(stderr, "nafview: cannot open an OpenGL window\n");
        return 1;
    }
    theRenderer->init(options.width, options.height, 32, 0);
    startImageLibrary();

    // Both lists have one entry per model under the same index, and keep their size from here on,
    // so nodes and textures stay where they are.
    std::vector<GroupNode> nodes(options.models.size());
    std::vector<std::unique_ptr<Texture>> spheres(options.models.size());
    bool ok = true;
    // Stops at the first model that fails, and then nothing is drawn.
    for (size_t i = 0; i < options.models.size() && ok; ++i) ok = loadModel(options.models[i], nodes[i], spheres[i]);
    if (ok) {
        // The first model alone sets the framing; the others are drawn where their own coordinates
        // put them. parseOptions has made sure that there is one.
        const Sphere first = enclosingSphere(nodes.front());
        if (first.radius == 0) {
            std::fprintf(stderr, "nafview: %s: no vertices to draw\n", options.models.front().path.c_str());
            return 1;
        }
        std::printf("%s: centre (%g, %g, %g), radius %g\n", options.models.front().path.c_str(), first.centre.x,
                    first.centre.y, first.centre.z, first.radius);
        setUpGl(options);
        ok = drawViews(options, viewsFor(options, first), nodes);
    }
    // The meshes are deleted by hand, also after a failed load, and before the window goes.
    for (GroupNode& node : nodes)
        for (SceneObject* child : node.children) delete child;
    destroyAppWindow();
    return ok ? 0 : 1;
}
