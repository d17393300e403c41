// SceneTable: which effect is on screen from which module order on, made
// from the scene list. The null entry at the end is what ends the demo.
#pragma once

#include <array>

#include "effects/scene_list.h"

class Effect;

struct SceneEntry {
    Effect* effect;  // not owned; null marks the end
    int startOrder;  // module order at which this entry takes over
    int startRow;    // stored with the entry, never compared
};

constexpr int SceneTableSize = SceneCount + 1;
using SceneTable = std::array<SceneEntry, SceneTableSize>;

// The scene effects, by their rows in the scene list.
using SceneEffects = std::array<Effect*, SceneCount>;

// A short name for each entry (the terminator's is empty).
const char* sceneEntryName(int entry);

// The entries of the scene list with their effects, then the terminator.
SceneTable makeSceneTable(const SceneEffects& scenes);

// The entry on screen while the music plays `order`: the last entry before
// the terminator whose start order is at most `order`.
int sceneEntryForOrder(const SceneTable& table, int order);

// The orders an entry covers when the music plays them in sequence: from
// its start order up to (not including) the next entry's, or `orderCount`
// for the last.
int sceneEndOrder(const SceneTable& table, int entry, int orderCount);

// Where the frame loop stands in the table: the entry on screen and the
// show time, in seconds, at which its effect counts 0.
struct SceneCursor {
    int current = 0;
    float effectStart = 0;
};

// Stops the effect on screen and starts `entry`'s, its seconds counting
// from `startedAt`.
void switchScene(const SceneTable& table, SceneCursor& cursor, int entry, float startedAt);
