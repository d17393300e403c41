// Every row of the music on which a scene fires a discrete visual event (a
// cut, a flash, a jolt, something appearing or vanishing), gathered from the
// scenes' own tables, so that the music can put a hit on each and the tests
// can check that it does. Fades and drifts that start gradually are left out.
// Depends on the scenes' sync headers and effects/scene_list.h only: no GL.
#pragma once

#include <vector>

struct SceneEvent {
    int order, row;
    const char* what;  // the first event named for the row
};

// The events of a song of `orders` orders of `rows` rows, sorted by order and
// row, one per row.
std::vector<SceneEvent> sceneEvents(int orders, int rows);
