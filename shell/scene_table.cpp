#include "shell/scene_table.h"

SceneTable makeSceneTable(const DemoScenes& scenes)
{
    return {{
        {scenes.title, 0, 0},
        {scenes.metaballTunnel, 1, 0},
        {scenes.tunnelFlight, 3, 0},
        {scenes.boySurface, 4, 0},
        {scenes.deadline, 6, 0},
        {scenes.characterRoom, 8, 0},
        {scenes.greetings, 11, 0},
        {nullptr, 0, 0},
    }};
}

int sceneEntryForOrder(const SceneTable& table, int order)
{
    int entry = 0;
    for (int i = 1; i < SceneTableSize && table[i].effect; ++i)
        if (table[i].startOrder <= order) entry = i;
    return entry;
}
