// The recording list and the few entry points that need a body of their own.
#include "tests/support/gl_record.h"

#include <GL/gl.h>

#include <bitset>
#include <cstring>
#include <sstream>

namespace glrec {
namespace {
// Calls in the order they were made. Growing the vector may move its elements, so a reference
// returned by record holds good only until the next record or reset; an entry point must finish
// filling in its Call before anything else is recorded.
std::vector<Call> recorded;
// Indexed by capability; every GL 1.1 capability is below 0x10000. A fixed
// set, so that switching a capability never allocates.
std::bitset<0x10000> enabled;
// Starts at 1 because GL reserves texture name 0 for the default texture.
GLuint nextTexture = 1;
bool recordingOn = true;
Call unrecorded;  // what record hands out while recording is off
}  // namespace

std::string Call::text() const
{
    // Numbers print with the stream's default six significant digits, so 1234567 comes out as
    // 1.23457e+06 and two close values can give the same text. Compare with is() where the exact
    // value matters.
    std::ostringstream out;
    out << name << '(';
    for (size_t i = 0; i < args.size(); ++i) out << (i ? ", " : "") << args[i];
    out << ')';
    if (!data.empty()) {
        out << '[';
        for (size_t i = 0; i < data.size(); ++i) out << (i ? ", " : "") << data[i];
        out << ']';
    }
    return out.str();
}

bool Call::is(const std::string& n, std::initializer_list<double> a) const
{
    // Both the count and the values of the arguments must match exactly; data and pointers are not
    // compared. A float argument was widened to double, so 0.1f in the code under test does not
    // equal a 0.1 written here.
    return name == n && args == std::vector<double>(a);
}

void reset()
{
    recorded.clear();
    enabled.reset();
    nextTexture = 1;
    recordingOn = true;
}

void setRecording(bool on)
{
    // Set whether recording goes on or off. clear() keeps a vector's capacity, so after this
    // reserve the pointers pushed into the spare Call cost no allocation.
    recordingOn = on;
    // Room for the most pointer arguments any entry point has, made now.
    unrecorded.pointers.reserve(16);
}

const std::vector<Call>& calls() { return recorded; }

std::vector<std::string> names()
{
    std::vector<std::string> out;
    for (const Call& c : recorded) out.push_back(c.name);
    return out;
}

std::vector<std::string> texts()
{
    std::vector<std::string> out;
    for (const Call& c : recorded) out.push_back(c.text());
    return out;
}

size_t count(const std::string& name)
{
    size_t n = 0;
    for (const Call& c : recorded) n += c.name == name;
    return n;
}

long find(const std::string& name, size_t from)
{
    // A start at or past the end skips the loop and gives -1. To walk through all matches, pass
    // the last result plus one, and stop at -1 first: adding one to that would start again from 0.
    for (size_t i = from; i < recorded.size(); ++i)
        if (recorded[i].name == name) return static_cast<long>(i);
    return -1;
}

bool isEnabled(unsigned cap)
{
    // The range check comes first because operator[] on a bitset is undefined past its end; a
    // larger capability reads as disabled.
    return cap < enabled.size() && enabled[cap];
}

namespace detail {
Call& record(const char* name, std::initializer_list<double> args)
{
    // Neither the name nor the arguments are copied here, since building the string and vector
    // could allocate. Only pointers needs clearing: capture returns early while recording is off,
    // so data stays empty.
    if (!recordingOn) {
        unrecorded.pointers.clear();
        return unrecorded;
    }
    // Data and pointers start empty; the entry point adds them through the returned reference.
    recorded.push_back(Call{name, std::vector<double>(args), {}, {}});
    return recorded.back();
}

bool recording() { return recordingOn; }

// Gives the number of values behind a parameter pointer, for use as capture's n. Too high a count
// would make capture read past the caller's array, so a vector parameter needs its case here and
// anything unlisted counts as a single value.
size_t pnameCount(unsigned pname)
{
    switch (pname) {
    case GL_POSITION: case GL_AMBIENT: case GL_DIFFUSE: case GL_SPECULAR: case GL_EMISSION:
    case GL_AMBIENT_AND_DIFFUSE: case GL_FOG_COLOR: case GL_LIGHT_MODEL_AMBIENT:
    case GL_TEXTURE_ENV_COLOR: case GL_TEXTURE_BORDER_COLOR: case GL_OBJECT_PLANE: case GL_EYE_PLANE:
        return 4;
    case GL_SPOT_DIRECTION: case GL_COLOR_INDEXES:
        return 3;
    default:
        return 1;
    }
}
}  // namespace detail
}  // namespace glrec

extern "C" {

void GLAPIENTRY glEnable(GLenum cap)
{
    glrec::detail::record("glEnable", {static_cast<double>(cap)});
    // The state changes whether or not the call is recorded, so glIsEnabled answers the same with
    // recording off.
    if (cap < glrec::enabled.size()) glrec::enabled[cap] = true;
}

void GLAPIENTRY glDisable(GLenum cap)
{
    glrec::detail::record("glDisable", {static_cast<double>(cap)});
    if (cap < glrec::enabled.size()) glrec::enabled[cap] = false;
}

GLboolean GLAPIENTRY glIsEnabled(GLenum cap)
{
    // The query itself joins the call list. A test that wants the state without adding a call uses
    // glrec::isEnabled.
    glrec::detail::record("glIsEnabled", {static_cast<double>(cap)});
    return glrec::isEnabled(cap) ? GL_TRUE : GL_FALSE;
}

void GLAPIENTRY glGenTextures(GLsizei n, GLuint* textures)
{
    glrec::detail::record("glGenTextures", {static_cast<double>(n)});
    // After a reset, a request for 3 writes 1, 2, 3 and the next request starts at 4. A count of
    // zero or less writes nothing.
    for (GLsizei i = 0; i < n; ++i) textures[i] = glrec::nextTexture++;
}

GLenum GLAPIENTRY glGetError(void)
{
    glrec::detail::record("glGetError", {});
    return GL_NO_ERROR;
}

const GLubyte* GLAPIENTRY glGetString(GLenum name)
{
    glrec::detail::record("glGetString", {static_cast<double>(name)});
    // The same string answers every name, GL_VERSION and GL_EXTENSIONS included.
    return reinterpret_cast<const GLubyte*>("gl_record");
}

void GLAPIENTRY glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices)
{
    glrec::Call& c = glrec::detail::record("glDrawElements", {static_cast<double>(mode), static_cast<double>(count),
                                                              static_cast<double>(type)});
    // The pointer is kept even when it is null, and the indices are copied below at the time of
    // the call, so the record stays right if the caller later changes or frees its array. An index
    // type other than the three handled leaves data empty.
    c.pointers.push_back(indices);
    if (!indices || count <= 0) return;
    size_t n = static_cast<size_t>(count);
    if (type == GL_UNSIGNED_INT) glrec::detail::capture(c, static_cast<const GLuint*>(indices), n);
    else if (type == GL_UNSIGNED_SHORT) glrec::detail::capture(c, static_cast<const GLushort*>(indices), n);
    else if (type == GL_UNSIGNED_BYTE) glrec::detail::capture(c, static_cast<const GLubyte*>(indices), n);
}

// Getters answer zeros, as many as the query returns: tests read the recorded
// calls, not GL's state.
namespace {
// Sizes the memset in the getters below. It must not exceed what GL itself would write for the
// query, or the caller's variable is overrun: GL_MODELVIEW_MATRIX clears 16 values, 64 bytes as
// GLfloat and 128 as GLdouble, while an unlisted query clears one.
size_t queryCount(GLenum pname)
{
    switch (pname) {
    case GL_MODELVIEW_MATRIX: case GL_PROJECTION_MATRIX: case GL_TEXTURE_MATRIX:
        return 16;
    case GL_VIEWPORT: case GL_SCISSOR_BOX: case GL_COLOR_CLEAR_VALUE: case GL_CURRENT_COLOR:
    case GL_FOG_COLOR: case GL_COLOR_WRITEMASK: case GL_LIGHT_MODEL_AMBIENT:
        return 4;
    case GL_MAX_VIEWPORT_DIMS: case GL_DEPTH_RANGE: case GL_POLYGON_MODE: case GL_LINE_WIDTH_RANGE:
    case GL_POINT_SIZE_RANGE:
        return 2;
    default:
        return 1;
    }
}
}  // namespace

void GLAPIENTRY glGetIntegerv(GLenum pname, GLint* params)
{
    glrec::detail::record("glGetIntegerv", {static_cast<double>(pname)});
    // All-zero bytes read as 0, 0.0 or GL_FALSE, so the four getters can share this way of
    // answering. A null params is recorded but not written to.
    if (params) std::memset(params, 0, sizeof(GLint) * queryCount(pname));
}

void GLAPIENTRY glGetFloatv(GLenum pname, GLfloat* params)
{
    glrec::detail::record("glGetFloatv", {static_cast<double>(pname)});
    if (params) std::memset(params, 0, sizeof(GLfloat) * queryCount(pname));
}

void GLAPIENTRY glGetDoublev(GLenum pname, GLdouble* params)
{
    glrec::detail::record("glGetDoublev", {static_cast<double>(pname)});
    if (params) std::memset(params, 0, sizeof(GLdouble) * queryCount(pname));
}

void GLAPIENTRY glGetBooleanv(GLenum pname, GLboolean* params)
{
    glrec::detail::record("glGetBooleanv", {static_cast<double>(pname)});
    if (params) std::memset(params, 0, sizeof(GLboolean) * queryCount(pname));
}

void GLAPIENTRY glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels)
{
    glrec::detail::record("glReadPixels", {static_cast<double>(x), static_cast<double>(y), static_cast<double>(width),
                                           static_cast<double>(height), static_cast<double>(format),
                                           static_cast<double>(type)});
    (void)pixels;  // the caller's buffer is left as it was
}

void GLAPIENTRY glGetTexImage(GLenum target, GLint level, GLenum format, GLenum type, GLvoid* pixels)
{
    glrec::detail::record("glGetTexImage", {static_cast<double>(target), static_cast<double>(level),
                                            static_cast<double>(format), static_cast<double>(type)});
    (void)pixels;
}

}  // extern "C"
