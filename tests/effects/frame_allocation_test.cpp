// Scenes play without touching the heap: this program counts every
// operator new, and each scene of the scene list is loaded from the default
// data set and then run frame by frame through its orders and rows, with the
// GL stand-in not recording. Loading may allocate; no frame may, the first
// one included. Runs in the build folder. Depends on: effects, geometry,
// render, gl_record, il_record, GoogleTest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <new>

#include "tests/effects/listed_scenes.h"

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

// Sixty frames a second, a row every two frames, 128 rows an order: every
// row of every order the scene plays in.
constexpr int RowsPerOrder = 128;
constexpr int FramesPerRow = 2;
constexpr float FrameTime = 1.0f / 60;

class FrameAllocationTest : public ::testing::TestWithParam<ListedScene> {};

TEST_P(FrameAllocationTest, NoFrameAllocates)
{
    if (!haveDefaultDataSet()) GTEST_SKIP() << "no default data set in the working folder";
    const ListedScene& scene = GetParam();
    std::unique_ptr<Effect> effect = loadListedScene(scene);
    effect->start();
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

INSTANTIATE_TEST_SUITE_P(EveryScene, FrameAllocationTest, ::testing::ValuesIn(listedScenes()), listedSceneTestName);

}  // namespace
