// GroupNode: the transform, texture and child calls of draw and
// drawWireframe, and the operations handed on to the children.
// Depends on geometry, gl_record, il_record (Texture), gtest.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "geometry/group_node.h"
#include "gl_record.h"
#include "render/texture.h"

namespace {

// A child that writes what is asked of it into a shared log.
class SpyObject : public SceneObject {
public:
    // The log is held by reference, so it must outlive the spy; spies given the same log leave one
    // sequence that shows the order between them.
    SpyObject(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
    void draw(float frame) override { say("draw", frame); }
    void drawWireframe(float frame) override { say("drawWireframe", frame); }
    void drawShadowVolume(float frame, const Vector3*) override { say("drawShadowVolume", frame); }
    void computeNormals() override { say("computeNormals"); }
    void flipNormals() override { say("flipNormals"); }
    void writeChunk(FILE*) override { say("writeChunk"); }
    void scaleVertices(float factor) override { say("scaleVertices", factor); }

private:
    // Writes two records per call. The log gets the method and argument, with std::to_string
    // giving six decimals: 2.5 becomes "a.draw(2.500000)", and a call without an argument shows
    // 0.000000.
    void say(const char* what, float arg = 0) {
        log_.push_back(name_ + "." + what + "(" + std::to_string(arg) + ")");
        // The GL record gets just the child's name, which places the call among the GL calls
        // around it; the empty argument list makes it read "child a()".
        glrec::detail::record(("child " + name_).c_str(), {});
    }
    std::vector<std::string>& log_;
    std::string name_;
};

// gtest builds a new fixture, and so a new node, for each test, but the GL record is global and
// has to be cleared in SetUp.
class GroupNodeDraw : public testing::Test {
protected:
    void SetUp() override { glrec::reset(); }
    std::vector<std::string> texts() { return glrec::texts(); }
    // Destroyed after the test body, when spies declared there are already gone, so these tests
    // rely on the node's destructor leaving its children alone.
    GroupNode node;
};

TEST_F(GroupNodeDraw, StartsAtTheOriginWithNothing) {
    EXPECT_EQ(node.x, 0);
    EXPECT_EQ(node.y, 0);
    EXPECT_EQ(node.z, 0);
    EXPECT_EQ(node.w, 1);
    EXPECT_EQ(node.rotation, (Vector3{0, 0, 0}));
    EXPECT_EQ(node.texture, nullptr);
    EXPECT_TRUE(node.children.empty());
}

TEST_F(GroupNodeDraw, RotatesOnlyAboutTheAxesWithAnAngle) {
    struct Case {
        Vector3 rotation;
        std::vector<std::string> rotates;
    };
    const Case cases[] = {
        {{0, 0, 0}, {}},
        {{0, 90, 0}, {"glRotatef(90, 0, 1, 0)"}},
        {{-45, 0, 0}, {"glRotatef(-45, 1, 0, 0)"}},
        {{0, 0, 30}, {"glRotatef(30, 0, 0, 1)"}},
        {{10, 20, 30}, {"glRotatef(10, 1, 0, 0)", "glRotatef(20, 0, 1, 0)", "glRotatef(30, 0, 0, 1)"}},
    };
    for (const Case& c : cases) {
        // The node is reused from case to case; without this reset the calls of earlier cases
        // would stay in the list compared below.
        glrec::reset();
        node.rotation = c.rotation;
        node.draw(0);
        // The translation is expected even at the origin, whereas a zero angle yields no
        // glRotatef. No texture is set, so no texture calls appear either.
        std::vector<std::string> want = {"glPushMatrix()", "glTranslatef(0, 0, 0)"};
        want.insert(want.end(), c.rotates.begin(), c.rotates.end());
        want.push_back("glPopMatrix()");
        EXPECT_EQ(texts(), want);
    }
}

TEST_F(GroupNodeDraw, AnEmptyNodeStillPushesBindsAndPops) {
    Texture texture;
    texture.glName = 5;
    node.texture = &texture;
    node.setPosition(Vector3{1, -2, 3.5f});
    // Clears whatever the setup recorded, so the list holds the calls of draw alone.
    glrec::reset();
    node.draw(0);
    EXPECT_EQ(texts(), (std::vector<std::string>{"glPushMatrix()", "glTranslatef(1, -2, 3.5)", "glDisable(3168)",
                                                 "glDisable(3169)", "glEnable(3553)", "glBindTexture(3553, 5)",
                                                 "glPopMatrix()"}));
}

TEST_F(GroupNodeDraw, DrawsChildrenInOrderInsideTheTransform) {
    std::vector<std::string> log;
    SpyObject a(log, "a"), b(log, "b");
    Texture untextured;  // never loaded: binding turns texturing off
    node.texture = &untextured;
    node.rotation = {0, 90, 0};
    node.addChild(&a);
    node.addChild(&b);
    // The same child a second time: the node must keep duplicates and draw a twice, in the order
    // added.
    node.addChild(&a);
    glrec::reset();
    node.draw(2.5f);
    EXPECT_EQ(texts(), (std::vector<std::string>{"glPushMatrix()", "glTranslatef(0, 0, 0)", "glRotatef(90, 0, 1, 0)",
                                                 "glDisable(3553)", "child a()", "child b()", "child a()",
                                                 "glPopMatrix()"}));
    EXPECT_EQ(log, (std::vector<std::string>{"a.draw(2.500000)", "b.draw(2.500000)", "a.draw(2.500000)"}));
}

TEST_F(GroupNodeDraw, WireframeTranslatesButNeitherRotatesNorBinds) {
    std::vector<std::string> log;
    SpyObject a(log, "a");
    Texture texture;
    texture.glName = 3;
    node.texture = &texture;
    // Rotation and texture are both set so that a glRotatef or a bind would show up in the exact
    // list below if drawWireframe issued one.
    node.rotation = {10, 20, 30};
    node.setPosition(4, 5, 6, 1);
    node.addChild(&a);
    glrec::reset();
    node.drawWireframe(1);
    EXPECT_EQ(texts(), (std::vector<std::string>{"glPushMatrix()", "glTranslatef(4, 5, 6)", "child a()",
                                                 "glPopMatrix()"}));
    EXPECT_EQ(log, (std::vector<std::string>{"a.drawWireframe(1.000000)"}));
}

TEST(GroupNodeChildren, NormalsAndScalingPassToEveryChildButShadowsAndChunksDoNot) {
    std::vector<std::string> log;
    SpyObject a(log, "a"), b(log, "b");
    GroupNode inner;
    // b hangs below inner, so its log entries prove that a call travels down through a nested
    // node.
    inner.addChild(&b);
    GroupNode node;
    node.addChild(&a);
    node.addChild(&inner);
    const Vector3 light{0, 10, 0};
    node.computeNormals();
    node.flipNormals();
    node.scaleVertices(0.5f);
    node.drawShadowVolume(0, &light);
    node.writeChunk(stdout);
    // The comparison is exact, so a drawShadowVolume or writeChunk entry after the last
    // scaleVertices would fail it. Both children log 0.5, showing that the factor reaches the
    // nested level unchanged and is applied once.
    EXPECT_EQ(log, (std::vector<std::string>{"a.computeNormals(0.000000)", "b.computeNormals(0.000000)",
                                             "a.flipNormals(0.000000)", "b.flipNormals(0.000000)",
                                             "a.scaleVertices(0.500000)", "b.scaleVertices(0.500000)"}));
}

}  // namespace
