// Framebuffer objects are reached through SDL_GL_GetProcAddress: the GL
// headers only promise OpenGL 1.1. The core and the EXT entry points share
// their enums, so one set of calls serves both.
#include "platform/realtime/screen_surface.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Gives the scenes an offscreen picture to draw into and copies it, scaled, to the window at each
// present. createScreenSurface finds the entry points, builds a framebuffer with colour and depth
// renderbuffers and leaves it bound; presentScreenSurface blits it into framebuffer 0, the
// window's, and binds it again; destroyScreenSurface returns drawing to the window. They share one
// file-wide surface, whose nonzero framebuffer name marks it as active. The GL context it was made
// in has to be current for these calls.
struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;
};

// The GL names stay with the entry points that made them, so a surface is deleted through the same
// set, core or EXT, that built it.
struct Surface {
    FramebufferCalls gl;
    GLuint framebuffer = 0;
    GLuint colour = 0, depth = 0;
    int width = 0, height = 0;
};
Surface surface;

// Looks up name with suffix appended: "glBlitFramebuffer" and "EXT" give "glBlitFramebufferEXT",
// while an empty suffix gives the core name.
template <typename Proc>
bool load(Proc& proc, const char* name, const char* suffix)
{
    const std::string full = std::string(name) + suffix;
    proc = reinterpret_cast<Proc>(SDL_GL_GetProcAddress(full.c_str()));
    return proc != nullptr;
}

// The entry points under their core names (OpenGL 3.0 or the ARB
// extension) or else their EXT names; false if neither set is there.
bool loadFramebufferCalls(FramebufferCalls& gl, std::string& error)
{
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // atoi stops at the first character after the major version, so "2.1" gives 2 and "4.6" gives
    // 4. The driver's announcement is asked first because some platforms return a non-null address
    // even for functions the driver lacks.
    const bool core = (version && std::atoi(version) >= 3) || SDL_GL_ExtensionSupported("GL_ARB_framebuffer_object");
    const bool ext = SDL_GL_ExtensionSupported("GL_EXT_framebuffer_object") &&
                     SDL_GL_ExtensionSupported("GL_EXT_framebuffer_blit");
    if (!core && !ext) {
        error = std::string("the OpenGL driver (") + (version ? version : "no version") +
                ") has no framebuffer objects with blits";
        return false;
    }
    // Core names win when both sets are offered; the ARB extension uses them without a suffix too.
    const char* suffix = core ? "" : "EXT";
    const bool all = load(gl.genFramebuffers, "glGenFramebuffers", suffix) &&
                     load(gl.deleteFramebuffers, "glDeleteFramebuffers", suffix) &&
                     load(gl.bindFramebuffer, "glBindFramebuffer", suffix) &&
                     load(gl.checkFramebufferStatus, "glCheckFramebufferStatus", suffix) &&
                     load(gl.genRenderbuffers, "glGenRenderbuffers", suffix) &&
                     load(gl.deleteRenderbuffers, "glDeleteRenderbuffers", suffix) &&
                     load(gl.bindRenderbuffer, "glBindRenderbuffer", suffix) &&
                     load(gl.renderbufferStorage, "glRenderbufferStorage", suffix) &&
                     load(gl.framebufferRenderbuffer, "glFramebufferRenderbuffer", suffix) &&
                     load(gl.blitFramebuffer, "glBlitFramebuffer", suffix);
    if (!all) error = "the OpenGL driver lacks a framebuffer entry point it announces";
    return all;
}

// The depth buffer as deep as the window's own, so that the scenes' depth
// tests come out as they would drawing straight into it.
GLenum depthFormat()
{
    // This reads the depth of the framebuffer bound at the time, so it has to run while the
    // window's is bound, before the new one takes its place.
    GLint bits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &bits);
    return bits <= 16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24;
}

}  // namespace

PictureArea fitPicture(int width, int height, int windowWidth, int windowHeight)
{
    if (width <= 0 || height <= 0 || windowWidth <= 0 || windowHeight <= 0) return {};
    PictureArea area;
    const long long w = width, h = height, ww = windowWidth, wh = windowHeight;
    // Compares the two aspects by cross-multiplying, in long long so that the products do not
    // overflow int. For 800x600 in 1920x1080, 1920 * 600 = 1152000 exceeds 1080 * 800 = 864000, so
    // the height fills the window, the width becomes 1440 and x is 240.
    if (ww * h <= wh * w) {
        // As wide as the window: bars above and below, if any.
        area.width = windowWidth;
        // Doubling both sides and adding the divisor rounds to the nearest pixel: 800x600 in
        // 1001x1000 is 750.75 high and gives 751.
        area.height = static_cast<int>((ww * h * 2 + w) / (w * 2));
    } else {
        area.height = windowHeight;
        area.width = static_cast<int>((wh * w * 2 + h) / (h * 2));
    }
    // An odd remainder leaves the extra pixel at the right or top: 1000 - 751 = 249 puts y at 124,
    // with 125 rows above.
    area.x = (windowWidth - area.width) / 2;
    area.y = (windowHeight - area.height) / 2;
    return area;
}

bool createScreenSurface(int width, int height, std::string& error)
{
    // Goes first so that the window's framebuffer is bound when depthFormat asks, and so that a
    // failure below leaves no surface active.
    destroyScreenSurface();
    // Built in a local and copied to the shared surface only once complete, so screenSurfaceActive
    // does not report a half-made one.
    Surface s;
    if (!loadFramebufferCalls(s.gl, error)) return false;
    s.width = width;
    s.height = height;
    const GLenum depth = depthFormat();
    // Empties the errors left by earlier calls; otherwise the check below would blame this surface
    // for them.
    while (glGetError() != GL_NO_ERROR) {
    }
    s.gl.genFramebuffers(1, &s.framebuffer);
    s.gl.bindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
    s.gl.genRenderbuffers(1, &s.colour);
    s.gl.bindRenderbuffer(GL_RENDERBUFFER, s.colour);
    s.gl.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    s.gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.colour);
    s.gl.genRenderbuffers(1, &s.depth);
    s.gl.bindRenderbuffer(GL_RENDERBUFFER, s.depth);
    s.gl.renderbufferStorage(GL_RENDERBUFFER, depth, width, height);
    s.gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s.depth);
    s.gl.bindRenderbuffer(GL_RENDERBUFFER, 0);
    const GLenum status = s.gl.checkFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE || glGetError() != GL_NO_ERROR) {
        char text[96];
        std::snprintf(text, sizeof text, "the OpenGL driver cannot make a %d x %d framebuffer (status 0x%04X)", width,
                      height, status);
        error = text;
        // With the window's framebuffer bound again, the caller can fall back to drawing straight
        // into the window.
        s.gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
        s.gl.deleteRenderbuffers(1, &s.colour);
        s.gl.deleteRenderbuffers(1, &s.depth);
        s.gl.deleteFramebuffers(1, &s.framebuffer);
        return false;
    }
    // The first frame starts from black, as a fresh window does.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    surface = s;
    return true;
}

void presentScreenSurface(int windowWidth, int windowHeight)
{
    if (!surface.framebuffer) return;
    const FramebufferCalls& gl = surface.gl;
    const PictureArea area = fitPicture(surface.width, surface.height, windowWidth, windowHeight);
    // Clear colour, colour mask, scissor and the draw buffer go back as
    // they were; the pop comes after the surface is bound again, whose draw
    // buffer it restores.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
    gl.bindFramebuffer(GL_READ_FRAMEBUFFER, surface.framebuffer);
    gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // A scissor box left on by the scenes would cut both the clear and the blit, and a colour mask
    // would keep channels of the bars from being cleared.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    // The blit covers only the fitted area, so the bars have to be painted anew in each frame.
    glClear(GL_COLOR_BUFFER_BIT);
    // Only colour is copied: GL allows linear filtering for colour alone, and the window needs no
    // depth.
    gl.blitFramebuffer(0, 0, surface.width, surface.height, area.x, area.y, area.x + area.width,
                       area.y + area.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    gl.bindFramebuffer(GL_FRAMEBUFFER, surface.framebuffer);
    glPopAttrib();
}

bool screenSurfaceActive() { return surface.framebuffer != 0; }

void destroyScreenSurface()
{
    // Makes no GL call when there is no surface, so it can run before the first window and its
    // context exist.
    if (!surface.framebuffer) return;
    const FramebufferCalls& gl = surface.gl;
    gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.deleteRenderbuffers(1, &surface.colour);
    gl.deleteRenderbuffers(1, &surface.depth);
    gl.deleteFramebuffers(1, &surface.framebuffer);
    // Back to zero names, so a second call returns early.
    surface = Surface{};
}
