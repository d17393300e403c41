// Deadline scene against the recording GL and DevIL stand-ins: what load
// reads, the hidden form until the music passes from order 6 to 7, the row
// triggers for kick and flash, the kick's offset and span, the flash's fade,
// the slideshow position and rectangle, and the order of a frame's steps.
// Depends on: effects (deadline_effect), render, gl_record, il_record, GoogleTest.
#include "effects/deadline_effect.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/renderer.h"
#include "tests/effects/recorded_quads.h"
#include "tests/support/effect_test_world.h"
#include "tests/support/gl_record.h"
#include "tests/support/il_record.h"

namespace {

constexpr unsigned CodeTexture = 101, FaceTexture = 102, EyesTexture = 103;  // ilutGLLoadImage's names, in load order

// Every credit a bar on black, each file's bar a different length, so
// the frame depends on the position.
void scriptCredits()
{
    int length = 40;
    for (const char* name : {"code", "wendrake", "hesk", "garrum", "silvo", "fenwarry", "quobe", "orrin", "gfx3d",
                             "vespik", "drune", "gfx2d", "tamsel", "music", "base"}) {
        std::vector<unsigned char> bar(256 * 256 * 3, 0);
        for (int y = 200; y < 210; ++y)
            for (int x = 20; x < 20 + length; ++x) bar[(y * 256 + x) * 3] = 180;
        ilrec::setPicture(std::string("data/creditos/") + name + ".png", 256, 256, 3, bar);
        length += 13;
    }
}

class DeadlineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetEffectTestWorld();
        theRenderer->init(800, 600, 32, 0);
        deadlineRunState = DeadlineRunState{};
        scriptCredits();
        effect.load();
        glrec::reset();
    }

    void frame(int order, int row, float t)
    {
        glrec::reset();
        effect.setSync(order, row);
        effect.render(t);
    }

    // A frame at order 6 then the passage to 7, which shows the scene.
    void reveal(float t = 1.0f, int row = 0)
    {
        frame(6, 127, t - 0.5f);
        frame(7, row, t);
    }

    // glBindTexture(GL_TEXTURE_2D, name) calls this frame.
    size_t binds(unsigned name) const
    {
        size_t n = 0;
        for (const glrec::Call& c : glrec::calls()) n += c.is("glBindTexture", {GL_TEXTURE_2D, double(name)});
        return n;
    }

    // The first glTranslatef of the frame, when it is the kick's.
    std::optional<double> kickOffset() const
    {
        const long i = glrec::find("glTranslatef");
        if (i < 0) return std::nullopt;
        const glrec::Call& c = glrec::calls()[i];
        if (c.args.at(0) == 630 || c.args.at(0) == 400) return std::nullopt;  // a code panel's centre
        return c.args.at(0);
    }

    DeadlineEffect effect;
};

TEST_F(DeadlineTest, LoadReadsCodeFaceEyesThenTheCredits)
{
    glrec::reset();
    ilrec::reset();
    scriptCredits();
    DeadlineEffect fresh;
    fresh.load();
    std::vector<std::string> loads;
    for (const ilrec::Call& c : ilrec::calls())
        if (c.name == "ilutGLLoadImage" || c.name == "ilLoadImage") loads.push_back(c.text());
    ASSERT_EQ(loads.size(), 23u);
    EXPECT_EQ(loads[0], "ilutGLLoadImage(data/deadline/code.png)");
    EXPECT_EQ(loads[1], "ilutGLLoadImage(data/deadline/cara.png)");
    EXPECT_EQ(loads[2], "ilutGLLoadImage(data/deadline/ojos.png)");
    EXPECT_EQ(loads[3], "ilLoadImage(data/creditos/code.png)");
    EXPECT_EQ(loads[22], "ilLoadImage(data/creditos/base.png)");
    EXPECT_EQ(fresh.code->glName, int(CodeTexture));
    EXPECT_EQ(fresh.face->glName, int(FaceTexture));
    EXPECT_EQ(fresh.eyes->glName, int(EyesTexture));
    ASSERT_NE(fresh.slideshow->sequence, nullptr);
    EXPECT_EQ(fresh.slideshow->sequence->count(), 19);
}

TEST_F(DeadlineTest, HiddenUntilTheOrderGoesFromSixToSeven)
{
    struct Run {
        const char* what;
        std::vector<int> orders;
        std::vector<bool> shown;  // code panels drawn, per frame
    };
    const Run runs[] = {
        {"order 6 throughout", {6, 6, 6, 6}, {false, false, false, false}},
        {"starts at 7", {7, 7, 7}, {false, false, false}},
        {"6 then 7", {6, 6, 7, 7}, {false, false, true, true}},
        {"no way back", {6, 7, 6, 7, 8}, {false, true, true, true, true}},
        {"7 after 5", {5, 7}, {false, false}},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        deadlineRunState = DeadlineRunState{};
        for (size_t i = 0; i < run.orders.size(); ++i) {
            const float t = 0.5f + 0.25f * i;
            frame(run.orders[i], 1 + int(i), t);  // rows 1, 2, 3...: changing, no multiple of 4 before 4
            const bool shown = run.shown[i];
            EXPECT_EQ(binds(CodeTexture), shown ? 2u : 0u) << "frame " << i;
            EXPECT_EQ(deadlineRunState.hidden, !shown) << "frame " << i;
            // Eyes, face, slideshow; the two panels when shown.
            EXPECT_EQ(recordedQuadBatches().size(), shown ? 5u : 3u) << "frame " << i;
            // The eyes pulse only when shown; hidden, no colour is set for them.
            const long eyesBind = [] {
                for (size_t k = 0; k < glrec::calls().size(); ++k)
                    if (glrec::calls()[k].is("glBindTexture", {GL_TEXTURE_2D, double(EyesTexture)})) return long(k);
                return -1L;
            }();
            ASSERT_GE(eyesBind, 0);
            const long pulse = glrec::find("glColor4f");
            if (shown) {
                ASSERT_GE(pulse, 0);
                EXPECT_LT(pulse, eyesBind);
                EXPECT_FLOAT_EQ(float(glrec::calls()[pulse].args.at(3)), 0.5f + 0.3f * std::sin(5 * t));
            } else {
                EXPECT_TRUE(pulse < 0 || pulse > eyesBind);
            }
        }
    }
}

TEST_F(DeadlineTest, TriggersFireOnlyWhenTheRowChanges)
{
    struct Step {
        int order, row;
        float t;
        float kickStart, flashStart;  // -1: never armed so far
    };
    const Step steps[] = {
        {6, 124, 0.5f, -1, -1},  // hidden: nothing, even on a multiple of 4 past 116
        {6, 125, 0.6f, -1, -1},
        {7, 0, 1.0f, 1.0f, -1},    // shown on this frame, and row 0 is new
        {7, 0, 1.05f, 1.0f, -1},   // same row: not re-armed
        {7, 1, 1.2f, 1.0f, -1},
        {7, 4, 1.3f, 1.3f, -1},    // every fourth row kicks
        {7, 115, 1.4f, 1.3f, -1},
        {7, 116, 1.5f, 1.5f, 1.5f},  // both
        {7, 116, 1.55f, 1.5f, 1.5f},
        {7, 117, 1.6f, 1.5f, 1.6f},  // flash only
        {7, 119, 1.7f, 1.5f, 1.7f},  // 118 never seen: nothing for it
        {7, 120, 1.8f, 1.8f, 1.8f},
    };
    for (const Step& s : steps) {
        frame(s.order, s.row, s.t);
        SCOPED_TRACE("row " + std::to_string(s.row) + " at " + std::to_string(s.t));
        EXPECT_EQ(deadlineRunState.kickStart, s.kickStart < 0 ? 0 : s.kickStart);
        EXPECT_EQ(deadlineRunState.flashStart, s.flashStart < 0 ? 0 : s.flashStart);
        if (s.kickStart == s.t) {
            EXPECT_EQ(kickOffset(), 50.0);
        }
        if (s.kickStart < 0) {
            EXPECT_EQ(kickOffset(), std::nullopt);
        }
        EXPECT_EQ(deadlineRunState.lastOrder, s.order);
        EXPECT_EQ(deadlineRunState.lastRow, s.row);
    }
}

TEST_F(DeadlineTest, KickSlidesBackAndClearsAfterATenthOfASecond)
{
    reveal(2.0f, 8);  // row 8 kicks at t = 2
    EXPECT_EQ(kickOffset(), 50.0);
    struct Step {
        float t;
        bool drawnWithKick;
        bool activeAfter;
    };
    for (Step s : {Step{2.04f, true, true}, Step{2.1f, true, true}, Step{2.12f, true, false}, Step{2.15f, false, false}}) {
        frame(7, 8, s.t);
        SCOPED_TRACE(s.t);
        if (s.drawnWithKick) {
            ASSERT_TRUE(kickOffset().has_value());
            EXPECT_FLOAT_EQ(float(*kickOffset()), 50 - 500 * (s.t - 2.0f));
        } else {
            EXPECT_EQ(kickOffset(), std::nullopt);
        }
        EXPECT_EQ(deadlineRunState.kickActive, s.activeAfter);
    }

    // The kick moves panels, eyes and face, not the slideshow or the flash.
    reveal(5.0f, 116);
    const auto& calls = glrec::calls();
    const long push = glrec::find("glTranslatef") - 1;
    ASSERT_EQ(calls[push].name, "glPushMatrix");
    const std::vector<RecordedBatch> quads = recordedQuadBatches();
    ASSERT_EQ(quads.size(), 6u);  // panels, eyes, face, slideshow, flash
    long pop = -1;
    for (size_t i = quads[3].endCall; i < calls.size(); ++i)
        if (calls[i].name == "glPopMatrix") {
            pop = long(i);
            break;
        }
    ASSERT_GT(pop, 0);
    EXPECT_LT(pop, long(quads[4].beginCall));
    EXPECT_LT(pop, glrec::find("glTexImage2D"));
    EXPECT_GT(long(quads[0].beginCall), push);
}

TEST_F(DeadlineTest, FlashFadesOutInAFifteenthOfASecond)
{
    reveal(3.0f, 117);
    struct Step {
        float t;
        bool drawn;
    };
    for (Step s : {Step{3.0f, true}, Step{3.03f, true}, Step{3.06f, true}, Step{3.07f, false}, Step{3.2f, false}}) {
        if (s.t != 3.0f) frame(7, 117, s.t);
        SCOPED_TRACE(s.t);
        const std::vector<RecordedBatch> quads = recordedQuadBatches();
        const RecordedBatch& last = quads.back();
        if (!s.drawn) {
            EXPECT_EQ(quads.size(), 5u);
            EXPECT_FALSE(deadlineRunState.flashActive);
            continue;
        }
        ASSERT_EQ(quads.size(), 6u);
        const RecordedVertex& v = last.vertices.at(0);
        EXPECT_FLOAT_EQ(float(v.r), 0.9f);
        EXPECT_FLOAT_EQ(float(v.g), 0.9f);
        EXPECT_FLOAT_EQ(float(v.b), 1.0f);
        EXPECT_FLOAT_EQ(float(v.a), 1 - 15 * (s.t - 3.0f));
        // Untextured, normal blending, after the slideshow's upload.
        const auto& calls = glrec::calls();
        EXPECT_TRUE(calls[last.beginCall - 2].is("glDisable", {GL_TEXTURE_2D}));
        EXPECT_TRUE(calls[last.beginCall - 3].is("glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
        EXPECT_GT(long(last.beginCall), glrec::find("glTexImage2D"));
        EXPECT_TRUE(deadlineRunState.flashActive);
    }
}

TEST_F(DeadlineTest, SlideshowPositionTakesTheProductInSinglePrecision)
{
    struct Case {
        float t, p;
    };
    // Expected from t * 18 rounded to float, times the constant in double,
    // rounded to float; at 7.3 an all-double product would give 4.4330487.
    for (Case c : {Case{0.0f, 0.0f}, Case{1.0f, 0.6072669625282288f}, Case{0.1f, 0.060726698487997055f},
                   Case{7.3f, 4.433049201965332f}, Case{29.9f, 18.15728187561035f}})
        EXPECT_EQ(deadlineSlideshowPosition(c.t), c.p) << c.t;
}

TEST_F(DeadlineTest, SlideshowDrawsAdditivelyInTheLeftHalfAtThatPosition)
{
    reveal(7.3f, 1);
    const std::vector<RecordedBatch> quads = recordedQuadBatches();
    ASSERT_EQ(quads.size(), 5u);
    const RecordedBatch& slide = quads[4];
    EXPECT_EQ(slide.vertices[0].x, 0);
    EXPECT_EQ(slide.vertices[0].y, 150);
    EXPECT_EQ(slide.vertices[2].x, 400);
    EXPECT_EQ(slide.vertices[2].y, 450);
    const long additive = [] {
        for (size_t k = 0; k < glrec::calls().size(); ++k)
            if (glrec::calls()[k].is("glBlendFunc", {GL_ONE, GL_ONE})) return long(k);
        return -1L;
    }();
    ASSERT_GE(additive, 0);
    EXPECT_LT(additive, glrec::find("glTexImage2D"));
    // The frame is morph 4 at p = 4.433049, not its start or end.
    MorphSlideshow& show = *effect.slideshow;
    std::vector<unsigned char> expected(show.frame.size(), 0x77);
    show.sequence->render(expected.data(), 4.433049201965332f);
    EXPECT_EQ(show.frame, expected);
    for (float other : {4.0f, 4.99f}) {
        std::vector<unsigned char> elsewhere(show.frame.size(), 0x77);
        show.sequence->render(elsewhere.data(), other);
        EXPECT_NE(show.frame, elsewhere) << other;
    }
}

TEST_F(DeadlineTest, FrameStepsComeInTheirOrder)
{
    reveal(4.0f, 120);  // kick and flash on this frame
    const std::vector<std::string> texts = glrec::texts();
    const std::vector<std::string> head = {
        "glDisable(2884)",  // culling
        "glDisable(3553)",  // texturing
        "glDisable(2929)",  // depth test
        "glClearColor(0, 0, 0, 1)",
        "glClear(17664)",
        "glMatrixMode(5889)",
        "glPushMatrix()",
        "glLoadIdentity()",
        "glMatrixMode(5888)",
        "glPushMatrix()",
        "glLoadIdentity()",
        "gluOrtho2D(0, 800, 0, 600)",
        "glDisable(2896)",  // lighting
        "glPushMatrix()",   // the kick
        "glTranslatef(50, 0, 0)",
    };
    ASSERT_GT(texts.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + head.size()), head);
    const std::vector<std::string> tail = {
        "glDisable(3042)", "glMatrixMode(5888)", "glPopMatrix()", "glMatrixMode(5889)", "glPopMatrix()",
        "glEnable(2929)",
    };
    EXPECT_EQ(std::vector<std::string>(texts.end() - tail.size(), texts.end()), tail);

    // Panels (large, then small), eyes, face over the whole view.
    const std::vector<RecordedBatch> quads = recordedQuadBatches();
    ASSERT_EQ(quads.size(), 6u);
    const float t = 4.0f, c = t + 0.3f;
    struct Corner {
        double x, y, s, t;
    };
    const std::vector<std::vector<Corner>> corners = {
        {{-150, -200, 0, t}, {150, -200, 1, t}, {150, 200, 1, c}, {-150, 200, 0, c}},
        {{-40, -65, 0, t}, {75, -65, 1, t}, {75, 100, 1, c}, {-40, 100, 0, c}},
        {{0, 0, 0, 0}, {800, 0, 1, 0}, {800, 600, 1, 1}, {0, 600, 0, 1}},
        {{0, 0, 0, 0}, {800, 0, 1, 0}, {800, 600, 1, 1}, {0, 600, 0, 1}},
    };
    for (size_t q = 0; q < corners.size(); ++q)
        for (size_t i = 0; i < 4; ++i) {
            const RecordedVertex& v = quads[q].vertices.at(i);
            EXPECT_EQ(v.x, corners[q][i].x) << q << " " << i;
            EXPECT_EQ(v.y, corners[q][i].y) << q << " " << i;
            EXPECT_FLOAT_EQ(float(v.s), float(corners[q][i].s)) << q << " " << i;
            EXPECT_FLOAT_EQ(float(v.t), float(corners[q][i].t)) << q << " " << i;
        }
    const auto& calls = glrec::calls();
    EXPECT_TRUE(calls[quads[0].beginCall - 1].is("glTranslatef", {630, 440, 0}));
    EXPECT_TRUE(calls[quads[1].beginCall - 1].is("glTranslatef", {400, 450, 0}));
    EXPECT_TRUE(calls[quads[2].beginCall - 1].is("glBindTexture", {GL_TEXTURE_2D, EyesTexture}));
    EXPECT_TRUE(calls[quads[3].beginCall - 1].is("glBindTexture", {GL_TEXTURE_2D, FaceTexture}));
    EXPECT_EQ(quads[3].vertices[0].a, 1.0);  // the face is opaque white
    // Blending switched on with the normal function before the eyes.
    const long blend = glrec::find("glBlendFunc");
    ASSERT_GE(blend, 1);
    EXPECT_TRUE(calls[blend].is("glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
    EXPECT_TRUE(calls[blend - 1].is("glEnable", {GL_BLEND}));
    EXPECT_LT(blend, long(quads[2].beginCall));
    EXPECT_GT(blend, long(quads[1].endCall));
}

}  // namespace
