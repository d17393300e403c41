// nafview run on small models, on Mesa in an offscreen window: the picture
// is framed and the right way up, lit from the viewer's side unless the
// model is flipped, sphere-mapped with the picture given, and as large as
// asked; the six-view modes name their pictures; a model it cannot read
// fails the run and leaves no picture. Depends on DevIL (reading the
// pictures back), gtest and nafview.
#include <IL/il.h>

#include <array>
#include <set>

#include "naf_bytes.h"

using namespace nafbytes;

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // rows top first

    std::array<int, 3> at(int x, int y) const {
        const unsigned char* p = &rgb.at(3 * (static_cast<size_t>(y) * width + x));
        return {p[0], p[1], p[2]};
    }
};

void startDevil() {
    static const bool started = (ilInit(), ilEnable(IL_ORIGIN_SET), ilOriginFunc(IL_ORIGIN_UPPER_LEFT), true);
    (void)started;
}

Picture readPicture(const std::string& path) {
    startDevil();
    Picture picture;
    const ILuint image = ilGenImage();
    ilBindImage(image);
    if (ilLoadImage(path.c_str()) && ilConvertImage(IL_RGB, IL_UNSIGNED_BYTE)) {
        picture.width = ilGetInteger(IL_IMAGE_WIDTH);
        picture.height = ilGetInteger(IL_IMAGE_HEIGHT);
        const ILubyte* data = ilGetData();
        picture.rgb.assign(data, data + 3 * static_cast<size_t>(picture.width) * picture.height);
    }
    ilDeleteImage(image);
    return picture;
}

void writeSolidPicture(const std::string& path, unsigned char r, unsigned char g, unsigned char b) {
    startDevil();
    std::vector<unsigned char> rgb;
    for (int i = 0; i < 8 * 8; ++i) rgb.insert(rgb.end(), {r, g, b});
    const ILuint image = ilGenImage();
    ilBindImage(image);
    ilTexImage(8, 8, 1, 3, IL_RGB, IL_UNSIGNED_BYTE, rgb.data());
    ilEnable(IL_FILE_OVERWRITE);
    ASSERT_TRUE(ilSaveImage(path.c_str()));
    ilDeleteImage(image);
}

// A square facing +z over x -1 to 1 and y 0.2 to 1.8, normals towards +z,
// wound counter-clockwise as seen from there.
NafBytes square(const Color& ambient, const Color& diffuse) {
    NafBytes naf;
    const auto corner = [](float x, float y) { return MeshVertex{0, 0, 0, 0, 1, x, y, 0}; };
    naf.header(1).material(0, ambient, diffuse, {0, 0, 0, 1}, 0).select(0);
    naf.mesh({corner(-1, 0.2f), corner(1, 0.2f), corner(1, 1.8f), corner(-1, 1.8f)}, {{0, 1, 2}, {0, 2, 3}});
    return naf;
}

// Seen from (0, 0, 4) at 160 by 120: the square covers the middle of the
// upper half; the lower half and the corners are background.
const std::string frontView = "--eye 0 0 4 --target 0 0 0 --size 160 120 ";
constexpr int upperX = 80, upperY = 34, lowerY = 95;
constexpr std::array<int, 3> background{24, 26, 30};

class NafView : public testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("naf_view_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string in(const std::string& name) const { return (dir / name).string(); }
    ToolRun view(const std::string& arguments) const { return runTool(NAFVIEW_PATH, arguments); }
    std::string model(const NafBytes& naf, const char* name = "model.naf") const {
        std::ofstream(in(name), std::ios::binary).write(naf.bytes.data(), static_cast<std::streamsize>(naf.size()));
        return in(name);
    }
    static bool isBackground(const std::array<int, 3>& p) { return p == background; }

    std::filesystem::path dir;
};

TEST_F(NafView, DrawsTheModelTheRightWayUpLitFromTheViewersSide) {
    const std::string red = model(square({0.2f, 0, 0, 1}, {1, 0, 0, 1}));
    const ToolRun lit = view(frontView + in("lit.png") + " " + red);
    ASSERT_EQ(lit.exitCode, 0) << lit.err;
    EXPECT_EQ(lit.err, "");
    const ToolRun flipped = view(frontView + in("flipped.png") + " --flip " + red);
    ASSERT_EQ(flipped.exitCode, 0) << flipped.err;

    const Picture front = readPicture(in("lit.png")), back = readPicture(in("flipped.png"));
    ASSERT_EQ(front.width, 160);
    ASSERT_EQ(front.height, 120);
    const std::array<int, 3> square = front.at(upperX, upperY);
    EXPECT_GT(square[0], 120);
    EXPECT_LT(square[1], 10);
    EXPECT_LT(square[2], 10);
    EXPECT_TRUE(isBackground(front.at(upperX, lowerY)));
    EXPECT_TRUE(isBackground(front.at(2, 2)));
    // Flipped, its normals face away from the lamp at the eye: ambient only.
    ASSERT_EQ(back.width, 160);
    EXPECT_LT(back.at(upperX, upperY)[0], 60);
    EXPECT_FALSE(isBackground(back.at(upperX, upperY)));
}

TEST_F(NafView, SphereMapsAModelWithThePictureGiven) {
    const std::string white = model(square({0.2f, 0.2f, 0.2f, 1}, {1, 1, 1, 1}));
    const std::string green = in("green.png");
    writeSolidPicture(green, 0, 255, 0);
    const ToolRun run = view(frontView + in("mapped.png") + " --sphere " + green + " " + white);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Picture picture = readPicture(in("mapped.png"));
    ASSERT_EQ(picture.width, 160);
    const std::array<int, 3> p = picture.at(upperX, upperY);
    EXPECT_LT(p[0], 10);
    EXPECT_GT(p[1], 120);
    EXPECT_LT(p[2], 10);
}

TEST_F(NafView, FramesTheFirstModelAndNamesTheSixViews) {
    const std::string red = model(square({0.2f, 0, 0, 1}, {1, 0, 0, 1}));
    // The default orbit: the model fills the middle of the picture.
    ASSERT_EQ(view("--size 160 120 " + in("orbit.png") + " " + red).exitCode, 0);
    const Picture orbit = readPicture(in("orbit.png"));
    ASSERT_EQ(orbit.width, 160);
    EXPECT_FALSE(isBackground(orbit.at(80, 60)));
    EXPECT_TRUE(isBackground(orbit.at(2, 2)));

    ASSERT_EQ(view("--size 64 48 --sides " + in("out") + " " + red).exitCode, 0);
    ASSERT_EQ(view("--size 64 48 --inside " + in("out") + " " + red).exitCode, 0);
    std::set<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) written.insert(entry.path().filename());
    for (const char* name : {"front", "back", "left", "right", "top", "threequarter", "in_front", "in_back",
                             "in_left", "in_right", "in_up", "in_down"}) {
        const std::string file = std::string("out_") + name + ".png";
        EXPECT_EQ(written.count(file), 1u) << file;
        EXPECT_EQ(readPicture(in(file)).width, 64) << file;
    }
}

TEST_F(NafView, FailsWithoutAPictureOnAModelItCannotDrawOrABadCommandLine) {
    NafBytes noMesh;
    noMesh.header(0);
    struct Case {
        const char* name;
        std::string arguments;
        int exitCode;
        std::string says;
    };
    const Case cases[] = {
        {"missing model", in("out.png") + " " + in("missing.naf"), 1, in("missing.naf")},
        {"no mesh", in("out.png") + " " + model(noMesh, "empty.naf"), 1, in("empty.naf")},
        {"missing picture", in("out.png") + " --sphere " + in("missing.png") + " " + model(square({}, {1, 1, 1, 1})), 1,
         in("missing.png")},
        {"not a number", "--fov wide " + in("out.png") + " " + in("model.naf"), 2, "wide"},
        {"no model", in("out.png"), 2, "usage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = view(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(in("out.png")));
    }
}

}  // namespace
