// Depends on GL (glGetError) and the C++ runtime's name demangling.
#include "shell/effect_gl_check.h"

#ifndef NDEBUG

#include <GL/gl.h>
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <typeinfo>
#include <utility>

#include "effects/effect.h"

namespace {

// More errors than this after one render are one fault reported many times.
constexpr int MaxErrorsPerRender = 8;

std::string effectName(const Effect& effect)
{
    const char* mangled = typeid(effect).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    return name;
}

std::string errorName(GLenum error)
{
    switch (error) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
    case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    default: {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%04X", error);
        return hex;
    }
    }
}

}  // namespace

void checkEffectGLErrors(const Effect& effect)
{
    // Once per effect and error: a fault that repeats every frame would
    // otherwise bury everything else on stderr.
    static std::set<std::pair<std::string, GLenum>> reported;
    for (int i = 0; i < MaxErrorsPerRender; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR) return;
        std::string name = effectName(effect);
        if (!reported.emplace(name, error).second) continue;
        std::fprintf(stderr, "brastelwick: %s after %s::render\n", errorName(error).c_str(), name.c_str());
    }
}

#endif
