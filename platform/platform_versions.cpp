// Library versions from SDL2, libopenmpt and a throwaway GL context.
#include "platform/platform_versions.h"

#include <GL/gl.h>
#include <SDL.h>
#include <libopenmpt/libopenmpt.h>

#include "platform/gl_window.h"
#include "platform/library_pinning.h"

namespace {

std::string versionString(const SDL_version& v)
{
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

std::string glString(GLenum name)
{
    // glGetString returns null without a current context, and a std::string built from null is
    // undefined, so the caller gets an empty text instead.
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

std::string sdlVersionText()
{
    SDL_version built, loaded;
    // The macro fills in the version of the headers compiled against; the call after it asks the
    // library loaded at run time.
    SDL_VERSION(&built);
    SDL_GetVersion(&loaded);
    std::string text = versionString(loaded);
    if (SDL_VERSIONNUM(built.major, built.minor, built.patch) != SDL_VERSIONNUM(loaded.major, loaded.minor, loaded.patch))
        text += " (built with " + versionString(built) + ")";
    return text;
}

std::string openmptVersionText()
{
    const char* text = openmpt_get_string("library_version");
    std::string version = text ? text : "";
    // libopenmpt allocated the text, so libopenmpt frees it, once it is copied.
    openmpt_free_string(text);
    return version;
}

std::string glRendererText(std::string& why)
{
    // SDL counts these inits, so the quit at the end leaves video running for a caller that had
    // already started it.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = SDL_GetError();
        return {};
    }
    std::string text;
    SDL_Window* window = SDL_CreateWindow("brastelwick", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (context) {
        pinLoadedLibraries();  // unloaded, the driver's globals would be reported as leaks
        text = glString(GL_RENDERER) + ", OpenGL " + glString(GL_VERSION);
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(context);
    } else {
        // Covers a failed window as well as a failed context; read before the clean-up below,
        // whose SDL calls could replace the message.
        why = SDL_GetError();
    }
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return text;
}
