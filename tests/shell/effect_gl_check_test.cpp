// The debug-build GL check after an effect's render, on real Mesa in the
// offline platform's window: one line naming the effect and the error, once
// per effect and error; nothing for a clean render; compiled away (the
// error left for whoever looks next) in release builds.
#include "shell/effect_gl_check.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <string>

#include "effects/effect.h"
#include "platform/offline/offline_platform.h"
#include "platform/platform.h"

// Outside the anonymous namespace, so that their names read as the demo's do.
class BadEnumEffect : public Effect {
public:
    void render(float) override { glEnable(0x7FFF); }
    void load() override {}
    void start() override {}
    void unload() override {}
};

class BadValueEffect : public Effect {
public:
    void render(float) override { glLineWidth(-1.0f); }
    void load() override {}
    void start() override {}
    void unload() override {}
};

class CleanEffect : public Effect {
public:
    void render(float) override { glClear(GL_COLOR_BUFFER_BIT); }
    void load() override {}
    void start() override {}
    void unload() override {}
};

namespace {

TEST(EffectGLCheck, NamesTheEffectAndTheErrorOnce)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string error;
    ASSERT_TRUE(useOfflinePlatform(OfflineSettings{}, error)) << error;
    ASSERT_TRUE(createAppWindow("check", 64, 48, 24, AppFlagOpenGL));
    BadEnumEffect badEnum;
    BadValueEffect badValue;
    CleanEffect clean;
    const Effect* order[] = {&clean, &badEnum, &badEnum, &badValue, &clean, &badEnum};
    testing::internal::CaptureStderr();
    for (const Effect* effect : order) {
        const_cast<Effect*>(effect)->render(0.0f);
        checkEffectGLErrors(*effect);
    }
    const std::string err = testing::internal::GetCapturedStderr();
#ifdef NDEBUG
    EXPECT_EQ(err, "");
    EXPECT_NE(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the release build does not look";
#else
    EXPECT_EQ(err, "brastelwick: GL_INVALID_ENUM after BadEnumEffect::render\n"
                   "brastelwick: GL_INVALID_VALUE after BadValueEffect::render\n");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the check clears what it reports";
#endif
    destroyAppWindow();
    EXPECT_TRUE(endOfflinePlatform(error)) << error;
}

}  // namespace
