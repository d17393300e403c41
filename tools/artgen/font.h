// Text for the picture generator: fonts from Debian font packages, rendered
// with FreeType into coverage masks. Depends on FreeType and canvas.h.
#pragma once

#include <string>
#include <string_view>

#include "canvas.h"

namespace art {

// The type of the demo: League Spartan for everything set in capitals,
// DejaVu Sans Mono for source code.
enum class Face { Black, Bold, SemiBold, Light, Mono, MonoBold };

struct TextStyle {
    float size = 32;       // pixel size (em)
    float tracking = 0;    // extra pixels after each glyph
    float squeeze = 1;     // horizontal scale of the glyphs
    float angle = 0;       // radians, clockwise on screen
};

// Draws UTF-8 text with the baseline starting at (x, y) into the mask (max
// combine) and returns the advance.
float drawText(Mask& m, Face face, std::string_view text, float x, float y, const TextStyle& style);
float textWidth(Face face, std::string_view text, const TextStyle& style);
// Height of a capital letter above the baseline at this style's size.
float capHeight(Face face, const TextStyle& style);
// Draws text centred on x.
float drawCentred(Mask& m, Face face, std::string_view text, float cx, float y, const TextStyle& style);

// Exits with one line on stderr when a font file is missing.
void requireFonts();

}  // namespace art
