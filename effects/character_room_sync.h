// The orders and rows of the music on which the character room changes: the
// shot each stretch of rows selects, the hard cuts of the cut shot and the
// rhythm of the flight's inset. Read by the effect and by whatever must land
// on the same rows (the music).
#pragma once

#include <limits>

#include "render/vector3.h"

namespace characterRoomSync {

constexpr int AnyRowFrom = std::numeric_limits<int>::min();
constexpr int AnyRowUntil = std::numeric_limits<int>::max();

// Rows from firstRow up to (not including) endRow of an order select a shot.
// Row 112 of order 9 matches none and keeps the current shot.
struct ShotRule {
    int order, firstRow, endRow, shot;
};
constexpr ShotRule ShotRules[] = {
    {8, AnyRowFrom, AnyRowUntil, 0},
    {9, AnyRowFrom, 16, 1},
    {9, 16, 32, 2},
    {9, 32, 64, 3},
    {9, 64, 96, 4},
    {9, 96, 112, 5},
    {9, 113, AnyRowUntil, 6},
    {10, AnyRowFrom, AnyRowUntil, 7},
};

// The shot of the hard cuts and the shot of the room flight with its inset.
constexpr int CutsShot = 6, FlightShot = 7;

// The shot a rule selects at (order, row), or -1 where none matches.
constexpr int shotFor(int order, int row)
{
    for (const ShotRule& rule : ShotRules)
        if (rule.order == order && row >= rule.firstRow && row < rule.endRow) return rule.shot;
    return -1;
}

// The cut shot: a hard cut on each listed row of order 9; other rows hold the view.
struct CutShot {
    int row;
    Vector3 eye, target;
};
constexpr CutShot CutShots[] = {
    {112, {60, 15, -60}, {60, 15, 0}},     {114, {85, 80, -90}, {85, 80, 0}},
    {115, {0, -45, 25}, {0, -45, -25}},    {116, {25, -45, 0}, {0, -45, -25}},
    {118, {100, 100, 100}, {50, 50, 0}},   {119, {20, 62, -30}, {0, 47, 0}},
    {121, {-10, 62, -45}, {0, 62, 0}},     {123, {60, 15, -60}, {60, 15, 0}},
    {124, {85, 80, -90}, {85, 80, 0}},     {125, {0, -45, 25}, {0, -45, -25}},
    {126, {25, -45, 0}, {0, -45, -25}},    {127, {100, 100, 100}, {50, 50, 0}},
};

// The flight captures a new inset on these rows of every 16.
constexpr int InsetRowsEvery = 16;
constexpr int InsetRows[] = {0, 6, 8};

constexpr bool insetRow(int row)
{
    const int phase = ((row % InsetRowsEvery) + InsetRowsEvery) % InsetRowsEvery;
    for (int r : InsetRows)
        if (r == phase) return true;
    return false;
}

}  // namespace characterRoomSync
