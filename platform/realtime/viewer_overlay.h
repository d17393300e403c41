// The viewer's overlay: a few lines of text in a dark box at the top left
// of the window, drawn on top of a finished frame (never into a capture).
// Every bit of GL state it touches is put back, since the next frame
// inherits whatever the last one left.
#pragma once

#include <string>
#include <vector>

// Draws `lines` (upper case letters, digits and a little punctuation; other
// characters show as blanks) over the frame in the back buffer, in a window
// of width x height pixels.
void drawViewerOverlay(const std::vector<std::string>& lines, int width, int height);

// The lit cells of a character in the overlay's 5 by 7 font, top row first,
// a string of '#' and ' ' per row; all blank for a character it lacks.
// Lower case letters are drawn as capitals.
const char* const* overlayGlyph(char c);

constexpr int OverlayGlyphWidth = 5, OverlayGlyphHeight = 7;
