// TitleEffect: the opening title card. A full-screen background, the demo's
// name and the maker's logo fading in and out on fixed rows, and a grid of
// white flash cells lit at random, more of them as the row advances.
// Depends on: effects/effect.h, render (Texture, overlay, Renderer, random),
// the window size of platform/window_size.h.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "effects/effect.h"
#include "render/texture.h"

// One cell of the flash grid: top-left corner in overlay pixels, z always 0,
// and the alpha of its white square (0 or less: dark).
struct FlashCell {
    float x, y, z, intensity;
};

// The title keeps these for the whole run, outside the effect object; the
// scene plays once, so they act like members set at construction. The last
// times are empty until the first frame takes them.
struct TitleRunState {
    float nameAlpha = 0;
    std::optional<float> nameLastTime;
    float logoAlpha = 0;
    std::optional<float> logoLastTime;
    std::optional<float> gridLastTime;
};
extern TitleRunState titleRunState;

// Seeding tries per frame at a given row.
int titleFlashTries(int row);

class TitleEffect : public Effect {
public:
    // 60 x 80 cells: rows 40 to 79 lie below the screen but are seeded,
    // faded and drawn like the others.
    static constexpr int GridColumns = 60;
    static constexpr int GridRows = 80;
    static constexpr int GridCells = GridColumns * GridRows;

    float currentTime = 0;
    // Owned; the destructor releases them.
    std::unique_ptr<Texture> background;
    std::unique_ptr<Texture> logo;
    std::unique_ptr<Texture> name;
    std::array<FlashCell, GridCells> flashGrid{};

    void render(float seconds) override;
    void load() override;
    void start() override;
    void unload() override {}
    // The show starts over: the run state as loading left it.
    void rewind() { titleRunState = {}; }

private:
    void loadPictures();
    void layOutGrid();
    void darkenGrid();
    void lightStartCells();
    void seedFlashes();
    void drawBackground();
    void drawName();
    void drawLogo();
    void drawFlashGrid();
};
