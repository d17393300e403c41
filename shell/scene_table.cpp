#include "shell/scene_table.h"

#include "shell/effect.h"

const char* sceneEntryName(int entry)
{
    constexpr const char* Names[SceneTableSize] = {"title",         "metaball tunnel", "tunnel flight",  "boy's surface",
                                                   "deadline",      "character room",  "greetings",      ""};
    return entry >= 0 && entry < SceneTableSize ? Names[entry] : "";
}

SceneTable makeSceneTable(const DemoScenes& scenes)
{
    const std::array<Effect*, SceneTableSize> effects = {scenes.title,    scenes.metaballTunnel, scenes.tunnelFlight,
                                                         scenes.boySurface, scenes.deadline,   scenes.characterRoom,
                                                         scenes.greetings, nullptr};
    SceneTable table{};
    for (int i = 0; i < SceneTableSize; ++i) table[i] = {effects[i], SceneStartOrders[i], 0};
    return table;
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
    cursor.current = entry;
    if (Effect* next = table[entry].effect) next->start();
    cursor.effectStart = startedAt;
}
