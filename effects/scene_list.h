// The scenes, one row each in the order they play: the module order at which
// each takes over, its name, its places in the driver's create, load and
// unload sequences and what its frames cost a capture. The driver, the
// viewer's overlay, the capture planner, the benchmark report and the music
// read it. Depends on nothing: a row names its effect class without its
// definition, so readers that link no scene see plain data, and
// effects/scene_makers.h makes each row's create and rewind out of the class.
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

class TitleEffect;
class MetaballTunnelEffect;
class TunnelFlightEffect;
class BoySurfaceEffect;
class DeadlineEffect;
class CharacterRoomEffect;
class GreetingsEffect;

// What a frame of the scene costs, in milliseconds on llvmpipe, measured
// with --bench at 10 frames a second: drawn in full, skipped in a scene
// before the one a stretch starts in, and skipped in that scene. Only the
// balance of a split capture depends on them.
struct FrameCost {
    double drawn, cut, ownSkipped;
};

// One scene's whole registration.
template <typename Made>
struct SceneRow {
    const char* name;  // in the overlay and the benchmark report
    int firstOrder;
    // Places in the driver's sequences, from 0. The loading screen is made
    // before every scene and loaded before them, but unloaded among them.
    int createRank, loadRank, unloadRank;
    FrameCost cost;
    Made effect;  // what the reader makes of the scene's effect class
};

// The loading screen's place among the scenes' unload ranks.
constexpr int LoadingScreenUnloadRank = 3;

// The rows, each with `with.make<EffectClass>()` in its last column.
template <typename With>
constexpr auto sceneRows(With with)
{
    using Row = SceneRow<typename With::Made>;
    // name, first order; create, load and unload rank; frame cost (drawn, cut, own skipped)
    return std::to_array<Row>({
        {"title",           0,  2, 0, 1, {4, 1, 1},      with.template make<TitleEffect>()},
        {"metaball tunnel", 1,  3, 3, 4, {14, 6.5, 6.5}, with.template make<MetaballTunnelEffect>()},
        {"tunnel flight",   3,  1, 2, 2, {22, 4, 5},     with.template make<TunnelFlightEffect>()},
        {"boy's surface",   4,  0, 1, 0, {18, 2.5, 3},   with.template make<BoySurfaceEffect>()},
        {"deadline",        6,  5, 5, 6, {8, 2, 2},      with.template make<DeadlineEffect>()},
        {"character room",  8,  4, 4, 5, {8, 1.5, 3},    with.template make<CharacterRoomEffect>()},
        {"greetings",       11, 6, 6, 7, {45, 3, 14},    with.template make<GreetingsEffect>()},
    });
}

// The rows as plain data.
struct NothingMade {};
struct MakeNothing {
    using Made = NothingMade;
    template <typename E>
    constexpr NothingMade make() const
    {
        return {};
    }
};
using SceneFacts = SceneRow<NothingMade>;
constexpr auto SceneList = sceneRows(MakeNothing{});
constexpr int SceneCount = static_cast<int>(SceneList.size());

// The scenes in the order of a create or load rank: the scene of rank 0 first.
consteval std::array<int, SceneCount> scenesByRank(int SceneFacts::*rank)
{
    std::array<int, SceneCount> scenes{};
    for (int scene = 0; scene < SceneCount; ++scene) scenes[SceneList[scene].*rank] = scene;
    return scenes;
}

// The scene whose effect class is E, as its row's index.
template <typename Target>
struct MatchClass {
    using Made = bool;
    template <typename E>
    constexpr bool make() const
    {
        return std::is_same_v<E, Target>;
    }
};
template <typename E>
consteval int sceneNumber()
{
    const auto rows = sceneRows(MatchClass<E>{});
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].effect) return static_cast<int>(i);
    throw "no scene plays this effect class";
}

// The scene on screen while the music plays `order`, its orders played in
// sequence from the first.
constexpr int sceneForOrder(int order)
{
    int scene = 0;
    for (int i = 1; i < SceneCount; ++i)
        if (SceneList[i].firstOrder <= order) scene = i;
    return scene;
}

namespace sceneListChecks {

// Each rank column puts every scene in a place of its own, and the unload
// ranks leave the loading screen's free.
constexpr bool ranksArePlaces(int SceneFacts::*rank, int places, int taken)
{
    std::array<bool, SceneCount + 1> used{};
    if (taken >= 0) used[static_cast<size_t>(taken)] = true;
    for (const SceneFacts& row : SceneList) {
        const int at = row.*rank;
        if (at < 0 || at >= places || used[static_cast<size_t>(at)]) return false;
        used[static_cast<size_t>(at)] = true;
    }
    return true;
}
static_assert(ranksArePlaces(&SceneFacts::createRank, SceneCount, -1));
static_assert(ranksArePlaces(&SceneFacts::loadRank, SceneCount, -1));
static_assert(ranksArePlaces(&SceneFacts::unloadRank, SceneCount + 1, LoadingScreenUnloadRank));

// The show opens at order 0 and each scene starts after the one before it.
constexpr bool ordersRise()
{
    if (SceneList[0].firstOrder != 0) return false;
    for (int i = 1; i < SceneCount; ++i)
        if (SceneList[i].firstOrder <= SceneList[i - 1].firstOrder) return false;
    return true;
}
static_assert(ordersRise());

}  // namespace sceneListChecks

// The driver's create and load sequences, from the checked ranks.
constexpr std::array<int, SceneCount> SceneCreateOrder = scenesByRank(&SceneFacts::createRank);
constexpr std::array<int, SceneCount> SceneLoadOrder = scenesByRank(&SceneFacts::loadRank);
