// Debug aid (artgen --mock FOLDER): full-screen mock-ups of how the scenes
// stack the pictures, to judge them together rather than one by one.
#include <cmath>
#include <filesystem>
#include <map>

#include "noise.h"
#include "pictures.h"
#include "style.h"

namespace art {

namespace {

enum class Blend { Over, Add };

// Draws the rectangle [u0,u1]x[v0,v1] of the picture (0..1, v down) onto
// the screen rectangle, tinted, through an inverse mapping of each pixel.
void quad(Canvas& dst, const Canvas& src, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
          float v1, Rgba tint = {1, 1, 1, 1}, Blend mode = Blend::Over, bool repeatV = false)
{
    for (int y = std::max(0, static_cast<int>(y0)); y < std::min(dst.height(), static_cast<int>(std::ceil(y1))); ++y)
        for (int x = std::max(0, static_cast<int>(x0)); x < std::min(dst.width(), static_cast<int>(std::ceil(x1))); ++x) {
            float u = u0 + (u1 - u0) * ((x + 0.5f - x0) / (x1 - x0));
            float v = v0 + (v1 - v0) * ((y + 0.5f - y0) / (y1 - y0));
            if (repeatV) v -= std::floor(v);
            Rgba s = src.sample(u * src.width(), v * src.height());
            s = {s.r * tint.r, s.g * tint.g, s.b * tint.b, s.a * tint.a};
            Rgba& d = dst.at(x, y);
            if (mode == Blend::Add) d = {d.r + s.r, d.g + s.g, d.b + s.b, 1};
            else d = {d.r + (s.r - d.r) * s.a, d.g + (s.g - d.g) * s.a, d.b + (s.b - d.b) * s.a, 1};
        }
}

void full(Canvas& dst, const Canvas& src, float dx = 0, float dy = 0, Rgba tint = {1, 1, 1, 1})
{
    quad(dst, src, dx, dy, dx + 800, dy + 600, 0, 0, 1, 1, tint);
}

}  // namespace

void writeMockLayouts(const std::string& folder)
{
    std::map<std::string, Canvas> pic;
    for (const Picture& p : allPictures()) pic.emplace(p.path, p.make());
    auto get = [&](const char* path) -> const Canvas& { return pic.at(path); };
    std::filesystem::create_directories(folder);
    auto save = [&](const Canvas& c, const char* name) {
        savePicture(toBytes(c, 3, false), c.width(), c.height(), Format::PngRgb, folder + "/" + name);
    };

    {  // Title at row 35: name and logo up, a scatter of flash cells.
        Canvas s = get("data/inicio/fondo.png");
        quad(s, get("data/inicio/nombredemo.png"), 100, 450, 509, 518, 0, 0, 1, 1, {1, 1, 1, 0.9f});
        quad(s, get("data/inicio/bwk.png"), 450, 100, 776, 126, 0, 0, 1, 1, {1, 1, 1, 0.9f});
        Rng rng(3);
        Canvas white(1, 1, {1, 1, 1, 1});
        for (int i = 0; i < 120; ++i) {
            int a = rng.below(60), b = rng.below(40);
            float x = a * 800.0f / 60, y = b * 15.0f;
            quad(s, white, x, y, x + 13, y + 15, 0, 0, 1, 1, {1, 1, 1, rng.unit() * 0.8f});
        }
        save(s, "title.png");
    }
    for (int phase = 0; phase < 2; ++phase) {  // Boy's surface: the opening, then the bars slid up.
        Canvas s(800, 600, {0, 0, 0, 1});
        quad(s, get("data/boy/fondoBoy.jpg"), 0, 0, 800, 600, phase ? 0.2f : 0, 0, phase ? 0.9f : 1, phase ? 0.6f : 1);
        float bars = phase ? -450.0f : 0.0f, logo = phase ? -300.0f : 0.0f;
        full(s, get("data/boy/barra1.png"), 0, bars);
        full(s, get("data/boy/barra2.png"), 0, bars + 2);
        full(s, get("data/boy/barra3.png"), 0, bars + 2);
        full(s, get("data/boy/bwk.png"), phase ? 180.0f : 0.0f, logo);
        if (!phase) full(s, get("data/boy/nogamers.png"), -40, 0, {1, 1, 1, 0.8f});
        else full(s, get("data/boy/wehave.png"), 0, -360, {1, 1, 1, 0.8f});
        save(s, phase ? "boy_late.png" : "boy_open.png");
    }
    {  // Tunnel flight: fog, streaks at 0.3 offset -190, the dial turned about the top-left corner.
        Canvas s(800, 600, hex(0xc5d2e1));
        quad(s, get("data/opocean2.jpg"), 150, 60, 650, 560, 0, 0, 1, 1);
        quad(s, get("data/rayas1.png"), -190, 0, 610, 600, 0, 0, 1, 1, {1, 1, 1, 0.3f});
        const Canvas& d = get("data/angulometro.png");
        float a = 0.7f, c = std::cos(a), sn = std::sin(a);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                float u = c * x + sn * y + 400, v = -sn * x + c * y + 300;
                if (u < 0 || v < 0 || u >= 800 || v >= 600) continue;
                Rgba p = d.sample(u, v);
                Rgba& o = s.at(x, y);
                o = mix(o, withAlpha(p, 1), p.a);
            }
        save(s, "flight.png");
    }
    {  // Deadline after order 7: code panels, eyes at 0.8, face, credits added at the left.
        Canvas s(800, 600, {0, 0, 0, 1});
        const Canvas& code = get("data/deadline/code.png");
        // Large panel: x 480..780, y from the top down to 360; small: x 360..475, y 50..215.
        quad(s, code, 480, -40, 780, 360, 0, 0.1f, 1, 0.4f, {1, 1, 1, 1}, Blend::Over, true);
        quad(s, code, 360, 50, 475, 215, 0, 0.5f, 1, 0.8f, {1, 1, 1, 1}, Blend::Over, true);
        full(s, get("data/deadline/ojos.png"), 0, 0, {1, 1, 1, 0.8f});
        full(s, get("data/deadline/cara.png"));
        quad(s, get("data/creditos/wendrake.png"), 0, 150, 400, 450, 0, 0, 1, 1, {1, 1, 1, 1}, Blend::Add);
        save(s, "deadline.png");
        Canvas h(800, 600, {0, 0, 0, 1});
        full(h, get("data/deadline/ojos.png"));
        full(h, get("data/deadline/cara.png"));
        quad(h, get("data/creditos/code.png"), 0, 150, 400, 450, 0, 0, 1, 1, {1, 1, 1, 1}, Blend::Add);
        save(h, "deadline_hidden.png");
    }
    {  // Credits in showing order, as the slideshow stretches them.
        const char* order[] = {"code", "wendrake", "hesk", "garrum", "silvo", "fenwarry", "quobe", "orrin",
                               "gfx3d", "vespik", "drune", "gfx2d", "tamsel", "music", "base"};
        Canvas sheet(1600, 1200, {0.1f, 0.1f, 0.1f, 1});
        for (int i = 0; i < 15; ++i) {
            float x = (i % 4) * 400.0f, y = (i / 4) * 300.0f;
            quad(sheet, get((std::string("data/creditos/") + order[i] + ".png").c_str()), x + 2, y + 2, x + 398,
                 y + 298, 0, 0, 1, 1);
        }
        save(sheet, "credits.png");
    }
    {  // Room flight with the framed inset, and the doors opening.
        Canvas s(800, 600, hex(0x6f8081));
        quad(s, get("data/grumbolt/tras2.png"), 200, 100, 700, 600, 0, 0, 1, 1);
        quad(s, get("data/grumbolt/bronce.png"), 420, 260, 620, 460, 0, 0, 1, 1);
        quad(s, get("data/grumbolt/tras2.png"), 70, 49, 388, 247, 0.2f, 0.2f, 0.8f, 0.8f);
        full(s, get("data/grumbolt/adornorecuadro.png"));
        save(s, "room.png");
        Canvas d(800, 600, hex(0x202020));
        quad(d, get("data/grumbolt/bronce.png"), 300, 150, 500, 350, 0, 0, 1, 1);
        float o = 1.25f * 400;
        quad(d, get("data/puertas/puertaderecha.png"), o, 0, 800 + o, 600, 0, 0, 1, 1);
        quad(d, get("data/puertas/puertaizquierda.png"), 400 - o, 0, 800 - o, 600, 0, 0, 1, 1);
        save(d, "doors_open.png");
        Canvas z(800, 600, hex(0x202020));
        quad(z, get("data/puertas/puertaderecha.png"), 400, 0, 1200, 600, 0, 0, 1, 1);
        quad(z, get("data/puertas/puertaizquierda.png"), 0, 0, 400, 600, 0, 0, 1, 1);
        save(z, "doors_closed.png");
    }
    {  // Finale in order 12: the yellow grid, the ball, the strip and the picture.
        Canvas s(800, 600, hex(0xffff00));
        quad(s, get("data/metatunel.jpg"), 250, 150, 550, 450, 0, 0, 1, 1);
        quad(s, get("data/greetings.png"), 675, 0, 800, 600, 0, 0, 1, 1);
        quad(s, get("data/ilvane2.png"), 0, 510, 251, 599, 0, 0, 1, 1, {1, 1, 1, 0.9f});
        save(s, "finale.png");
        Canvas f = s;
        full(f, get("data/final.png"), 0, 0, {1, 1, 1, 0.6f});
        save(f, "finale_fading.png");
    }
}

}  // namespace art
