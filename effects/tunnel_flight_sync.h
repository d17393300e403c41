// The rows of the music on which the tunnel flight changes: the red echoes
// and the start of the camera shake. Read by the effect and by whatever must
// land on the same rows (the music).
#pragma once

namespace tunnelFlightSync {

// Rows that fire the red echo; from EchoEveryRow on, every row does.
constexpr int EchoRows[] = {4, 12, 20, 26, 29, 36, 44, 52, 56, 59, 62, 63, 68, 76, 84, 90, 93, 100, 108, 123};
constexpr int EchoEveryRow = 126;

constexpr bool echoRow(int row)
{
    if (row >= EchoEveryRow) return true;
    for (int r : EchoRows)
        if (r == row) return true;
    return false;
}

// From ShakeRow on the eye shakes.
constexpr int ShakeRow = 120;

}  // namespace tunnelFlightSync
