#include "shell/scene_table.h"

#include "effects/effect.h"
#include "shell/heap_policy.h"

const char* sceneEntryName(int entry) { return entry >= 0 && entry < SceneCount ? SceneList[entry].name : ""; }

SceneTable makeSceneTable(const SceneEffects& scenes)
{
    SceneTable table{};
    for (int entry = 0; entry < SceneCount; ++entry) table[entry] = {scenes[entry], SceneList[entry].firstOrder, 0};
    return table;
}

int sceneEntryForOrder(const SceneTable& table, int order)
{
    int entry = 0;
    // With starts 0, 1, 3, 4, 6, 8, 11, order 5 gives entry 3; a negative order stays at entry 0.
    for (int i = 1; i < SceneTableSize && table[i].effect; ++i)
        if (table[i].startOrder <= order) entry = i;
    return entry;
}

int sceneEndOrder(const SceneTable& table, int entry, int orderCount)
{
    if (entry + 1 < SceneTableSize && table[entry + 1].effect) return table[entry + 1].startOrder;
    return orderCount;
}

void switchScene(const SceneTable& table, SceneCursor& cursor, int entry, float startedAt)
{
    if (Effect* on = table[cursor.current].effect) on->stop();
    // What the scene's frames freed goes back now, not once the heap's top
    // is free: a show played on and on holds what the scene on screen uses.
    returnFreedHeapMemory();
    cursor.current = entry;
    if (Effect* next = table[entry].effect) next->start();
    cursor.effectStart = startedAt;
}
