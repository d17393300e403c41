// FreeType text rendering into masks, one cached face per font file.
#include "font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace art {

namespace {

// Turns UTF-8 text into glyph coverage in a Mask, and measures text by the same walk so that the
// two agree. drawText and textWidth both end in layout, which decodes one code point at a time,
// places it by a pen distance along the baseline and merges its bitmap only when it was given a
// mask. drawCentred measures first, then draws. FreeType and the faces start on first use and stay
// cached; a cached face keeps its last size, so layout and capHeight set the size before loading a
// glyph.
struct FontFile {
    Face face;
    const char* path;
    const char* package;
};

// Rows must stay in the order of the Face enumerators, because faceOf uses the enum value as the
// index here and in its cache.
constexpr FontFile fontFiles[] = {
    {Face::Black, "/usr/share/fonts/opentype/league-spartan/LeagueSpartan-Black.otf", "fonts-league-spartan"},
    {Face::Bold, "/usr/share/fonts/opentype/league-spartan/LeagueSpartan-Bold.otf", "fonts-league-spartan"},
    {Face::SemiBold, "/usr/share/fonts/opentype/league-spartan/LeagueSpartan-SemiBold.otf", "fonts-league-spartan"},
    {Face::Light, "/usr/share/fonts/opentype/league-spartan/LeagueSpartan-Light.otf", "fonts-league-spartan"},
    {Face::Mono, "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "fonts-dejavu-core"},
    {Face::MonoBold, "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf", "fonts-dejavu-core"},
};

FT_Library library()
{
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) {
            std::fprintf(stderr, "artgen: FreeType failed to start\n");
            std::exit(1);
        }
        return l;
    }();
    return lib;
}

FT_Face faceOf(Face f)
{
    static FT_Face faces[std::size(fontFiles)] = {};
    size_t i = static_cast<size_t>(f);
    if (!faces[i]) {
        if (FT_New_Face(library(), fontFiles[i].path, 0, &faces[i]) != 0) {
            std::fprintf(stderr, "artgen: cannot read font %s (package %s)\n", fontFiles[i].path, fontFiles[i].package);
            std::exit(1);
        }
    }
    return faces[i];
}

// Next code point of a UTF-8 string; malformed bytes come out as '?'.
char32_t nextCodePoint(std::string_view s, size_t& i)
{
    unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    // The lead byte tells how many continuation bytes follow; a stray continuation byte (0x80 to
    // 0xBF) gives -1. For 0xC3 0xB1, extra is 1, the lead keeps 3, and the result is 3 * 64 + 0x31
    // = 241.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0) return U'?';
    char32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size()) return U'?';
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

// Walks the glyphs; with a mask, renders them too. Returns the advance.
float layout(Mask* m, Face face, std::string_view text, float x, float y, const TextStyle& st)
{
    FT_Face f = faceOf(face);
    // FreeType takes 26.6 fixed point, so size 32 becomes 2048; at 72 dpi a point is one pixel.
    FT_Set_Char_Size(f, 0, static_cast<FT_F26Dot6>(std::lround(st.size * 64)), 72, 72);
    float c = std::cos(st.angle), s = std::sin(st.angle);
    // FreeType's y axis points up, the picture's down: the angle flips.
    FT_Matrix mat;
    // In 16.16 fixed point 65536 stands for 1. Squeeze is only in the first column, so glyphs
    // narrow along their own baseline before they turn.
    mat.xx = static_cast<FT_Fixed>(std::lround(c * st.squeeze * 65536));
    mat.xy = static_cast<FT_Fixed>(std::lround(s * 65536));
    mat.yx = static_cast<FT_Fixed>(std::lround(-s * st.squeeze * 65536));
    mat.yy = static_cast<FT_Fixed>(std::lround(c * 65536));
    float pen = 0;  // distance along the baseline
    for (size_t i = 0; i < text.size();) {
        char32_t cp = nextCodePoint(text, i);
        float px = x + pen * c, py = y + pen * s;
        FT_Vector delta{static_cast<FT_Pos>(std::lround(px * 64)), static_cast<FT_Pos>(std::lround(-py * 64))};
        FT_Set_Transform(f, &mat, &delta);
        // A glyph that fails to load is skipped without moving the pen.
        if (FT_Load_Char(f, cp, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | (m ? FT_LOAD_RENDER : 0)) != 0) continue;
        FT_GlyphSlot g = f->glyph;
        if (m) {
            const FT_Bitmap& b = g->bitmap;
            for (unsigned row = 0; row < b.rows; ++row)
                for (unsigned col = 0; col < b.width; ++col) {
                    // The delta already carries the pen position, so bitmap_left and the negated
                    // bitmap_top are mask coordinates.
                    int tx = g->bitmap_left + static_cast<int>(col), ty = -g->bitmap_top + static_cast<int>(row);
                    if (tx < 0 || ty < 0 || tx >= m->width() || ty >= m->height()) continue;
                    float v = b.buffer[row * static_cast<unsigned>(b.pitch) + col] / 255.0f;
                    // Keeping the larger value stops a glyph's empty box from wiping out a
                    // neighbour it overlaps.
                    if (v > m->at(tx, ty)) m->at(tx, ty) = v;
                }
        }
        // The transformed advance; its length is the advance along the baseline.
        float ax = static_cast<float>(g->advance.x) / 64.0f, ay = static_cast<float>(g->advance.y) / 64.0f;
        pen += std::sqrt(ax * ax + ay * ay) + st.tracking;
    }
    // The face is shared through the cache, so this text's transform must not stay on it.
    FT_Set_Transform(f, nullptr, nullptr);
    // Tracking goes between glyphs only: three advances of 10 with tracking 2 bring the pen to 36,
    // and the width is 34.
    return pen - st.tracking;
}

}  // namespace

float drawText(Mask& m, Face face, std::string_view text, float x, float y, const TextStyle& style)
{
    return layout(&m, face, text, x, y, style);
}

float textWidth(Face face, std::string_view text, const TextStyle& style)
{
    return layout(nullptr, face, text, 0, 0, style);
}

// Measures the letter H, ignoring squeeze and angle; if H cannot be loaded, 0.7 of the size stands
// in.
float capHeight(Face face, const TextStyle& style)
{
    FT_Face f = faceOf(face);
    FT_Set_Char_Size(f, 0, static_cast<FT_F26Dot6>(std::lround(style.size * 64)), 72, 72);
    FT_Set_Transform(f, nullptr, nullptr);
    if (FT_Load_Char(f, 'H', FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return style.size * 0.7f;
    return static_cast<float>(f->glyph->metrics.horiBearingY) / 64.0f;
}

float drawCentred(Mask& m, Face face, std::string_view text, float cx, float y, const TextStyle& style)
{
    float w = textWidth(face, text, style);
    float c = std::cos(style.angle), s = std::sin(style.angle);
    // Steps back half the width along the turned baseline, so (cx, y) is the middle at any angle.
    // With w 100, cx 400 and angle 0, drawing starts at 350.
    return drawText(m, face, text, cx - w * 0.5f * c, y - w * 0.5f * s, style);
}

void requireFonts()
{
    for (const FontFile& f : fontFiles)
        if (!std::filesystem::exists(f.path)) {
            std::fprintf(stderr, "artgen: font file missing: %s (install the Debian package %s)\n", f.path, f.package);
            std::exit(1);
        }
}

}  // namespace art
