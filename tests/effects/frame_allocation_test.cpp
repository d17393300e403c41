// Scenes play without touching the heap: this program counts every
// operator new, and each scene is loaded from the default data set and then
// run frame by frame through its orders and rows, with the GL stand-in not
// recording. Loading may allocate; no frame may, the first one included.
// Runs in the build folder. Depends on: effects, geometry, render,
// gl_record, il_record, GoogleTest.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "effects/boy_surface_effect.h"
#include "effects/character_room_effect.h"
#include "effects/deadline_effect.h"
#include "effects/greetings_effect.h"
#include "effects/metaball_tunnel_effect.h"
#include "effects/title_effect.h"
#include "effects/tunnel_flight_effect.h"
#include "tests/support/effect_test_world.h"

namespace {

bool counting = false;
long allocations = 0;

// Where a debugger stops to show what allocated.
[[gnu::noinline]] void countAllocation()
{
    ++allocations;
    asm volatile("");
}

void* allocate(std::size_t size)
{
    if (counting) countAllocation();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t align)
{
    if (counting) countAllocation();
    const std::size_t a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t align) { return allocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return allocateAligned(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

// Counts what work allocates.
long allocationsIn(const std::function<void()>& work)
{
    allocations = 0;
    counting = true;
    work();
    counting = false;
    return allocations;
}

// The DevIL stand-in serves every credits picture as a grey square of the
// size the slideshow takes.
void scriptCreditsPictures()
{
    const std::vector<unsigned char> grey(256 * 256 * 3, 90);
    for (const auto& entry : std::filesystem::directory_iterator("data/creditos"))
        ilrec::setPicture("data/creditos/" + entry.path().filename().string(), 256, 256, 3, grey);
}

struct Scene {
    const char* name;
    std::function<std::unique_ptr<Effect>()> make;
    int firstOrder, lastOrder;
};

void PrintTo(const Scene& scene, std::ostream* out) { *out << scene.name; }

// Sixty frames a second, a row every two frames, 128 rows an order: every
// row of every order the scene plays in.
constexpr int RowsPerOrder = 128;
constexpr int FramesPerRow = 2;
constexpr float FrameTime = 1.0f / 60;

class FrameAllocationTest : public ::testing::TestWithParam<Scene> {};

TEST_P(FrameAllocationTest, NoFrameAllocates)
{
    if (!std::filesystem::exists("data/tunelati.naf")) GTEST_SKIP() << "no default data set in the working folder";
    resetEffectTestWorld();
    theRenderer->init(800, 600, 32, 0);
    scriptCreditsPictures();
    const Scene& scene = GetParam();
    std::unique_ptr<Effect> effect = scene.make();
    testing::internal::CaptureStdout();
    effect->load();
    effect->start();
    testing::internal::GetCapturedStdout();
    glrec::setRecording(false);

    int frame = 0;
    for (int order = scene.firstOrder; order <= scene.lastOrder; ++order)
        for (int row = 0; row < RowsPerOrder; ++row)
            for (int i = 0; i < FramesPerRow; ++i, ++frame) {
                effect->setSync(order, row);
                const float t = FrameTime * static_cast<float>(frame);
                const long made = allocationsIn([&] { effect->render(t); });
                ASSERT_EQ(made, 0) << scene.name << ": order " << order << ", row " << row << ", frame " << frame;
            }
    // The frames drew the scene: one more, recorded.
    glrec::setRecording(true);
    effect->render(FrameTime * static_cast<float>(frame));
    EXPECT_GT(glrec::count("glBegin") + glrec::count("glDrawElements"), 0u) << scene.name;
}

template <typename E>
std::function<std::unique_ptr<Effect>()> maker()
{
    return [] { return std::make_unique<E>(); };
}

INSTANTIATE_TEST_SUITE_P(EveryScene, FrameAllocationTest,
                         ::testing::Values(Scene{"title", maker<TitleEffect>(), 0, 0},
                                           Scene{"metaball tunnel", maker<MetaballTunnelEffect>(), 1, 2},
                                           Scene{"tunnel flight", maker<TunnelFlightEffect>(), 3, 3},
                                           Scene{"boy's surface", maker<BoySurfaceEffect>(), 4, 5},
                                           Scene{"deadline", maker<DeadlineEffect>(), 6, 7},
                                           Scene{"character room", maker<CharacterRoomEffect>(), 8, 10},
                                           Scene{"greetings", maker<GreetingsEffect>(), 11, 13}),
                         [](const ::testing::TestParamInfo<Scene>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

}  // namespace
