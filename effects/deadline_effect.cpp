// DeadlineEffect: load and the per-frame composition in its fixed order, in
// an 800 x 600 view with the origin at the bottom left.
// Depends on: effects/morph_slideshow.h, render (Texture, Renderer), GL, GLU.
#include "effects/deadline_effect.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "effects/deadline_sync.h"
#include "render/renderer.h"
#include "render/step_mark.h"

DeadlineRunState deadlineRunState;

namespace {

constexpr float ViewWidth = 800, ViewHeight = 600;

// The two code panels: centre, corners, and the texture window 0.3 high
// that scrolls one texture height per second.
struct CodePanel {
    float centreX, centreY;
    float left, bottom, right, top;
};
constexpr CodePanel CodePanels[] = {
    {630, 440, -150, -200, 150, 200},  // large, runs past the top of the view
    {400, 450, -40, -65, 75, 100},     // small
};
constexpr float CodeWindow = 0.3f;

using namespace deadlineSync;

// A kick jumps this far right and slides back at this speed, for this long.
constexpr float KickJump = 50, KickSpeed = 500, KickSpan = 0.1f;
// A flash fades out at this rate (1/15 s).
constexpr float FlashFade = 15;

// Slideshow rectangle in its own top-left view: the left half, centred.
constexpr int SlideX = 0, SlideY = 150, SlideWidth = 400, SlideHeight = 300;

// The whole view, texture upright.
void drawFullViewQuad()
{
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2d(0, 0);
    glTexCoord2f(1, 0);
    glVertex2d(ViewWidth, 0);
    glTexCoord2f(1, 1);
    glVertex2d(ViewWidth, ViewHeight);
    glTexCoord2f(0, 1);
    glVertex2d(0, ViewHeight);
    glEnd();
}

}  // namespace

float deadlineSlideshowPosition(float seconds)
{
    const float scaled = seconds * 18.0f;
    return static_cast<float>(scaled * 0.03373705340575554);
}

void DeadlineEffect::load()
{
    startImageLibrary();
    code = std::make_unique<Texture>();
    code->load("data/deadline/code.png");
    face = std::make_unique<Texture>();
    face->load("data/deadline/cara.png");
    eyes = std::make_unique<Texture>();
    eyes->load("data/deadline/ojos.png");
    faceVisible = measureVisibleTexels(*face);
    eyesVisible = measureVisibleTexels(*eyes);
    slideshow = std::make_unique<MorphSlideshow>();
    slideshow->buildCreditsList();
    slideshow->load();
}

void DeadlineEffect::unload()
{
    if (slideshow) slideshow->unload();
}

void DeadlineEffect::render(float t)
{
    revealOnOrderSeven();
    const float position = deadlineSlideshowPosition(t);
    setUpView();
    fireRowTriggers(t);
    beginKick(t);
    drawCodePanels(t);
    setEyesColour(t);
    drawEyes();
    drawFace();
    endKick(t);
    drawSlideshow(position);
    drawFlash(t);
    restoreView();
    rememberPosition();
}

void DeadlineEffect::revealOnOrderSeven()
{
    if (deadlineRunState.lastOrder == PanelsOrder - 1 && order == PanelsOrder) deadlineRunState.hidden = false;
}

void DeadlineEffect::setUpView()
{
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);  // past the Renderer's cache, as the scene asks
    theRenderer->setClearColor(0, 0, 0);
    theRenderer->clear();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0, ViewWidth, 0, ViewHeight);
    theRenderer->disableLighting();
    glDisable(GL_LIGHTING);  // GL too, in case it was turned on past the cache
}

void DeadlineEffect::fireRowTriggers(float t)
{
    DeadlineRunState& s = deadlineRunState;
    if (s.hidden || row == s.lastRow) return;
    if (row % KickEvery == 0) {
        s.kickActive = true;
        s.kickStart = t;
    }
    if (row >= FlashFirstRow) {
        s.flashActive = true;
        s.flashStart = t;
    }
}

void DeadlineEffect::beginKick(float t)
{
    kickShift = 0;
    if (!deadlineRunState.kickActive) return;
    glPushMatrix();
    kickShift = KickJump - KickSpeed * (t - deadlineRunState.kickStart);
    glTranslatef(kickShift, 0, 0);
}

void DeadlineEffect::drawCodePanels(float t)
{
    markStep("code panels");
    if (deadlineRunState.hidden) return;
    const float c = t + CodeWindow;
    for (const CodePanel& panel : CodePanels) {
        code->bind();
        glDisable(GL_CULL_FACE);
        glColor3f(1, 1, 1);
        glPushMatrix();
        glTranslatef(panel.centreX, panel.centreY, 0);
        glBegin(GL_QUADS);
        glTexCoord2f(0, t);
        glVertex2f(panel.left, panel.bottom);
        glTexCoord2f(1, t);
        glVertex2f(panel.right, panel.bottom);
        glTexCoord2f(1, c);
        glVertex2f(panel.right, panel.top);
        glTexCoord2f(0, c);
        glVertex2f(panel.left, panel.top);
        glEnd();
        glPopMatrix();
    }
}

void DeadlineEffect::setEyesColour(float t)
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Hidden, the eyes keep the opaque white the slideshow left.
    if (!deadlineRunState.hidden) glColor4f(1, 1, 1, 0.5f + 0.3f * std::sin(5 * t));
}

void DeadlineEffect::drawEyes()
{
    markStep("eyes");
    eyes->bind();
    const PictureScissor cut = onlyWhereVisible(eyesVisible);
    drawFullViewQuad();
}

void DeadlineEffect::drawFace()
{
    markStep("face");
    glColor3f(1, 1, 1);
    face->bind();
    const PictureScissor cut = onlyWhereVisible(faceVisible);
    drawFullViewQuad();
}

// Both pictures are mostly clear and blend over a view without depth: the
// fragments of their clear parts change nothing, so they are left out.
PictureScissor DeadlineEffect::onlyWhereVisible(const VisibleTexels& visible) const
{
    const float across = static_cast<float>(theRenderer->width()) / ViewWidth;
    const float up = static_cast<float>(theRenderer->height()) / ViewHeight;
    return PictureScissor(visible, kickShift * across, (ViewWidth + kickShift) * across, 0, ViewHeight * up);
}

void DeadlineEffect::endKick(float t)
{
    DeadlineRunState& s = deadlineRunState;
    if (!s.kickActive) return;
    glPopMatrix();
    if (t - s.kickStart > KickSpan) s.kickActive = false;
}

void DeadlineEffect::drawSlideshow(float position)
{
    markStep("slideshow morph");
    slideshow->x = SlideX;
    slideshow->y = SlideY;
    slideshow->width = SlideWidth;
    slideshow->height = SlideHeight;
    // Additive: the black key areas add nothing, the shapes glow.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    slideshow->render(position);
}

void DeadlineEffect::drawFlash(float t)
{
    markStep("flash");
    DeadlineRunState& s = deadlineRunState;
    if (!s.flashActive) return;
    const float f = 1 - FlashFade * (t - s.flashStart);
    if (f <= 0) {
        s.flashActive = false;
        return;
    }
    // Under the slideshow's top-left view the same quad still covers the screen.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.9f, 0.9f, 1, f);
    drawFullViewQuad();
}

void DeadlineEffect::restoreView()
{
    glDisable(GL_BLEND);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);  // past the Renderer's cache, as the scene asks
}

void DeadlineEffect::rememberPosition()
{
    deadlineRunState.lastOrder = order;
    deadlineRunState.lastRow = row;
}
