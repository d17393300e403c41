// The rows of the music on which the Boy's surface scene changes: the logo's
// and slogans' jolts on the accent rows, the phase edges, the slide of bars
// and logo and the logo's jumps. Read by the effect and by whatever must land
// on the same rows (the music).
#pragma once

namespace boySurfaceSync {

// Accent rows of the music, rows 0 to 63 of the pattern and again 64 rows on.
constexpr int AccentRows[] = {4, 12, 20, 26, 29, 36, 44, 52, 56, 59, 62, 63,
                              68, 76, 84, 90, 93, 100, 108, 116, 120, 123, 126, 127};
constexpr bool accentRow(int row)
{
    for (int r : AccentRows)
        if (r == row) return true;
    return false;
}

// The slogans leave out two of them.
constexpr int SloganSkippedRows[] = {116, 120};

// Phase edges: order 4 brings in the surface, order 5 the inset.
constexpr int SurfaceOrder = 4, InsetOrder = 5;
constexpr int SurfaceRow = 50;
constexpr int InsetRow = 1, LateRow = 50;

// Bars and logo slide up in rows 55 to 63 of order 5.
constexpr int SlideAfterRow = 54, SlideBeforeRow = 64;

// The logo jumps somewhere new on these rows of order 5.
constexpr int LogoJumpRows[][2] = {{120, 122}, {125, 127}};

}  // namespace boySurfaceSync
