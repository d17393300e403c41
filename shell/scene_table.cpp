#include "shell/scene_table.h"

#include "effects/effect.h"
#include "shell/heap_policy.h"

const char* sceneEntryName(int entry)
{
    constexpr const char* Names[SceneTableSize] = {"title",         "metaball tunnel", "tunnel flight",  "boy's surface",
                                                   "deadline",      "character room",  "greetings",      ""};
    return entry >= 0 && entry < SceneTableSize ? Names[entry] : "";
}

SceneTable makeSceneTable(const DemoScenes& scenes)
{
    return {{
        {scenes.title, SceneStartOrders[TitleScene], 0},
        {scenes.metaballTunnel, SceneStartOrders[MetaballTunnelScene], 0},
        {scenes.tunnelFlight, SceneStartOrders[TunnelFlightScene], 0},
        {scenes.boySurface, SceneStartOrders[BoySurfaceScene], 0},
        {scenes.deadline, SceneStartOrders[DeadlineScene], 0},
        {scenes.characterRoom, SceneStartOrders[CharacterRoomScene], 0},
        {scenes.greetings, SceneStartOrders[GreetingsScene], 0},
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
