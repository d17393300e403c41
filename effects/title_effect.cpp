// TitleEffect: background, name, logo and flash grid, all in overlay pixels.
// Depends on: render (Texture, beginOverlay/endOverlay, Renderer, random),
// platform/window_size.h for the window size.
#include "effects/title_effect.h"

#include <GL/gl.h>

#include "effects/title_sync.h"
#include "platform/window_size.h"
#include "render/random.h"
#include "render/render_texture.h"
#include "render/renderer.h"
#include "render/step_mark.h"

TitleRunState titleRunState;

namespace {

constexpr int StartCells = 10;
// The grid is laid out for 40 rows to the screen height; the rest hang below.
constexpr int ScreenRows = 40;

using namespace titleSync;

// Fade speed of the pictures and the cells, per second.
constexpr double FadeRate = 0.2;

constexpr int NameWidth = 409, NameHeight = 68;
constexpr int LogoWidth = 326, LogoHeight = 26;

// Alpha ramp of a picture: up before the hold row, down after it, unclamped.
void rampAlpha(float& alpha, int row, int holdRow, float dt)
{
    if (row < holdRow)
        alpha = static_cast<float>(alpha + dt * FadeRate);
    else if (row > holdRow)
        alpha = static_cast<float>(alpha - dt * FadeRate);
}

// A textured quad with the picture upright in the y-down overlay.
void drawPictureQuad(int x, int y, int width, int height)
{
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2i(x, y);
    glTexCoord2f(0, 0);
    glVertex2i(x, y + height);
    glTexCoord2f(1, 0);
    glVertex2i(x + width, y + height);
    glTexCoord2f(1, 1);
    glVertex2i(x + width, y);
    glEnd();
}

// Takes the frame's time on the first call; afterwards the time since the
// previous refresh.
float sinceLast(std::optional<float>& lastTime, float now)
{
    if (!lastTime) lastTime = now;
    return now - *lastTime;
}

}  // namespace

int titleFlashTries(int row)
{
    for (const FlashBand& band : FlashBands)
        if (row >= band.firstRow) return band.tries;
    return 0;
}

void TitleEffect::load()
{
    loadPictures();
    layOutGrid();
}

void TitleEffect::start()
{
    glEnable(GL_CULL_FACE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    theRenderer->setDepthTest(false);
    darkenGrid();
    lightStartCells();
}

void TitleEffect::render(float seconds)
{
    currentTime = seconds;
    seedFlashes();
    drawBackground();
    drawName();
    drawLogo();
    drawFlashGrid();
}

void TitleEffect::loadPictures()
{
    startImageLibrary();
    background = std::make_unique<Texture>();
    background->load("data/inicio/fondo.png");
    logo = std::make_unique<Texture>();
    logo->load("data/inicio/bwk.png");
    name = std::make_unique<Texture>();
    name->load("data/inicio/nombredemo.png");
}

void TitleEffect::layOutGrid()
{
    // Positions step by the unrounded width / 60; the drawn size is whole pixels.
    const float width = static_cast<float>(appWidth), height = static_cast<float>(appHeight);
    for (int b = 0; b < GridRows; ++b)
        for (int a = 0; a < GridColumns; ++a)
            flashGrid[b * GridColumns + a] = {static_cast<float>(a) * width / GridColumns,
                                              static_cast<float>(b) * height / ScreenRows, 0, 0};
}

// A show played again (--loop, the viewer's restart) finds the cells of
// its first pass still lit; the title starts from a dark grid every time.
void TitleEffect::darkenGrid()
{
    for (FlashCell& cell : flashGrid) cell.intensity = 0;
}

void TitleEffect::lightStartCells()
{
    for (int i = 0; i < StartCells; ++i) flashGrid[randomNext() % GridCells].intensity = 1.0f;
}

void TitleEffect::seedFlashes()
{
    const int tries = titleFlashTries(row);
    for (int i = 0; i < tries; ++i) {
        FlashCell& cell = flashGrid[randomNext() % GridCells];
        if (cell.intensity <= 0) cell.intensity = static_cast<float>((randomNext() % 10) * 0.1);
    }
}

void TitleEffect::drawBackground()
{
    markStep("background");
    glEnable(GL_TEXTURE_2D);
    beginOverlay();
    background->bind();
    glColor4f(1, 1, 1, 1);
    drawPictureQuad(0, 0, appWidth, appHeight);
    endOverlay();
}

void TitleEffect::drawName()
{
    markStep("name");
    glEnable(GL_TEXTURE_2D);
    const float dt = sinceLast(titleRunState.nameLastTime, currentTime);
    if (row < NameFirstRow) return;
    rampAlpha(titleRunState.nameAlpha, row, NameHoldRow, dt);
    beginOverlay();
    name->bind();
    glEnable(GL_BLEND);
    glColor4f(1, 1, 1, titleRunState.nameAlpha);
    drawPictureQuad(appWidth / 8, 3 * appHeight / 4, NameWidth, NameHeight);
    endOverlay();
    titleRunState.nameLastTime = currentTime;
}

void TitleEffect::drawLogo()
{
    markStep("logo");
    const float dt = sinceLast(titleRunState.logoLastTime, currentTime);
    if (row < LogoFirstRow) return;
    rampAlpha(titleRunState.logoAlpha, row, LogoHoldRow, dt);
    glEnable(GL_TEXTURE_2D);
    beginOverlay();
    logo->bind();
    glEnable(GL_BLEND);
    glColor4f(1, 1, 1, titleRunState.logoAlpha);
    // The name's corner expressions with the two places traded.
    drawPictureQuad(3 * appHeight / 4, appWidth / 8, LogoWidth, LogoHeight);
    endOverlay();
    titleRunState.logoLastTime = currentTime;
}

void TitleEffect::drawFlashGrid()
{
    markStep("flash grid");
    const float dt = sinceLast(titleRunState.gridLastTime, currentTime);
    const float cellWidth = static_cast<float>(appWidth / GridColumns);
    const float cellHeight = static_cast<float>(appHeight / ScreenRows);

    // All lit cells in one batch, in the column-major order of the grid;
    // cells never overlap, so the picture is that of one quad per cell.
    bool drawing = false;
    for (int a = 0; a < GridColumns; ++a) {
        for (int b = 0; b < GridRows; ++b) {
            FlashCell& cell = flashGrid[b * GridColumns + a];
            if (cell.intensity <= 0) continue;
            if (!drawing) {
                glDisable(GL_TEXTURE_2D);
                glEnable(GL_BLEND);
                beginOverlay();
                glBegin(GL_QUADS);
                drawing = true;
            }
            glColor4f(1, 1, 1, cell.intensity);
            glVertex2f(cell.x, cell.y);
            glVertex2f(cell.x, cell.y + cellHeight);
            glVertex2f(cell.x + cellWidth, cell.y + cellHeight);
            glVertex2f(cell.x + cellWidth, cell.y);
            cell.intensity = static_cast<float>(cell.intensity - dt * FadeRate);
        }
    }
    if (drawing) {
        glEnd();
        endOverlay();
    }
    titleRunState.gridLastTime = currentTime;
    glEnable(GL_TEXTURE_2D);
}
