#!/usr/bin/env python3
"""Writes the floor layer's entry points: a definition of every entry point
declared in GL/gl.h (and the framebuffer calls of GL/glext.h the program
reaches through SDL_GL_GetProcAddress) that forwards to the real libGL and,
while recording, appends the call and the data behind its pointers to the
tape; and the replay's switch that issues a taped call again. The build runs
it (bench/CMakeLists.txt), so the layer always matches the headers.

Usage: make_floor_layer.py OUT.h OUT.cpp GL/gl.h GL/glext.h
"""
import re
import sys

PROTO = re.compile(r'GLAPI\s+([\w\s\*]+?)\s*(?:GLAPIENTRY|APIENTRY)\s+(\w+)\s*\(([^;]*?)\)\s*;', re.S)

# Entry points with hand-written bodies in floor_layer.cpp: the draws read
# client arrays, the finish cuts the tape into frames, a primitive drawn
# under an empty scissor is taped without its vertices.
HAND = {'glDrawArrays', 'glDrawElements', 'glDrawRangeElements', 'glFinish', 'glBegin', 'glEnd'}
# Vertices that a primitive under an empty scissor drops unseen.
VERTEX = re.compile(r'glVertex[234][dfis]v?$')

# From GL/glext.h: the framebuffer objects, under their core and EXT names.
EXTRA = {p + s for p in ('glGenFramebuffers', 'glDeleteFramebuffers', 'glBindFramebuffer',
                         'glCheckFramebufferStatus', 'glGenRenderbuffers', 'glDeleteRenderbuffers',
                         'glBindRenderbuffer', 'glRenderbufferStorage', 'glFramebufferRenderbuffer',
                         'glBlitFramebuffer') for s in ('', 'EXT')}

PNAME_SIZED = {'glLightfv', 'glLightiv', 'glMaterialfv', 'glMaterialiv', 'glFogfv', 'glFogiv',
               'glLightModelfv', 'glLightModeliv', 'glTexEnvfv', 'glTexEnviv', 'glTexParameterfv',
               'glTexParameteriv', 'glTexGenfv', 'glTexGeniv', 'glTexGendv'}
FIXED = {'glLoadMatrixf': 16, 'glLoadMatrixd': 16, 'glMultMatrixf': 16, 'glMultMatrixd': 16,
         'glLoadTransposeMatrixf': 16, 'glLoadTransposeMatrixd': 16, 'glMultTransposeMatrixf': 16,
         'glMultTransposeMatrixd': 16, 'glClipPlane': 4, 'glRectdv': 2, 'glRectfv': 2, 'glRectiv': 2,
         'glRectsv': 2, 'glEdgeFlagv': 1, 'glIndexdv': 1, 'glIndexfv': 1, 'glIndexiv': 1, 'glIndexsv': 1,
         'glIndexubv': 1}
# Arrays of n names or values.
N_COUNTED = {'glDeleteTextures', 'glPrioritizeTextures', 'glDeleteFramebuffers', 'glDeleteRenderbuffers',
             'glDeleteFramebuffersEXT', 'glDeleteRenderbuffersEXT', 'glDeleteTexturesEXT', 'glPrioritizeTexturesEXT',
             'glAreTexturesResident'}
# Pictures read from client memory under the unpack state: width, height, depth.
IMAGES = {'glTexImage1D': ('width', '1', '1'), 'glTexImage2D': ('width', 'height', '1'),
          'glTexImage3D': ('width', 'height', 'depth'), 'glTexSubImage1D': ('width', '1', '1'),
          'glTexSubImage2D': ('width', 'height', '1'), 'glTexSubImage3D': ('width', 'height', 'depth'),
          'glDrawPixels': ('width', 'height', '1')}
# Pointers the GL keeps and reads at a later draw: the draw tapes the data.
KEPT = re.compile(r'gl(Vertex|Normal|Color|Index|TexCoord|EdgeFlag|FogCoord|SecondaryColor)Pointer\w*$'
                  r'|glInterleavedArrays$')

NUMERIC = {'GLfloat', 'GLdouble', 'GLint', 'GLuint', 'GLshort', 'GLushort', 'GLbyte', 'GLubyte',
           'GLclampf', 'GLclampd', 'GLsizei', 'GLenum', 'GLbitfield', 'GLboolean', 'GLint64', 'GLuint64'}


def split_args(text):
    text = ' '.join(text.split())
    if text in ('', 'void'):
        return []
    args = []
    for i, a in enumerate(text.split(',')):
        a = a.strip()
        if '[' in a:  # e.g. "GLfloat m[16]"
            base = a[:a.index('[')]
            m = re.match(r'(.*?)(\w+)\s*$', base)
            args.append((m.group(1).strip() + ' *', m.group(2)))
            continue
        m = re.match(r'(.*?)(\w+)\s*$', a)
        if m and m.group(1).strip() and not a.endswith('*'):
            args.append((m.group(1).strip(), m.group(2)))
        else:
            args.append((a, 'a%d' % i))
    return args


def element_type(typ):
    return typ.replace('const', '').replace('*', '').strip()


def vector_count(name):
    m = re.match(r'gl\w*?([1-4])(?:b|s|i|f|d|ub|us|ui)v(?:ARB|EXT)?$', name)
    return int(m.group(1)) if m else 0


def pointer_bytes(name, args, t, n):
    """The bytes behind the const pointer argument n, as C++, or None."""
    size = 'sizeof(%s)' % element_type(t) if element_type(t) in NUMERIC else '1'
    if name in IMAGES:
        w, h, d = IMAGES[name]
        fmt = 'format' if any(a == 'format' for _, a in args) else 'GL_RGBA'
        return 'floor_layer::imageBytes(%s, %s, %s, %s, type)' % (w, h, d, fmt)
    if name == 'glBitmap':
        return 'floor_layer::imageBytes(width, height, 1, GL_COLOR_INDEX, GL_BITMAP)'
    if name == 'glPolygonStipple':
        return 'floor_layer::imageBytes(32, 32, 1, GL_COLOR_INDEX, GL_BITMAP)'
    if name.startswith('glCompressedTex'):
        return 'static_cast<size_t>(imageSize)'
    if name == 'glCallLists':
        return 'static_cast<size_t>(n) * floor_layer::typeBytes(type)'
    if name in N_COUNTED:
        return 'static_cast<size_t>(n) * %s' % size
    if name in PNAME_SIZED:
        return 'floor_layer::pnameCount(pname) * %s' % size
    if name in FIXED:
        return '%d * %s' % (FIXED[name], size)
    if vector_count(name):
        return '%d * %s' % (vector_count(name), size)
    return None


def signature(ret, args):
    return '%s (GLAPIENTRY*)(%s)' % (ret, ', '.join(t for t, _ in args))


def entry(op, ret, name, args):
    """The entry point's definition and its replay case."""
    params = ', '.join('%s %s' % (t, n) for t, n in args) or 'void'
    call = 'floor_layer::real::%s(%s)' % (name, ', '.join(n for _, n in args))
    rec = ['        floor_layer::Record r_(%d, %d);' % (op, len(args))]
    replay = []
    supported = True
    for i, (t, n) in enumerate(args):
        if '*' not in t:
            rec.append('        r_.value(%d, %s);' % (i, n))
            replay.append('floor_layer::valueAt<%s>(s_, %d)' % (t, i))
        elif KEPT.match(name):
            rec.append('        r_.value(%d, %s);' % (i, n))
            replay.append('floor_layer::valueAt<%s>(s_, %d)' % (t, i))
        elif 'const' not in t:
            # Results are not inputs: the replay reissues the call into
            # scratch memory; new names are taped to check the replay's.
            if name.startswith('glGen') and element_type(t) == 'GLuint':
                rec.append('        r_.data(%d, %s, static_cast<size_t>(n) * sizeof(GLuint));' % (i, n))
                replay.append('floor_layer::generated(s_, %d, n_)' % i)
            else:
                replay.append('static_cast<%s>(floor_layer::scratch())' % t)
        else:
            bytes_ = pointer_bytes(name, args, t, n)
            if bytes_ is None:
                supported = False
                replay.append('nullptr')
            else:
                rec.append('        r_.data(%d, %s, %s);' % (i, n, bytes_))
                replay.append('static_cast<%s>(floor_layer::dataAt(s_, %d))' % (t, i))
    if not supported:
        rec = ['        floor_layer::unsupported(%d);' % op]
    r = ret.strip()
    lines = ['%s GLAPIENTRY %s(%s)' % (r, name, params), '{']
    if r == 'void':
        lines.append('    %s;' % call)
    else:
        lines.append('    %s result_ = %s;' % (r, call))
    lines.append('    if (floor_layer::recording()%s) {' % (' && !floor_layer::unseen()' if VERTEX.match(name) else ''))
    lines += rec
    lines.append('    }')
    if r != 'void':
        lines.append('    return result_;')
    lines.append('}')
    gen = any('floor_layer::generated' in a for a in replay)
    case = '    case %d: %s%sfloor_layer::real::%s(%s); break;' % (
        op, '{ ' if gen else '', 'const GLsizei n_ = floor_layer::valueAt<GLsizei>(s_, 0); ' if gen else '',
        name, ', '.join(replay))
    if gen:
        case = case[:-len(' break;')] + ' floor_layer::checkGenerated(s_, 1, n_); break; }'
    return '\n'.join(lines) + '\n', (case if supported else None)


def prototypes(path, wanted=None):
    text = re.sub(r'/\*.*?\*/', '', open(path).read(), flags=re.S)
    for ret, name, argtext in PROTO.findall(text):
        if wanted is None or name in wanted:
            yield ret.strip(), name, split_args(argtext)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__.strip().splitlines()[-1])
    header_out, source_out, gl_h, glext_h = sys.argv[1:]
    found, seen = [], set()
    for ret, name, args in list(prototypes(gl_h)) + list(prototypes(glext_h, EXTRA)):
        if name in seen or 'GLhandleARB' in ' '.join(t for t, _ in args):
            continue
        seen.add(name)
        found.append((ret, name, args))
    names = [n for _, n, _ in found]

    header = ['// Generated by make_floor_layer.py from GL/gl.h and GL/glext.h; do not edit.',
              '// The real libGL entry points and the tape\'s operation numbers.', '#pragma once',
              '#include <GL/gl.h>', '#include <GL/glext.h>', '', 'namespace floor_layer {',
              'namespace real {']
    header += ['extern %s (GLAPIENTRY* %s)(%s);' % (r, n, ', '.join(t for t, _ in a)) for r, n, a in found]
    header += ['}  // namespace real', '',
               'enum Op : unsigned { %s, OpCount };' % ', '.join('Op_%s' % n for n in names),
               'extern const char* const opNames[OpCount];', '// Points every real:: entry at the next library\'s.',
               'void loadReal();', '// Issues the taped call s_ again.', 'void replayCall(unsigned op, const unsigned long* s_);',
               '// The layer\'s own entry point of that name, if it has one.', 'void* layerEntry(const char* name);',
               '}  // namespace floor_layer', '']

    source = ['// Generated by make_floor_layer.py from GL/gl.h and GL/glext.h; do not edit.',
              '// Every entry point forwards to the real libGL and tapes its call.',
              '#include <dlfcn.h>', '', '#include <cstring>', '', '#include "bench/floor/floor_tape.h"', '',
              'namespace floor_layer {', 'namespace real {']
    source += ['%s (GLAPIENTRY* %s)(%s) = nullptr;' % (r, n, ', '.join(t for t, _ in a)) for r, n, a in found]
    source += ['}  // namespace real', '', 'const char* const opNames[OpCount] = {']
    source += ['    "%s",' % n for n in names]
    source += ['};', '', 'void loadReal()', '{']
    source += ['    real::%s = reinterpret_cast<decltype(real::%s)>(dlsym(RTLD_NEXT, "%s"));' % (n, n, n)
               for n in names]
    source += ['}', '}  // namespace floor_layer', '', 'extern "C" {', '']
    cases = []
    for op, (ret, name, args) in enumerate(found):
        if name in HAND:
            continue
        definition, case = entry(op, ret, name, args)
        source.append(definition)
        if case:
            cases.append(case)
    source += ['}  // extern "C"', '', 'namespace floor_layer {', '',
               'void replayCall(unsigned op, const unsigned long* s_)', '{', '    switch (op) {']
    source += cases
    source += ['    default: replayHand(op, s_); break;', '    }', '}', '',
               'void* layerEntry(const char* name)', '{']
    source += ['    if (std::strcmp(name, "%s") == 0) return reinterpret_cast<void*>(&::%s);' % (n, n) for n in names]
    source += ['    return nullptr;', '}', '}  // namespace floor_layer', '']
    with open(header_out, 'w') as f:
        f.write('\n'.join(header) + '\n')
    with open(source_out, 'w') as f:
        f.write('\n'.join(source) + '\n')


main()
