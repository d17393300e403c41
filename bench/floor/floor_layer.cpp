// The floor layer, LD_PRELOADed into the program by bench/draw_floor: tapes
// every GL call from the start of the run, and where the program deletes
// its context or main returns, replays the tape on a fresh context of the same window, the
// frames before the stretch untimed and the stretch's each timed to its
// finish, then compares each replayed frame with the program's and writes a
// report (JSON) to $BRASTELWICK_FLOOR_REPORT. Needs SDL2 and libGL, both
// reached through the program's own copies (dlsym RTLD_NEXT).
#include <SDL.h>
#include <dlfcn.h>
#include <time.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "bench/floor/floor_tape.h"

namespace floor_layer {

bool recordingOn = false;
bool unseenPrimitive = false;

namespace {

struct Frame {
    std::vector<Word> words;
    bool timed = false;  // ends with the benchmark's finish after a swap
};

// Made once and never freed: the replay runs at exit, when the layer's own
// static objects may already be gone.
std::vector<Frame>& tape = *new std::vector<Frame>(1);
std::vector<std::vector<unsigned char>>& programPictures = *new std::vector<std::vector<unsigned char>>;
std::set<std::string>& unsupportedCalls = *new std::set<std::string>;
bool swapPending = false;
long namesDiffer = 0;

SDL_Window* window = nullptr;
SDL_GLContext programContext = nullptr;

template <typename F>
F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The frame being taped; a swap ends one, and the benchmark's finish right
// after it belongs to the frame it waits for.
std::vector<Word>& current(unsigned op)
{
    if (swapPending && op != Op_glFinish) {
        swapPending = false;
        tape.emplace_back();
    }
    return tape.back().words;
}

}  // namespace

Record::Record(unsigned op, unsigned slots) : words_(current(op)), at_(words_.size()), op_(op)
{
    words_.resize(at_ + 1 + slots, 0);
}

Record::~Record() { words_[at_] = op_ | static_cast<Word>(words_.size() - at_) << 32; }

void Record::data(unsigned slot, const void* p, size_t bytes)
{
    if (!p) {
        words_[at_ + 1 + slot] = NoData;
        return;
    }
    const size_t blob = words_.size();
    words_[at_ + 1 + slot] = blob - (at_ + 1);
    words_.resize(blob + 1 + (bytes + sizeof(Word) - 1) / sizeof(Word), 0);
    words_[blob] = bytes;
    std::memcpy(&words_[blob + 1], p, bytes);
}

void* scratch()
{
    // Big enough for any picture the program reads back; calloc leaves the
    // pages untouched until a query writes them.
    static void* memory = std::calloc(256u << 20, 1);
    return memory;
}

GLuint* generated(const Word*, unsigned, GLsizei) { return static_cast<GLuint*>(scratch()); }

void checkGenerated(const Word* s, unsigned slot, GLsizei n)
{
    if (std::memcmp(scratch(), dataAt(s, slot), static_cast<size_t>(n) * sizeof(GLuint)) != 0) ++namesDiffer;
}

size_t typeBytes(GLenum type)
{
    switch (type) {
    case GL_BYTE: case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT: case GL_UNSIGNED_SHORT: case GL_2_BYTES: return 2;
    case GL_3_BYTES: return 3;
    case GL_DOUBLE: return 8;
    default: return 4;  // int, float, 4 bytes and the packed 32-bit types
    }
}

size_t pnameCount(GLenum pname)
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

namespace {

size_t components(GLenum format)
{
    switch (format) {
    case GL_RGBA: case GL_BGRA: return 4;
    case GL_RGB: case GL_BGR: return 3;
    case GL_LUMINANCE_ALPHA: return 2;
    default: return 1;
    }
}

size_t pixelBytes(GLenum format, GLenum type)
{
    switch (type) {
    case GL_UNSIGNED_BYTE_3_3_2: case GL_UNSIGNED_BYTE_2_3_3_REV: return 1;
    case GL_UNSIGNED_SHORT_5_6_5: case GL_UNSIGNED_SHORT_5_6_5_REV: case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_4_4_4_4_REV: case GL_UNSIGNED_SHORT_5_5_5_1: case GL_UNSIGNED_SHORT_1_5_5_5_REV: return 2;
    case GL_UNSIGNED_INT_8_8_8_8: case GL_UNSIGNED_INT_8_8_8_8_REV: case GL_UNSIGNED_INT_10_10_10_2:
    case GL_UNSIGNED_INT_2_10_10_10_REV: return 4;
    default: return components(format) * typeBytes(type);
    }
}

GLint unpack(GLenum pname)
{
    GLint v = 0;
    real::glGetIntegerv(pname, &v);
    return v;
}

}  // namespace

// The bytes a picture of that size is read from, under the unpack state.
size_t imageBytes(GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type)
{
    if (width <= 0 || height <= 0 || depth <= 0) return 0;
    const size_t align = static_cast<size_t>(std::max(unpack(GL_UNPACK_ALIGNMENT), 1));
    const size_t rowLength = unpack(GL_UNPACK_ROW_LENGTH) > 0 ? unpack(GL_UNPACK_ROW_LENGTH) : width;
    const size_t imageHeight = unpack(GL_UNPACK_IMAGE_HEIGHT) > 0 ? unpack(GL_UNPACK_IMAGE_HEIGHT) : height;
    const size_t skipPixels = unpack(GL_UNPACK_SKIP_PIXELS), skipRows = unpack(GL_UNPACK_SKIP_ROWS);
    const size_t skipImages = unpack(GL_UNPACK_SKIP_IMAGES);
    const bool bits = type == GL_BITMAP;
    const size_t row = bits ? (rowLength + 7) / 8 : rowLength * pixelBytes(format, type);
    const size_t stride = (row + align - 1) / align * align;
    const size_t last = bits ? (skipPixels + width + 7) / 8 : (skipPixels + width) * pixelBytes(format, type);
    return ((skipImages + depth - 1) * imageHeight + skipRows + height - 1) * stride + last;
}

void unsupported(unsigned op) { unsupportedCalls.insert(opNames[op]); }

namespace {

// The client arrays a draw reads, each taped up to the last element it
// reaches and pointed at on replay before the draw.
struct ClientArray {
    GLenum cap, pointer, size, type, stride;
    GLint fixedSize;
};
constexpr ClientArray arrays[] = {
    {GL_VERTEX_ARRAY, GL_VERTEX_ARRAY_POINTER, GL_VERTEX_ARRAY_SIZE, GL_VERTEX_ARRAY_TYPE, GL_VERTEX_ARRAY_STRIDE, 0},
    {GL_NORMAL_ARRAY, GL_NORMAL_ARRAY_POINTER, 0, GL_NORMAL_ARRAY_TYPE, GL_NORMAL_ARRAY_STRIDE, 3},
    {GL_COLOR_ARRAY, GL_COLOR_ARRAY_POINTER, GL_COLOR_ARRAY_SIZE, GL_COLOR_ARRAY_TYPE, GL_COLOR_ARRAY_STRIDE, 0},
    {GL_INDEX_ARRAY, GL_INDEX_ARRAY_POINTER, 0, GL_INDEX_ARRAY_TYPE, GL_INDEX_ARRAY_STRIDE, 1},
    {GL_TEXTURE_COORD_ARRAY, GL_TEXTURE_COORD_ARRAY_POINTER, GL_TEXTURE_COORD_ARRAY_SIZE,
     GL_TEXTURE_COORD_ARRAY_TYPE, GL_TEXTURE_COORD_ARRAY_STRIDE, 0},
    {GL_EDGE_FLAG_ARRAY, GL_EDGE_FLAG_ARRAY_POINTER, 0, 0, GL_EDGE_FLAG_ARRAY_STRIDE, 1},
};

void tapeArrays(GLint elements, unsigned drawOp)
{
    if (elements <= 0) return;
    if (unpack(GL_ARRAY_BUFFER_BINDING) != 0 || real::glIsEnabled(GL_FOG_COORD_ARRAY) ||
        real::glIsEnabled(GL_SECONDARY_COLOR_ARRAY))
        unsupported(drawOp);  // buffer objects and the later arrays are beyond this tape
    for (unsigned kind = 0; kind < std::size(arrays); ++kind) {
        const ClientArray& a = arrays[kind];
        if (!real::glIsEnabled(a.cap)) continue;
        void* p = nullptr;
        real::glGetPointerv(a.pointer, &p);
        const GLint size = a.fixedSize ? a.fixedSize : unpack(a.size);
        const GLenum type = a.type ? unpack(a.type) : GL_UNSIGNED_BYTE;
        const GLint stride = unpack(a.stride);
        const size_t element = static_cast<size_t>(size) * typeBytes(type);
        const size_t step = stride ? static_cast<size_t>(stride) : element;
        Record r(Op_ArrayPointer, 5);
        r.value(0, kind);
        r.value(1, size);
        r.value(2, type);
        r.value(3, stride);
        r.data(4, p, (elements - 1) * step + element);
    }
}

void pointArray(const Word* s)
{
    const GLint size = valueAt<GLint>(s, 1), stride = valueAt<GLint>(s, 3);
    const GLenum type = valueAt<GLenum>(s, 2);
    const void* p = dataAt(s, 4);
    switch (valueAt<unsigned>(s, 0)) {
    case 0: real::glVertexPointer(size, type, stride, p); break;
    case 1: real::glNormalPointer(type, stride, p); break;
    case 2: real::glColorPointer(size, type, stride, p); break;
    case 3: real::glIndexPointer(type, stride, p); break;
    case 4: real::glTexCoordPointer(size, type, stride, p); break;
    default: real::glEdgeFlagPointer(stride, p); break;
    }
}

GLint lastIndex(GLsizei count, GLenum type, const void* indices)
{
    GLint last = -1;
    for (GLsizei i = 0; indices && i < count; ++i) {
        const GLint v = type == GL_UNSIGNED_BYTE    ? static_cast<const GLubyte*>(indices)[i]
                        : type == GL_UNSIGNED_SHORT ? static_cast<const GLushort*>(indices)[i]
                                                    : static_cast<GLint>(static_cast<const GLuint*>(indices)[i]);
        last = std::max(last, v);
    }
    return last;
}

}  // namespace

void replayHand(unsigned op, const Word* s)
{
    switch (op) {
    case Op_glDrawArrays:
        real::glDrawArrays(valueAt<GLenum>(s, 0), valueAt<GLint>(s, 1), valueAt<GLsizei>(s, 2));
        break;
    case Op_glDrawElements:
        real::glDrawElements(valueAt<GLenum>(s, 0), valueAt<GLsizei>(s, 1), valueAt<GLenum>(s, 2), dataAt(s, 3));
        break;
    case Op_glDrawRangeElements:
        real::glDrawRangeElements(valueAt<GLenum>(s, 0), valueAt<GLuint>(s, 1), valueAt<GLuint>(s, 2),
                                  valueAt<GLsizei>(s, 3), valueAt<GLenum>(s, 4), dataAt(s, 5));
        break;
    case Op_glFinish: real::glFinish(); break;
    case Op_glBegin: real::glBegin(valueAt<GLenum>(s, 0)); break;
    case Op_glEnd: real::glEnd(); break;
    case Op_Swap: {
        static const auto swap = next<void (*)(SDL_Window*)>("SDL_GL_SwapWindow");
        swap(window);
        break;
    }
    case Op_ArrayPointer: pointArray(s); break;
    default: break;
    }
}

namespace {

// The window's picture as shown, read without disturbing the program's
// bindings or pack state.
std::vector<unsigned char> readPicture()
{
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    GLint fbo = 0, buffer = 0;
    real::glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &fbo);
    real::glGetIntegerv(GL_READ_BUFFER, &buffer);
    if (fbo) real::glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    real::glReadBuffer(GL_BACK);
    real::glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    for (GLenum pname : {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_PACK_SWAP_BYTES,
                         GL_PACK_LSB_FIRST})
        real::glPixelStorei(pname, 0);
    real::glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<unsigned char> picture(static_cast<size_t>(w) * h * 4);
    real::glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
    real::glPopClientAttrib();
    if (fbo) real::glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    real::glReadBuffer(buffer);
    return picture;
}

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Replay {
    std::vector<double> ms;
    long differing = 0, firstDiffering = -1, firstDifferingBytes = 0;
    std::string tampered;
};

// $BRASTELWICK_FLOOR_TAMPER=drop: the replay leaves out one vertex or
// draw of the stretch's first frame, which the comparison must catch.
size_t callToDrop(const Frame& frame, std::string& said)
{
    std::vector<size_t> draws;
    for (size_t i = 0; i < frame.words.size(); i += frame.words[i] >> 32) {
        const unsigned op = frame.words[i] & 0xffffffffu;
        const std::string name = op < OpCount ? opNames[op] : "";
        if (name.rfind("glVertex", 0) == 0 || name.rfind("glRect", 0) == 0 || name.rfind("glDraw", 0) == 0)
            draws.push_back(i);
    }
    if (draws.empty()) return said = "nothing to drop", ~size_t(0);
    const size_t at = draws[draws.size() / 2];
    said = std::string("dropped ") + opNames[frame.words[at] & 0xffffffffu] + " from the first frame";
    return at;
}

void play(const Frame& frame, size_t skip)
{
    const std::vector<Word>& w = frame.words;
    for (size_t i = 0; i < w.size(); i += w[i] >> 32)
        if (i != skip) replayCall(w[i] & 0xffffffffu, &w[i + 1]);
}

size_t differingBytes(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

// One pass over the tape on a fresh context: the frames before the
// stretch untimed; the stretch's either timed or read back and compared,
// since a read between timed frames would leave the next one its cost.
void replayPass(Replay& out, bool timing, size_t skipInFirst)
{
    SDL_GLContext mine = next<SDL_GLContext (*)(SDL_Window*)>("SDL_GL_CreateContext")(window);
    if (!mine) {
        std::fprintf(stderr, "floor layer: no context of its own for the replay: %s\n", SDL_GetError());
        std::exit(1);
    }
    SDL_GL_SetSwapInterval(0);
    size_t last = tape.size();
    while (last > 0 && !tape[last - 1].timed) --last;
    size_t picture = 0;
    for (size_t f = 0; f < last; ++f) {
        if (!tape[f].timed) {
            play(tape[f], ~size_t(0));
            continue;
        }
        const double begin = nowMs();
        play(tape[f], picture == 0 ? skipInFirst : ~size_t(0));
        if (timing) {
            out.ms.push_back(nowMs() - begin);
        } else {
            const size_t bytes = differingBytes(readPicture(), programPictures[picture]);
            if (bytes && out.differing++ == 0) {
                out.firstDiffering = static_cast<long>(picture);
                out.firstDifferingBytes = static_cast<long>(bytes);
            }
        }
        ++picture;
    }
    next<int (*)(SDL_Window*, SDL_GLContext)>("SDL_GL_MakeCurrent")(window, nullptr);
    next<void (*)(SDL_GLContext)>("SDL_GL_DeleteContext")(mine);
}

Replay replayTape()
{
    Replay out;
    const char* tamper = std::getenv("BRASTELWICK_FLOOR_TAMPER");
    size_t skip = ~size_t(0);
    if (tamper && std::string(tamper) == "drop") {
        const auto first = std::find_if(tape.begin(), tape.end(), [](const Frame& f) { return f.timed; });
        if (first != tape.end()) skip = callToDrop(*first, out.tampered);
    }
    replayPass(out, true, skip);
    replayPass(out, false, skip);
    return out;
}

size_t tapeBytes()
{
    size_t n = 0;
    for (const Frame& f : tape) n += f.words.size() * sizeof(Word);
    return n;
}

// The operations that take the most of the tape, for a tape that grows too big.
void heaviest(std::FILE* out)
{
    std::vector<std::pair<size_t, unsigned>> bytes(Op_ArrayPointer + 1);
    for (unsigned op = 0; op < bytes.size(); ++op) bytes[op].second = op;
    for (const Frame& f : tape)
        for (size_t i = 0; i < f.words.size(); i += f.words[i] >> 32)
            bytes[f.words[i] & 0xffffffffu].first += (f.words[i] >> 32) * sizeof(Word);
    std::sort(bytes.rbegin(), bytes.rend());
    for (size_t i = 0; i < 6 && bytes[i].first; ++i)
        std::fprintf(out, "%s\"%s\": %.1f", i ? ", " : "",
                     bytes[i].second < OpCount ? opNames[bytes[i].second]
                     : bytes[i].second == Op_Swap ? "swap" : "client arrays",
                     bytes[i].first / 1048576.0);
}

void writeReport(const Replay& r)
{
    const char* path = std::getenv("BRASTELWICK_FLOOR_REPORT");
    std::FILE* out = path ? std::fopen(path, "w") : stderr;
    if (!out) {
        std::fprintf(stderr, "floor layer: cannot write %s\n", path);
        return;
    }
    std::vector<double> sorted = r.ms;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double v : sorted) sum += v;
    const size_t n = sorted.size();
    const double median = n == 0 ? 0 : n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    std::fprintf(out, "{\"frames\": %zu, \"median_ms\": %.4f, \"mean_ms\": %.4f, \"differing_frames\": %ld, ", n,
                 median, n ? sum / n : 0.0, r.differing);
    std::fprintf(out, "\"first_differing_frame\": %ld, \"first_differing_bytes\": %ld, \"names_differ\": %ld, ",
                 r.firstDiffering, r.firstDifferingBytes, namesDiffer);
    std::fprintf(out, "\"tape_mib\": %.1f, \"tape_frames\": %zu, \"tampered\": \"%s\", \"unsupported\": [",
                 tapeBytes() / 1048576.0, tape.size(), r.tampered.c_str());
    const char* comma = "";
    for (const std::string& name : unsupportedCalls) {
        std::fprintf(out, "%s\"%s\"", comma, name.c_str());
        comma = ", ";
    }
    std::fprintf(out, "], \"heaviest\": {");
    heaviest(out);
    std::fprintf(out, "}, \"replay_ms\": [");
    for (size_t i = 0; i < r.ms.size(); ++i) std::fprintf(out, "%s%.4f", i ? ", " : "", r.ms[i]);
    std::fprintf(out, "]}\n");
    if (path) std::fclose(out);
}

// On contexts of its own, as the program's was when it began, so that the
// tape from the start rebuilds every texture and state the stretch uses.
void replayOnFreshContext()
{
    recordingOn = false;
    writeReport(replayTape());
}

// Our own entry point for what the program looks up, so that the
// framebuffer calls are taped as well.
void* lookUp(void* found, const char* name)
{
    void* mine = found && name ? layerEntry(name) : nullptr;
    return mine ? mine : found;
}

// The program leaves its context to the end of the process, and the
// driver's exit handlers leave it unusable: the replay comes when main
// returns, before any of them.
using Main = int (*)(int, char**, char**);
Main programMain = nullptr;

int mainThenReplay(int argc, char** argv, char** env)
{
    const int status = programMain(argc, argv, env);
    if (recording() && programContext) replayOnFreshContext();
    return status;
}

__attribute__((constructor)) void start()
{
    loadReal();
    recordingOn = true;
}

// What a glBegin under an empty scissor leaves for its glEnd: the tape's
// place after it, and which operations set a vertex's attributes.
size_t unseenFrom = 0;

bool emptyScissor()
{
    if (!real::glIsEnabled(GL_SCISSOR_TEST)) return false;
    GLint box[4] = {};
    real::glGetIntegerv(GL_SCISSOR_BOX, box);
    return box[2] <= 0 || box[3] <= 0;
}

bool setsAttribute(unsigned op)
{
    static const std::vector<bool> table = [] {
        std::vector<bool> t(OpCount);
        for (unsigned i = 0; i < OpCount; ++i) {
            const std::string n = opNames[i];
            const bool prefix = n.rfind("glColor3", 0) == 0 || n.rfind("glColor4", 0) == 0 ||
                                n.rfind("glNormal3", 0) == 0 || n.rfind("glTexCoord", 0) == 0 ||
                                n.rfind("glIndex", 0) == 0 || n.rfind("glEdgeFlag", 0) == 0;
            t[i] = prefix && n.find("Pointer") == std::string::npos && n != "glIndexMask";
        }
        return t;
    }();
    return op < OpCount && table[op];
}

// Of an unseen primitive's attribute calls only the last of each
// operation changes anything after it: the current colour, normal and so
// on that the glEnd leaves. The rest, in their order, stay as they were.
void keepLastAttributes(std::vector<Word>& w, size_t from)
{
    std::vector<size_t> last(OpCount, ~size_t(0));
    for (size_t i = from; i < w.size(); i += w[i] >> 32)
        if (setsAttribute(w[i] & 0xffffffffu)) last[w[i] & 0xffffffffu] = i;
    size_t to = from;
    for (size_t i = from; i < w.size();) {
        const unsigned op = w[i] & 0xffffffffu;
        const size_t len = w[i] >> 32;
        if (!setsAttribute(op) || last[op] == i) {
            std::memmove(&w[to], &w[i], len * sizeof(Word));
            to += len;
        }
        i += len;
    }
    w.resize(to);
}

}  // namespace
}  // namespace floor_layer

using namespace floor_layer;

extern "C" {

int __libc_start_main(Main main, int argc, char** argv, void (*init)(), void (*fini)(), void (*rtldFini)(),
                      void* stackEnd)
{
    programMain = main;
    using Start = int (*)(Main, int, char**, void (*)(), void (*)(), void (*)(), void*);
    return next<Start>("__libc_start_main")(mainThenReplay, argc, argv, init, fini, rtldFini, stackEnd);
}

void GLAPIENTRY glBegin(GLenum mode)
{
    const bool unseenNow = recording() && emptyScissor();
    real::glBegin(mode);
    if (!recording()) return;
    {
        Record r(Op_glBegin, 1);
        r.value(0, mode);
    }
    unseenPrimitive = unseenNow;
    unseenFrom = tape.back().words.size();
}

void GLAPIENTRY glEnd(void)
{
    real::glEnd();
    if (!recording()) return;
    if (unseenPrimitive) keepLastAttributes(tape.back().words, unseenFrom);
    unseenPrimitive = false;
    Record r(Op_glEnd, 0);
}

void GLAPIENTRY glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    real::glDrawArrays(mode, first, count);
    if (!recording() || emptyScissor()) return;  // draws nothing, as an unseen primitive
    tapeArrays(first + count, Op_glDrawArrays);
    Record r(Op_glDrawArrays, 3);
    r.value(0, mode);
    r.value(1, first);
    r.value(2, count);
}

void GLAPIENTRY glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices)
{
    real::glDrawElements(mode, count, type, indices);
    if (!recording() || emptyScissor()) return;  // draws nothing, as an unseen primitive
    tapeArrays(lastIndex(count, type, indices) + 1, Op_glDrawElements);
    Record r(Op_glDrawElements, 4);
    r.value(0, mode);
    r.value(1, count);
    r.value(2, type);
    r.data(3, indices, static_cast<size_t>(count) * typeBytes(type));
}

void GLAPIENTRY glDrawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                                    const GLvoid* indices)
{
    real::glDrawRangeElements(mode, start, end, count, type, indices);
    if (!recording() || emptyScissor()) return;  // draws nothing, as an unseen primitive
    tapeArrays(static_cast<GLint>(end) + 1, Op_glDrawRangeElements);
    Record r(Op_glDrawRangeElements, 6);
    r.value(0, mode);
    r.value(1, start);
    r.value(2, end);
    r.value(3, count);
    r.value(4, type);
    r.data(5, indices, static_cast<size_t>(count) * typeBytes(type));
}

// The benchmark's finish after a swap closes a timed frame; the program's
// picture is read here, which the program's own timing of this run would
// include, so draw_floor times the program in a run without the layer.
void GLAPIENTRY glFinish(void)
{
    real::glFinish();
    if (!recording()) return;
    { Record r(Op_glFinish, 0); }
    if (!swapPending) return;
    tape.back().timed = true;
    programPictures.push_back(readPicture());
    swapPending = false;
    tape.emplace_back();
}

SDL_GLContext SDL_GL_CreateContext(SDL_Window* w)
{
    SDL_GLContext c = next<SDL_GLContext (*)(SDL_Window*)>("SDL_GL_CreateContext")(w);
    if (c && !programContext) {
        window = w;
        programContext = c;
    }
    return c;
}

void SDL_GL_SwapWindow(SDL_Window* w)
{
    next<void (*)(SDL_Window*)>("SDL_GL_SwapWindow")(w);
    if (!recording() || w != window) return;
    { Record r(Op_Swap, 0); }
    swapPending = true;
}

void SDL_GL_DeleteContext(SDL_GLContext c)
{
    if (c && c == programContext && recording()) replayOnFreshContext();
    next<void (*)(SDL_GLContext)>("SDL_GL_DeleteContext")(c);
}

void* SDL_GL_GetProcAddress(const char* name)
{
    return lookUp(next<void* (*)(const char*)>("SDL_GL_GetProcAddress")(name), name);
}

void* eglGetProcAddress(const char* name)
{
    return lookUp(next<void* (*)(const char*)>("eglGetProcAddress")(name), name);
}

void* glXGetProcAddressARB(const GLubyte* name)
{
    const char* n = reinterpret_cast<const char*>(name);
    return lookUp(next<void* (*)(const GLubyte*)>("glXGetProcAddressARB")(name), n);
}

void* glXGetProcAddress(const GLubyte* name)
{
    const char* n = reinterpret_cast<const char*>(name);
    return lookUp(next<void* (*)(const GLubyte*)>("glXGetProcAddress")(name), n);
}

}  // extern "C"
