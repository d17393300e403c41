// The scenes as the scene list makes them, for the tests that play each one
// through its orders of the demo's song: its row, those orders, and its
// effect made by its row and loaded from the default data set in the working
// folder, the credits pictures served by the DevIL stand-in. Depends on
// effects/scene_makers.h, the music's song layout, the test world and
// GoogleTest.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "effects/scene_makers.h"
#include "tests/support/effect_test_world.h"
#include "tools/musicgen/composition.h"

struct ListedScene {
    int entry;
    const char* name;
    int firstOrder, lastOrder;
};

inline void PrintTo(const ListedScene& scene, std::ostream* out) { *out << scene.name; }

inline std::vector<ListedScene> listedScenes()
{
    std::vector<ListedScene> scenes;
    for (int entry = 0; entry < SceneCount; ++entry) {
        const int end = entry + 1 < SceneCount ? SceneList[entry + 1].firstOrder : music::songOrders;
        scenes.push_back({entry, SceneList[entry].name, SceneList[entry].firstOrder, end - 1});
    }
    return scenes;
}

// The scene's name without its spaces and apostrophes, for the test's name.
inline std::string listedSceneTestName(const testing::TestParamInfo<ListedScene>& info)
{
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
}

inline bool haveDefaultDataSet() { return std::filesystem::exists("data/tunelati.naf"); }

// The DevIL stand-in serves every credits picture as a grey square of the
// size the slideshow takes.
inline void scriptCreditsPictures()
{
    const std::vector<unsigned char> grey(256 * 256 * 3, 90);
    for (const auto& entry : std::filesystem::directory_iterator("data/creditos"))
        ilrec::setPicture("data/creditos/" + entry.path().filename().string(), 256, 256, 3, grey);
}

// The scene's effect, made by its row and loaded, in a fresh test world;
// what the load prints is swallowed.
inline std::unique_ptr<Effect> loadListedScene(const ListedScene& scene)
{
    resetEffectTestWorld();
    theRenderer->init(800, 600, 32, 0);
    scriptCreditsPictures();
    std::unique_ptr<Effect> effect(SceneMakers[scene.entry].effect.create());
    testing::internal::CaptureStdout();
    effect->load();
    testing::internal::GetCapturedStdout();
    return effect;
}
