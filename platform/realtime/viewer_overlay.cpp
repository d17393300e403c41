// Depends on GL 1.1 (immediate mode quads, the attribute stacks).
#include "platform/realtime/viewer_overlay.h"

#include <GL/gl.h>

#include <algorithm>
#include <cctype>

namespace {

// Draws text as small filled squares in immediate mode, so that it needs no texture or font file.
// drawViewerOverlay saves the GL state and the matrices, sets up a projection in window pixels,
// lays down one translucent box and then has drawLine emit a quad for each lit cell, with
// overlayGlyph finding the rows of each character. Whatever it pushes has to be popped on the way
// out, since the stacks are shared with the frame's own drawing. The font is constant and nothing
// is kept between calls.
struct Glyph {
    char c;
    const char* rows[OverlayGlyphHeight];
};

// clang-format off
constexpr Glyph Font[] = {
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"###  ", "#  # ", "#   #", "#   #", "#   #", "#  # ", "###  "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {',', {"     ", "     ", "     ", "     ", " ##  ", "  #  ", " #   "}},
    {'\'', {"  #  ", "  #  ", " #   ", "     ", "     ", "     ", "     "}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'/', {"     ", "    #", "   # ", "  #  ", " #   ", "#    ", "     "}},
    {'(', {"   # ", "  #  ", " #   ", " #   ", " #   ", "  #  ", "   # "}},
    {')', {" #   ", "  #  ", "   # ", "   # ", "   # ", "  #  ", " #   "}},
    {'%', {"##   ", "##  #", "   # ", "  #  ", " #   ", "#  ##", "   ##"}},
};
// clang-format on

constexpr const char* Blank[OverlayGlyphHeight] = {"     ", "     ", "     ", "     ", "     ", "     ", "     "};

constexpr int Scale = 2;                       // window pixels per font cell
// One blank cell parts two characters: (5 + 1) * 2 = 12 pixels from one to the next.
constexpr int Advance = (OverlayGlyphWidth + 1) * Scale;
// Three blank cells part two lines: (7 + 3) * 2 = 20 pixels, of which the glyph fills 14.
constexpr int LineHeight = (OverlayGlyphHeight + 3) * Scale;
constexpr int Margin = 6;

// The cells of one line's text as quads, its top left at (x, y).
void drawLine(const std::string& text, int x, int y)
{
    // Emits nothing but vertices, so the caller must have glBegin(GL_QUADS) open.
    for (char c : text) {
        const char* const* rows = overlayGlyph(c);
        for (int r = 0; r < OverlayGlyphHeight; ++r)
            for (int k = 0; k < OverlayGlyphWidth; ++k) {
                if (rows[r][k] != '#') continue;
                // Column 2 of row 3 in a glyph at (6, 6) fills the square from (10, 12) to (12,
                // 14).
                const int left = x + k * Scale, top = y + r * Scale;
                glVertex2i(left, top);
                glVertex2i(left + Scale, top);
                glVertex2i(left + Scale, top + Scale);
                glVertex2i(left, top + Scale);
            }
        // Blanks advance too, so an unknown character keeps its column and the box width, counted
        // in characters, still fits.
        x += Advance;
    }
}

}  // namespace

// A linear search of the font. The result is never null and points to static rows, so it may be
// kept.
const char* const* overlayGlyph(char c)
{
    // toupper takes only EOF or values that fit an unsigned char, and a plain char may be
    // negative.
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Glyph& g : Font)
        if (g.c == upper) return g.rows;
    return Blank;
}

void drawViewerOverlay(const std::vector<std::string>& lines, int width, int height)
{
    // Left before anything is pushed, so the stacks stay balanced.
    if (lines.empty() || width <= 0 || height <= 0) return;
    size_t longest = 0;
    for (const std::string& line : lines) longest = std::max(longest, line.size());

    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    // The attribute stack saves the matrix mode but not the matrices, so each matrix goes on its
    // own stack.
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Bottom and top are swapped to make y grow downwards from the top left corner, one unit a
    // pixel.
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    glViewport(0, 0, width, height);
    // The frame may have left these on, and they could hide or recolour the flat quads. Culling
    // matters because the flipped y axis turns the winding round.
    for (GLenum off : {GL_DEPTH_TEST, GL_LIGHTING, GL_FOG, GL_TEXTURE_2D, GL_CULL_FACE, GL_SCISSOR_TEST,
                       GL_ALPHA_TEST, GL_STENCIL_TEST, GL_COLOR_MATERIAL, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T})
        glDisable(off);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // Two lines, the longer of 10 characters, give 10 * 12 + 12 = 132 by 2 * 20 + 12 - 6 = 46
    // pixels; the last term takes off the gap below the last line.
    const int boxWidth = static_cast<int>(longest) * Advance + 2 * Margin;
    const int boxHeight = static_cast<int>(lines.size()) * LineHeight + 2 * Margin - 3 * Scale;
    // Black at 0.6 lets 40 percent of the frame show through.
    glColor4f(0, 0, 0, 0.6f);
    glRecti(0, 0, boxWidth, boxHeight);
    glColor4f(1, 1, 0.6f, 1);
    glBegin(GL_QUADS);
    for (size_t i = 0; i < lines.size(); ++i) drawLine(lines[i], Margin, Margin + static_cast<int>(i) * LineHeight);
    glEnd();

    // A pop acts on the stack of the mode in force, so each matrix is selected again first, and
    // before glPopAttrib brings back the caller's mode.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();  // the matrix mode too
}
