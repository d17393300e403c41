#include "shell/scene_table.h"

#include "shell/scene_orders.h"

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
