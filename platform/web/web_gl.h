// The GL layer of the web build, included ahead of every file the build
// compiles: emscripten's legacy GL emulation lacks some calls the demo makes
// and gets others wrong, so those names lead here instead (web_gl.cpp).
// Immediate mode is collected here and drawn as client arrays, which lets
// a glBegin mix attributes, draw wireframes as line lists, invert by
// blending, give sphere maps their coordinates and light the vertices as
// GL does. Depends on GL and GLU.
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>

#ifdef __cplusplus
extern "C" {
#endif

// C linkage rules out overloads, so each argument form has a function of its own. The prototypes
// stand outside the #ifndef below, so they stay visible where the renaming is switched off.
void webglBegin(GLenum mode);
void webglEnd(void);
void webglVertex2f(GLfloat x, GLfloat y);
void webglVertex2i(GLint x, GLint y);
void webglVertex2d(GLdouble x, GLdouble y);
void webglVertex3f(GLfloat x, GLfloat y, GLfloat z);
void webglVertex3fv(const GLfloat* v);
void webglColor3f(GLfloat r, GLfloat g, GLfloat b);
void webglColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void webglColor4fv(const GLfloat* c);
void webglTexCoord2f(GLfloat s, GLfloat t);
void webglNormal3f(GLfloat x, GLfloat y, GLfloat z);
void webglNormal3fv(const GLfloat* n);
// The arguments are two opposite corners, not a corner and a size: 10, 20, 30, 60 spans 20 by 40.
void webglRectf(GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2);
void webglRecti(GLint x1, GLint y1, GLint x2, GLint y2);

void webglEnable(GLenum cap);
void webglDisable(GLenum cap);
GLboolean webglIsEnabled(GLenum cap);
// A line list takes two vertices per segment, so the outline of a lone triangle needs three
// segments, or six vertices.
void webglPolygonMode(GLenum face, GLenum mode);
void webglTexGeni(GLenum coord, GLenum pname, GLint param);
void webglLogicOp(GLenum op);
void webglHint(GLenum target, GLenum mode);
void webglShadeModel(GLenum mode);
void webglMatrixMode(GLenum mode);
void webglGetIntegerv(GLenum pname, GLint* params);
void webglReadBuffer(GLenum mode);
void webglMaterialf(GLenum face, GLenum pname, GLfloat param);
void webglMaterialfv(GLenum face, GLenum pname, const GLfloat* params);
void webglLightfv(GLenum light, GLenum pname, const GLfloat* params);

void webglPushAttrib(GLbitfield mask);
void webglPopAttrib(void);
void webglPushClientAttrib(GLbitfield mask);
void webglPopClientAttrib(void);

void webglInterleavedArrays(GLenum format, GLsizei stride, const GLvoid* pointer);
void webglDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices);
void webglDrawArrays(GLenum mode, GLint first, GLsizei count);

void webglBindTexture(GLenum target, GLuint texture);
void webglDeleteTextures(GLsizei n, const GLuint* textures);
// internalFormat is a GLint here but a GLenum in webglCopyTexImage2D because GL declares the two
// that way. Matching GL's parameter types lets existing calls compile unchanged after the
// renaming.
void webglTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                     GLenum format, GLenum type, const GLvoid* pixels);
void webglCopyTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y, GLsizei width,
                         GLsizei height, GLint border);
// WebGL has no call that returns the size of a texture level or its image, so this query and the
// next cannot simply be passed on to it.
void webglGetTexLevelParameteriv(GLenum target, GLint level, GLenum pname, GLint* params);
void webglGetTexImage(GLenum target, GLint level, GLenum format, GLenum type, GLvoid* pixels);

// The pointer carries no length, so the caller must supply enough room: 64 by 64 pixels of GL_RGBA
// and GL_UNSIGNED_BYTE fill 16384 bytes.
void webglReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels);
void webglRasterPos2i(GLint x, GLint y);
void webglPixelZoom(GLfloat x, GLfloat y);
// It takes no position or scale, so webglRasterPos2i and webglPixelZoom have to be called
// beforehand.
void webglDrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels);

void webgluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centreX, GLdouble centreY, GLdouble centreZ,
                  GLdouble upX, GLdouble upY, GLdouble upZ);

#ifdef __cplusplus
}
#endif

// web_gl.cpp itself calls the emulation's own.
#ifndef BRASTELWICK_WEB_GL_LAYER
#define glBegin webglBegin
// These macros must follow the GL includes, or they would rename the declarations inside those
// headers too. They have no parameter list, so they also replace a name whose address is taken.
#define glEnd webglEnd
// The preprocessor matches whole names, so a GL call without a line here still goes straight to
// the emulation. Redirecting another one takes a prototype above, a definition and a macro.
#define glVertex2f webglVertex2f
#define glVertex2i webglVertex2i
#define glVertex2d webglVertex2d
#define glVertex3f webglVertex3f
#define glVertex3fv webglVertex3fv
#define glColor3f webglColor3f
#define glColor4f webglColor4f
#define glColor4fv webglColor4fv
#define glTexCoord2f webglTexCoord2f
#define glNormal3f webglNormal3f
#define glNormal3fv webglNormal3fv
#define glRectf webglRectf
#define glRecti webglRecti
#define glEnable webglEnable
#define glDisable webglDisable
#define glIsEnabled webglIsEnabled
#define glPolygonMode webglPolygonMode
#define glTexGeni webglTexGeni
#define glLogicOp webglLogicOp
#define glHint webglHint
#define glShadeModel webglShadeModel
#define glMatrixMode webglMatrixMode
#define glGetIntegerv webglGetIntegerv
#define glReadBuffer webglReadBuffer
#define glMaterialf webglMaterialf
#define glMaterialfv webglMaterialfv
#define glLightfv webglLightfv
// Push and pop must be redirected together: a push made here and popped in the emulation would
// leave both stacks uneven.
#define glPushAttrib webglPushAttrib
#define glPopAttrib webglPopAttrib
#define glPushClientAttrib webglPushClientAttrib
#define glPopClientAttrib webglPopClientAttrib
#define glInterleavedArrays webglInterleavedArrays
#define glDrawElements webglDrawElements
#define glDrawArrays webglDrawArrays
#define glBindTexture webglBindTexture
#define glDeleteTextures webglDeleteTextures
#define glTexImage2D webglTexImage2D
#define glCopyTexImage2D webglCopyTexImage2D
#define glGetTexLevelParameteriv webglGetTexLevelParameteriv
#define glGetTexImage webglGetTexImage
#define glReadPixels webglReadPixels
#define glRasterPos2i webglRasterPos2i
#define glPixelZoom webglPixelZoom
#define glDrawPixels webglDrawPixels
// This is the one GLU name in the list, and the include of glu.h above keeps its own declaration
// from being renamed.
#define gluLookAt webgluLookAt
#endif
