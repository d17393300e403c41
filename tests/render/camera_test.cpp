// Camera::apply: the projection, and the look-at centre taken as eye plus the
// stored direction.
#include <GL/gl.h>

#include <functional>

#include "render/camera.h"
#include "tests/render/render_fixture.h"

namespace {

using CameraTest = RenderTest;

// Applies the camera to an emptied recording and returns the nine gluLookAt arguments in order:
// eye, centre, up. If no such call was recorded the vector is empty, so the caller's comparison
// fails instead of indexing the calls with a negative position.
std::vector<double> lookAtOf(Camera& camera)
{
    glrec::reset();
    camera.apply();
    const long at = glrec::find("gluLookAt");
    return at < 0 ? std::vector<double>{} : glrec::calls()[at].args;
}

// The whole recording is compared, order included, so nothing else may be recorded before apply().
// Eye and centre are both the origin here because a fresh camera's stored direction is zero.
TEST_F(CameraTest, FreshCameraApply)
{
    Camera camera;
    camera.apply();
    const std::string projection = std::to_string(GL_PROJECTION), modelview = std::to_string(GL_MODELVIEW);
    EXPECT_EQ(glrec::texts(), (Texts{"glMatrixMode(" + projection + ")", "glLoadIdentity()", "gluPerspective(60, 1, 1, 1000)",
                                     "glMatrixMode(" + modelview + ")", "glLoadIdentity()",
                                     "gluLookAt(0, 0, 0, 0, 0, 0, 0, 1, 0)"}));
}

TEST_F(CameraTest, PerspectiveSetters)
{
    Camera camera;
    camera.setFieldOfView(45);
    camera.setClipRange(0.5f, 250);
    camera.setAspect(800.0f / 600.0f);
    camera.apply();
    // The next line indexes call 2, behind glMatrixMode and glLoadIdentity, so a shifted sequence
    // must stop the test here.
    ASSERT_EQ(glrec::find("gluPerspective"), 2);
    // The aspect is written as the same float quotient the setter got; a double 4/3 would not
    // compare equal.
    EXPECT_EQ(glrec::calls()[2].args, (std::vector<double>{45, 800.0f / 600.0f, 0.5, 250}));
}

struct Shot {
    const char* label;
    std::function<void(Camera&)> place;
    std::vector<double> lookAt;
};

// The four-float case in numbers: the target (1, 2, 3) set from the origin stores that same
// direction, and the eye then moves to (5, 5, 5), so the centre becomes (6, 7, 8).
TEST_F(CameraTest, LookAtFollowsTheStoredDirection)
{
    const Shot shots[] = {
        {"eye then target", [](Camera& c) { c.setPosition(0, 0, 10); c.setTarget(0, 0, 0); },
         {0, 0, 10, 0, 0, 0, 0, 1, 0}},
        {"target then eye", [](Camera& c) { c.setTarget(1, 2, 3); c.setPosition(4, 4, 4); },
         {4, 4, 4, 1, 2, 3, 0, 1, 0}},
        {"vector setters", [](Camera& c) { c.setPosition(Vector3(1, 1, 1)); c.setTarget(Vector3(2, 3, 4)); },
         {1, 1, 1, 2, 3, 4, 0, 1, 0}},
        // Slot 0 through the base recomputes the direction...
        {"base vector setter", [](Camera& c) { c.setTarget(0, 0, 0); static_cast<PositionedObject&>(c).setPosition(Vector3(0, 0, 10)); },
         {0, 0, 10, 0, 0, 0, 0, 1, 0}},
        // ...the four-float one does not: the old heading from the new eye.
        {"four-float setter", [](Camera& c) { c.setTarget(1, 2, 3); c.setPosition(5, 5, 5, 1); },
         {5, 5, 5, 6, 7, 8, 0, 1, 0}},
        {"non-unit up", [](Camera& c) { c.setPosition(0, 0, 10); c.setUp(0, 2, 0.5f); },
         {0, 0, 10, 0, 0, 0, 0, 2, 0.5}},
        {"up from a vector", [](Camera& c) { c.setUp(Vector3(3, 0, 0)); }, {0, 0, 0, 0, 0, 0, 3, 0, 0}},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.label);
        // A new camera for each shot, since the setters build on the eye, target and direction
        // left by earlier calls.
        Camera camera;
        shot.place(camera);
        EXPECT_EQ(lookAtOf(camera), shot.lookAt);
    }
}

// After this setter target and direction no longer agree: eye plus direction is (6, 7, 8) while
// target still reads (1, 2, 3).
TEST_F(CameraTest, FourFloatSetterKeepsTargetAndSetsW)
{
    Camera camera;
    camera.setTarget(1, 2, 3);
    camera.setPosition(5, 5, 5, 1);
    Vector3 eye;
    camera.getPosition(eye);
    EXPECT_EQ(eye, Vector3(5, 5, 5));
    EXPECT_EQ(camera.w, 1);
    EXPECT_EQ(camera.target, Vector3(1, 2, 3));
    EXPECT_EQ(camera.direction, Vector3(1, 2, 3));
}

}  // namespace
