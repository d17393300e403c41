// The web build's GL layer (web_gl.h) over emscripten's legacy emulation:
// immediate mode gathered into arrays and drawn with client arrays, the
// state the emulation ignores (texturing on or off, polygon mode, sphere
// maps, logic op) kept here, and the calls it lacks made of ones it has.
#include "platform/web/web_gl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Does much of fixed-function GL's vertex work on the processor, over an emulation that covers
// less of it. Immediate mode gathers vertices in batch, the array calls build a list of their own,
// and both end in draw, which computes sphere-map coordinates and lighting, has expand turn faces
// and lines into plain lists in drawn, and submits those through drawArrays. The state record
// steers these steps, so the enable, colour and mode calls must keep it in step with the
// emulation. Separate records of texture size and alpha answer the read-back calls.
struct Vertex {
    // Each group must stay adjacent and in this order: drawPiece passes the address of its first
    // float as an array, and lightVertices indexes the colour from r.
    float x, y, z;
    float r, g, b, a;
    float s, t;
    float nx, ny, nz;
};

// What GL remembers between vertices; vertex copies it into each one it adds. The starting values
// are GL's own: white, and a normal along +z.
struct Current {
    float color[4] = {1, 1, 1, 1};
    float tex[2] = {0, 0};
    float normal[3] = {0, 0, 1};
};

// What the emulation does not keep, or does not keep right.
struct LayerState {
    bool texturing = false;
    bool sphereMap = false;  // both GL_TEXTURE_GEN_S and _T
    // Kept apart because they are switched one at a time; webglEnable and webglDisable derive
    // sphereMap from the pair.
    bool genS = false, genT = false;
    bool logicOp = false;
    bool colorMaterial = false;
    // Set by webglPolygonMode; makes expand emit the edges of faces instead of triangles.
    bool wireframe = false;
    GLenum matrixMode = GL_MODELVIEW;
    Current current;
};

// webglPushAttrib copies this record whole and webglPopAttrib assigns it back, so a field added to
// LayerState is saved with no further code.
LayerState state;
GLenum beginMode = 0;
bool inBegin = false;
// The vertices of the open primitive as they came in, before expansion.
std::vector<Vertex> batch;
// expand's output, good until its next call. Kept here so that its storage is reused from draw to
// draw.
std::vector<Vertex> drawn;

// The arrays glInterleavedArrays named: a mesh's GL_T2F_N3F_V3F or a
// picture quad's GL_T2F_V3F.
const float* interleaved = nullptr;
GLenum interleavedFormat = GL_T2F_N3F_V3F;
// In bytes; webglInterleavedArrays turns a stride of 0 into the packed size before storing it.
GLsizei interleavedStride = 0;

// Level 0 of a texture. alpha holds width * height bytes, or is empty when none was captured,
// which webglGetTexImage reports as opaque.
struct TextureInfo {
    int width = 0, height = 0;
    std::vector<unsigned char> alpha;  // one byte a pixel, rows as uploaded
};
// By texture name: an entry appears with a level 0 upload or copy and goes when the texture is
// deleted.
std::map<GLuint, TextureInfo> textures;
// The name last bound through webglBindTexture; uploads, copies and queries are booked to it.
GLuint boundTexture = 0;

// The lower left corner for the next webglDrawPixels, in pixels of the viewport.
int rasterX = 0, rasterY = 0;

void emit(const Vertex* v, size_t count)
{
    drawn.insert(drawn.end(), v, v + count);
}

// Normals go to eye space by the inverse transpose of the modelview's
// upper 3 x 3, unnormalised, as GL leaves them without GL_NORMALIZE.
void normalMatrix(const float* m, float* n)
{
    // GL matrices are stored by columns, so the first row of the 3 x 3 is m[0], m[4], m[8].
    const float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
    const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    // A singular matrix has no inverse; the factor 0 then gives zero normals instead of a division
    // by zero.
    const float k = det != 0 ? 1 / det : 0;
    // The cofactors over the determinant, row by row, which is the inverse already transposed. A
    // modelview that scales x by 2 gives the diagonal 1/2, 1, 1.
    const float inverse[9] = {(e * i - f * h) * k, (f * g - d * i) * k, (d * h - e * g) * k,
                              (c * h - b * i) * k, (a * i - c * g) * k, (b * g - a * h) * k,
                              (b * f - c * e) * k, (c * d - a * f) * k, (a * e - b * d) * k};
    std::memcpy(n, inverse, sizeof inverse);
}

// Sphere-map coordinates as GL makes them: the eye's reflection about the
// normal in eye space, the normal as it comes (an unnormalised one bends
// the reflection there too).
void sphereMapCoordinates(std::vector<Vertex>& vertices)
{
    float m[16], n[9];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    normalMatrix(m, n);
    for (Vertex& v : vertices) {
        // In eye space the eye is the origin, so the transformed position, normalised, is the
        // direction of view.
        float ex = m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12];
        float ey = m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13];
        float ez = m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14];
        const float el = std::sqrt(ex * ex + ey * ey + ez * ez);
        if (el > 0) ex /= el, ey /= el, ez /= el;
        const float nx = n[0] * v.nx + n[1] * v.ny + n[2] * v.nz;
        const float ny = n[3] * v.nx + n[4] * v.ny + n[5] * v.nz;
        const float nz = n[6] * v.nx + n[7] * v.ny + n[8] * v.nz;
        // The reflection is e - 2(n . e)n, with 1 added to its z. A normal (0, 0, 1) seen along e
        // = (0, 0, -1) gives d = -2, r = (0, 0, 2) and mm = 4, so s and t are 0.5, the centre of
        // the map.
        const float d = 2 * (nx * ex + ny * ey + nz * ez);
        const float rx = ex - d * nx, ry = ey - d * ny, rz = ez - d * nz + 1;
        const float mm = 2 * std::sqrt(rx * rx + ry * ry + rz * rz);
        // A zero length would divide by zero; such a vertex takes the centre of the map.
        v.s = mm > 0 ? rx / mm + 0.5f : 0.5f;
        v.t = mm > 0 ? ry / mm + 0.5f : 0.5f;
    }
}

// Polygon mode concerns faces alone, so expand asks this before it turns a primitive into edges.
bool isFace(GLenum mode)
{
    return mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN || mode == GL_QUADS ||
           mode == GL_QUAD_STRIP || mode == GL_POLYGON;
}

// One polygon's edges as a line list, or its triangles.
void polygon(const Vertex* const* corners, int count, bool lines)
{
    // The modulo closes the outline: a quad gives 4 lines, 8 vertices, and no diagonal.
    if (lines) {
        for (int i = 0; i < count; ++i) {
            emit(corners[i], 1);
            emit(corners[(i + 1) % count], 1);
        }
        return;
    }
    // A fan from corner 0: four corners give the triangles 0 1 2 and 0 2 3. This fills the shape
    // rightly for convex polygons, which is what GL asks for.
    for (int i = 1; i + 1 < count; ++i) {
        emit(corners[0], 1);
        emit(corners[i], 1);
        emit(corners[i + 1], 1);
    }
}

// The primitives of `mode` as triangles, lines or points; returns the mode
// they are drawn with.
GLenum expand(GLenum mode, const std::vector<Vertex>& v)
{
    drawn.clear();
    // Vertices left over at the end that do not complete a primitive are dropped, as in GL: 7
    // vertices of GL_TRIANGLES make two triangles.
    const size_t n = v.size();
    const bool lines = state.wireframe && isFace(mode);
    switch (mode) {
    case GL_POINTS: emit(v.data(), n); return GL_POINTS;
    case GL_LINES: emit(v.data(), n - n % 2); return GL_LINES;
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
        // Inner vertices are emitted twice, since each line stands alone in the list: a strip of 4
        // becomes 3 lines, 6 vertices.
        for (size_t i = 0; i + 1 < n; ++i) emit(&v[i], 1), emit(&v[i + 1], 1);
        // Two vertices already have their one line, so the closing one is added from three on.
        if (mode == GL_LINE_LOOP && n > 2) emit(&v[n - 1], 1), emit(&v[0], 1);
        return GL_LINES;
    case GL_TRIANGLES:
        for (size_t i = 0; i + 2 < n; i += 3) {
            const Vertex* c[3] = {&v[i], &v[i + 1], &v[i + 2]};
            polygon(c, 3, lines);
        }
        break;
    case GL_TRIANGLE_STRIP:
        for (size_t i = 0; i + 2 < n; ++i) {
            // Odd triangles swap their last two corners, or every other one would face the wrong
            // way for culling: i = 0 takes 0 1 2, i = 1 takes 1 3 2.
            const Vertex* c[3] = {&v[i], &v[i + 1 + i % 2], &v[i + 2 - i % 2]};
            polygon(c, 3, lines);
        }
        break;
    case GL_QUADS:
        for (size_t i = 0; i + 3 < n; i += 4) {
            const Vertex* c[4] = {&v[i], &v[i + 1], &v[i + 2], &v[i + 3]};
            polygon(c, 4, lines);
        }
        break;
    case GL_QUAD_STRIP:
        for (size_t i = 0; i + 3 < n; i += 2) {
            // The strip zigzags between its two sides, so the second pair is swapped to walk round
            // the quad: 0 1 3 2. Unswapped, the outline would cross itself.
            const Vertex* c[4] = {&v[i], &v[i + 1], &v[i + 3], &v[i + 2]};
            polygon(c, 4, lines);
        }
        break;
    case GL_TRIANGLE_FAN:
    case GL_POLYGON: {
        std::vector<const Vertex*> c;
        for (const Vertex& x : v) c.push_back(&x);
        if (n >= 3) polygon(c.data(), static_cast<int>(n), lines);
        break;
    }
    default: return 0;
    }
    return lines ? GL_LINES : GL_TRIANGLES;
}

// Fixed-function lighting, per vertex in eye space as GL does it: the
// emulation takes every light for a directional one and leaves out the
// attenuation, which darkens the lit scenes.
struct Light {
    float ambient[4] = {0, 0, 0, 1}, diffuse[4] = {0, 0, 0, 1}, specular[4] = {0, 0, 0, 1};
    float position[4] = {0, 0, 1, 0};  // in eye space, as given
    // The constant, linear and quadratic factors, in this order; these defaults mean no falloff
    // with distance.
    float attenuation[3] = {1, 0, 0};
};
// One material for both sides of a face, since webglMaterialfv ignores which face it is given. It
// starts at GL's defaults.
struct Material {
    float ambient[4] = {0.2f, 0.2f, 0.2f, 1}, diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
    float specular[4] = {0, 0, 0, 1}, emission[4] = {0, 0, 0, 1};
    float shininess = 0;
};
constexpr int LightCount = 8;
Light lights[LightCount] = {};
Material material;
// GL's default ambient light of the scene; no call in this layer changes it.
const float ModelAmbient[3] = {0.2f, 0.2f, 0.2f};

void setVector(float* to, const float* from, int count) { std::memcpy(to, from, sizeof(float) * count); }

void lightVertices(std::vector<Vertex>& vertices)
{
    float m[16], n[9];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    normalMatrix(m, n);
    bool on[LightCount];
    // The emulation knows which lights are on, as webglEnable passes them through. It is asked
    // once a draw instead of once a vertex.
    for (int l = 0; l < LightCount; ++l) on[l] = ::glIsEnabled(GL_LIGHT0 + l);
    for (Vertex& v : vertices) {
        // With colour material on, both pointers lead into the vertex's own colour, so the result
        // must not be stored there until the last light is summed.
        const float* md = state.colorMaterial ? &v.r : material.diffuse;
        const float* ma = state.colorMaterial ? &v.r : material.ambient;
        const float px = m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12];
        const float py = m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13];
        const float pz = m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14];
        const float nx = n[0] * v.nx + n[1] * v.ny + n[2] * v.nz;
        const float ny = n[3] * v.nx + n[4] * v.ny + n[5] * v.nz;
        const float nz = n[6] * v.nx + n[7] * v.ny + n[8] * v.nz;
        float out[3];
        for (int ch = 0; ch < 3; ++ch) out[ch] = material.emission[ch] + ModelAmbient[ch] * ma[ch];
        for (int l = 0; l < LightCount; ++l) {
            if (!on[l]) continue;
            const Light& light = lights[l];
            float lx = light.position[0], ly = light.position[1], lz = light.position[2];
            float attenuation = 1;
            // A w of 0 marks a direction, the same for each vertex and never attenuated. Otherwise
            // the light has a place, and the vector runs from the vertex to it. Factors 1, 0.5, 0
            // at a distance of 2 give 1 / (1 + 1) = 0.5.
            if (light.position[3] != 0) {
                lx = lx / light.position[3] - px, ly = ly / light.position[3] - py, lz = lz / light.position[3] - pz;
                const float distance = std::sqrt(lx * lx + ly * ly + lz * lz);
                const float* at = light.attenuation;
                attenuation = 1 / (at[0] + at[1] * distance + at[2] * distance * distance);
            }
            const float ll = std::sqrt(lx * lx + ly * ly + lz * lz);
            if (ll > 0) lx /= ll, ly /= ll, lz /= ll;
            const float diffuse = std::max(0.0f, nx * lx + ny * ly + nz * lz);
            // The half vector between the light and a viewer infinitely far along +z, which is
            // GL's default viewer; hence the 1 added to z alone.
            float hx = lx, hy = ly, hz = lz + 1;
            const float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
            if (hl > 0) hx /= hl, hy /= hl, hz /= hl;
            const float nh = std::max(0.0f, nx * hx + ny * hy + nz * hz);
            // A side turned away from the light gets no highlight. A shininess of 0 gives 1
            // directly, the value of the power 0.
            const float specular = diffuse > 0 ? (material.shininess > 0 ? std::pow(nh, material.shininess) : 1) : 0;
            for (int ch = 0; ch < 3; ++ch)
                out[ch] += attenuation * (light.ambient[ch] * ma[ch] + diffuse * light.diffuse[ch] * md[ch] +
                                          specular * light.specular[ch] * material.specular[ch]);
        }
        // Alpha is the diffuse alpha alone and lights do not add to it. The colours are capped at
        // 1 because several lights can sum past it.
        const float alpha = md[3];
        v.r = std::min(1.0f, out[0]), v.g = std::min(1.0f, out[1]), v.b = std::min(1.0f, out[2]), v.a = alpha;
    }
}

// Inversion by blending: white times one minus the destination.
struct InvertByBlending {
    // The blending found at construction, for the destructor to put back; the object therefore has
    // to live until the drawing is done.
    GLboolean blend = GL_FALSE;
    GLint source = GL_ONE, destination = GL_ZERO;
    InvertByBlending()
    {
        blend = ::glIsEnabled(GL_BLEND);
        ::glGetIntegerv(GL_BLEND_SRC_RGB, &source);
        ::glGetIntegerv(GL_BLEND_DST_RGB, &destination);
        ::glEnable(GL_BLEND);
        // The source is weighted by one minus the destination and the destination by 0, so a white
        // source over 0.25 leaves 0.75. Drawing the same shape again brings 0.25 back.
        glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
    }
    ~InvertByBlending()
    {
        glBlendFunc(static_cast<GLenum>(source), static_cast<GLenum>(destination));
        if (!blend) ::glDisable(GL_BLEND);
    }
};

// The emulation copies client arrays from their start into buffers of at
// most 2 MiB, so a long array goes in pieces of whole triangles and lines.
void drawPiece(GLenum mode, const Vertex* v, size_t count, bool textured, bool lit)
{
    // The array pointers lead straight into drawn and step over whole vertices, so unused fields
    // are simply passed by.
    const GLsizei stride = sizeof(Vertex);
    glVertexPointer(3, GL_FLOAT, stride, &v->x);
    glColorPointer(4, GL_FLOAT, stride, &v->r);
    if (textured) glTexCoordPointer(2, GL_FLOAT, stride, &v->s);
    if (lit) glNormalPointer(GL_FLOAT, stride, &v->nx);
    glDrawArrays(mode, 0, static_cast<GLsizei>(count));
}

void drawArrays(GLenum mode)
{
    if (drawn.empty() || mode == 0) return;
    // An inversion draws plain white, so its texture coordinates are left out, matching draw,
    // which turns texturing off for it.
    const bool textured = state.texturing && !state.logicOp;
    const bool lit = false;  // lit on the processor, in draw
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    if (textured) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    if (lit) glEnableClientState(GL_NORMAL_ARRAY);
    // Divisible by both 2 and 3, so no line or triangle is cut in two, and 24576 * 48 bytes is
    // about 1.1 MiB, under the limit. A list of 60000 vertices goes out as 24576, 24576 and 10848.
    constexpr size_t Piece = 24576;
    for (size_t first = 0; first < drawn.size(); first += Piece)
        drawPiece(mode, &drawn[first], std::min(Piece, drawn.size() - first), textured, lit);
    if (lit) glDisableClientState(GL_NORMAL_ARRAY);
    if (textured) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// The common end of immediate mode and the array calls. Changes vertices in place: texture
// coordinates and colours are overwritten, positions are not, so the emulation still applies the
// matrices to them.
void draw(GLenum mode, std::vector<Vertex>& vertices)
{
    if (vertices.empty()) return;
    if (state.texturing && state.sphereMap) sphereMapCoordinates(vertices);
    const bool lit = ::glIsEnabled(GL_LIGHTING);
    // The colours come out of lightVertices finished. The emulation's lighting has to be off while
    // they are drawn, or they would be lit a second time, and goes back on at the end so that
    // callers see no change.
    if (lit) {
        lightVertices(vertices);
        ::glDisable(GL_LIGHTING);
    }
    // Comes after the lighting, which would otherwise overwrite the white that the inversion
    // needs.
    if (state.logicOp)
        for (Vertex& v : vertices) v.r = v.g = v.b = v.a = 1;
    const GLenum drawnMode = expand(mode, vertices);
    if (state.logicOp) {
        // Its scope is this block, so the blending is restored once drawArrays and the texture
        // switch are done.
        InvertByBlending invert;
        // A texture would tint the white source and spoil the inversion. state.texturing stays
        // true meanwhile, as the switch is only for this draw.
        if (state.texturing) ::glDisable(GL_TEXTURE_2D);
        drawArrays(drawnMode);
        if (state.texturing) ::glEnable(GL_TEXTURE_2D);
    } else {
        drawArrays(drawnMode);
    }
    if (lit) ::glEnable(GL_LIGHTING);
}

void vertex(float x, float y, float z)
{
    // A vertex outside a begin and end pair is dropped.
    if (!inBegin) return;
    // Colour, texture coordinates and normal are taken as they stand now, so a change between two
    // vertices affects the later one alone.
    const Current& c = state.current;
    batch.push_back({x, y, z, c.color[0], c.color[1], c.color[2], c.color[3], c.tex[0], c.tex[1], c.normal[0],
                     c.normal[1], c.normal[2]});
}

void setColor(float r, float g, float b, float a)
{
    float* c = state.current.color;
    c[0] = r, c[1] = g, c[2] = b, c[3] = a;
}

// The attribute stack: the enables, blending, masks, boxes and colours the
// demo changes, and this layer's own state.
struct Attributes {
    LayerState layer;
    // Slot for slot with SavedCapabilities; the 16 slots bound that list, which has 11 entries.
    GLboolean enabled[16] = {};
    GLint blendSource = 0, blendDestination = 0, depthFunc = 0, cullFace = 0;
    GLboolean depthMask = GL_TRUE, colorMask[4] = {};
    GLint scissor[4] = {}, viewport[4] = {};
    GLfloat clearColor[4] = {};
};
// A capability must be listed here for webglPopAttrib to bring it back. GL_TEXTURE_2D is absent
// because the saved layer state carries it.
constexpr GLenum SavedCapabilities[] = {GL_BLEND,  GL_DEPTH_TEST, GL_CULL_FACE, GL_SCISSOR_TEST,
                                        GL_LIGHTING, GL_FOG,      GL_LIGHT0,    GL_LIGHT1,
                                        GL_LIGHT2,   GL_LIGHT3,   GL_ALPHA_TEST};
std::vector<Attributes> attributeStack;

// Saves the address of the arrays and not their contents, so the caller's memory must still be
// there when a draw follows the pop.
struct ClientAttributes {
    const float* interleaved;
    GLenum format;
    GLsizei stride;
    GLint pack, unpack;
};
std::vector<ClientAttributes> clientStack;

}  // namespace

extern "C" {

// Starts from an empty batch, so vertices of a primitive that was never ended are lost. The batch
// keeps its storage for the next one.
void webglBegin(GLenum mode)
{
    beginMode = mode;
    inBegin = true;
    batch.clear();
}

void webglEnd(void)
{
    if (!inBegin) return;
    // Nothing has been drawn up to here; the whole primitive goes to draw at once, with the
    // matrices, enables and texture in force now.
    inBegin = false;
    draw(beginMode, batch);
}

void webglVertex2f(GLfloat x, GLfloat y) { vertex(x, y, 0); }
void webglVertex2i(GLint x, GLint y) { vertex(static_cast<float>(x), static_cast<float>(y), 0); }
void webglVertex2d(GLdouble x, GLdouble y) { vertex(static_cast<float>(x), static_cast<float>(y), 0); }
void webglVertex3f(GLfloat x, GLfloat y, GLfloat z) { vertex(x, y, z); }
void webglVertex3fv(const GLfloat* v) { vertex(v[0], v[1], v[2]); }
void webglColor3f(GLfloat r, GLfloat g, GLfloat b) { setColor(r, g, b, 1); }
void webglColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { setColor(r, g, b, a); }
void webglColor4fv(const GLfloat* c) { setColor(c[0], c[1], c[2], c[3]); }
void webglTexCoord2f(GLfloat s, GLfloat t) { state.current.tex[0] = s, state.current.tex[1] = t; }
void webglNormal3f(GLfloat x, GLfloat y, GLfloat z)
{
    float* n = state.current.normal;
    n[0] = x, n[1] = y, n[2] = z;
}
void webglNormal3fv(const GLfloat* n) { webglNormal3f(n[0], n[1], n[2]); }

// Uses the batch like any primitive, so it must not be called between begin and end. The corners
// go round from (x1, y1) by way of (x2, y1), in the current colour.
void webglRectf(GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2)
{
    webglBegin(GL_QUADS);
    vertex(x1, y1, 0);
    vertex(x2, y1, 0);
    vertex(x2, y2, 0);
    vertex(x1, y2, 0);
    webglEnd();
}
void webglRecti(GLint x1, GLint y1, GLint x2, GLint y2)
{
    webglRectf(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2));
}

void webglEnable(GLenum cap)
{
    switch (cap) {
    case GL_TEXTURE_2D:
        // The emulation's texture environment follows it too.
        state.texturing = true;
        ::glEnable(cap);
        break;
    case GL_TEXTURE_GEN_S: state.genS = true; break;
    case GL_TEXTURE_GEN_T: state.genT = true; break;
    case GL_COLOR_LOGIC_OP: state.logicOp = true; break;
    case GL_COLOR_MATERIAL: state.colorMaterial = true; break;
    // Leaves at once, since no other capability bears on sphereMap.
    default: ::glEnable(cap); return;
    }
    // Sphere mapping needs both coordinates: with S alone switched on it stays false, and the
    // vertices keep their own s and t.
    state.sphereMap = state.genS && state.genT;
}

void webglDisable(GLenum cap)
{
    switch (cap) {
    case GL_TEXTURE_2D:
        state.texturing = false;
        ::glDisable(cap);
        break;
    case GL_TEXTURE_GEN_S: state.genS = false; break;
    case GL_TEXTURE_GEN_T: state.genT = false; break;
    case GL_COLOR_LOGIC_OP: state.logicOp = false; break;
    case GL_COLOR_MATERIAL: state.colorMaterial = false; break;
    default: ::glDisable(cap); return;
    }
    // Switching off either coordinate ends the sphere mapping.
    state.sphereMap = state.genS && state.genT;
}

// Answers from the layer's record for what it tracks. Coordinate generation, logic op and colour
// material are never passed on, so the emulation could not tell.
GLboolean webglIsEnabled(GLenum cap)
{
    switch (cap) {
    case GL_TEXTURE_2D: return state.texturing;
    case GL_TEXTURE_GEN_S: return state.genS;
    case GL_TEXTURE_GEN_T: return state.genT;
    case GL_COLOR_LOGIC_OP: return state.logicOp;
    case GL_COLOR_MATERIAL: return state.colorMaterial;
    default: return ::glIsEnabled(cap);
    }
}

// The face is ignored: one mode holds for front and back, and whatever is not GL_LINE counts as
// filled.
void webglPolygonMode(GLenum, GLenum mode) { state.wireframe = mode == GL_LINE; }
// Sphere maps are the only generation the demo asks for.
void webglTexGeni(GLenum, GLenum, GLint) {}
// Inversion is the only operation the demo asks for.
void webglLogicOp(GLenum) {}
// WebGL knows neither hint, nor flat shading, which the demo never asks for.
void webglHint(GLenum target, GLenum mode)
{
    if (target != GL_PERSPECTIVE_CORRECTION_HINT && target != GL_POINT_SMOOTH_HINT) glHint(target, mode);
}
void webglShadeModel(GLenum) {}

void webglMatrixMode(GLenum mode)
{
    // Recorded as well as passed on, for queries, for webglPopAttrib and for webglDrawPixels to
    // return to.
    state.matrixMode = mode;
    glMatrixMode(mode);
}

void webglGetIntegerv(GLenum pname, GLint* params)
{
    switch (pname) {
    case GL_MATRIX_MODE: *params = static_cast<GLint>(state.matrixMode); return;
    case GL_DRAW_BUFFER:
    case GL_READ_BUFFER: *params = GL_BACK; return;
    default: glGetIntegerv(pname, params);
    }
}

// A canvas has the one buffer to read.
void webglReadBuffer(GLenum) {}

// Passes the address of its one value, so it suits GL_SHININESS; the colour names read four
// floats.
void webglMaterialf(GLenum face, GLenum pname, GLfloat param) { webglMaterialfv(face, pname, &param); }

void webglMaterialfv(GLenum, GLenum pname, const GLfloat* params)
{
    switch (pname) {
    case GL_AMBIENT: setVector(material.ambient, params, 4); break;
    case GL_DIFFUSE: setVector(material.diffuse, params, 4); break;
    case GL_AMBIENT_AND_DIFFUSE:
        setVector(material.ambient, params, 4);
        setVector(material.diffuse, params, 4);
        break;
    case GL_SPECULAR: setVector(material.specular, params, 4); break;
    case GL_EMISSION: setVector(material.emission, params, 4); break;
    case GL_SHININESS: material.shininess = params[0]; break;
    default: break;
    }
}

void webglLightfv(GLenum which, GLenum pname, const GLfloat* params)
{
    // Other light numbers are ignored, which keeps the index within the array.
    if (which < GL_LIGHT0 || which >= GL_LIGHT0 + LightCount) return;
    Light& light = lights[which - GL_LIGHT0];
    switch (pname) {
    case GL_AMBIENT: setVector(light.ambient, params, 4); break;
    case GL_DIFFUSE: setVector(light.diffuse, params, 4); break;
    case GL_SPECULAR: setVector(light.specular, params, 4); break;
    case GL_POSITION: {
        // The position is carried to eye space by the modelview of this moment, so the view must
        // be set up before the light is placed. With a translation of (0, 0, -5), (1, 2, 3, 1)
        // becomes (1, 2, -2, 1), while with w = 0 the translation drops out and the direction
        // stays (1, 2, 3).
        float m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        for (int r = 0; r < 4; ++r)
            light.position[r] = m[r] * params[0] + m[4 + r] * params[1] + m[8 + r] * params[2] + m[12 + r] * params[3];
        break;
    }
    case GL_CONSTANT_ATTENUATION: light.attenuation[0] = params[0]; break;
    case GL_LINEAR_ATTENUATION: light.attenuation[1] = params[0]; break;
    case GL_QUADRATIC_ATTENUATION: light.attenuation[2] = params[0]; break;
    default: break;
    }
}

// The mask is ignored and the same full set is saved each time. The matrices are not in it, so
// callers push those themselves.
void webglPushAttrib(GLbitfield)
{
    Attributes a;
    a.layer = state;
    for (size_t i = 0; i < sizeof SavedCapabilities / sizeof *SavedCapabilities; ++i)
        a.enabled[i] = ::glIsEnabled(SavedCapabilities[i]);
    glGetIntegerv(GL_BLEND_SRC_RGB, &a.blendSource);
    glGetIntegerv(GL_BLEND_DST_RGB, &a.blendDestination);
    glGetIntegerv(GL_DEPTH_FUNC, &a.depthFunc);
    glGetIntegerv(GL_CULL_FACE_MODE, &a.cullFace);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &a.depthMask);
    glGetBooleanv(GL_COLOR_WRITEMASK, a.colorMask);
    glGetIntegerv(GL_SCISSOR_BOX, a.scissor);
    glGetIntegerv(GL_VIEWPORT, a.viewport);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, a.clearColor);
    attributeStack.push_back(a);
}

void webglPopAttrib(void)
{
    // A pop without a push changes nothing.
    if (attributeStack.empty()) return;
    const Attributes a = attributeStack.back();
    attributeStack.pop_back();
    // Comes first, because the texture switch and the matrix mode below are read from the restored
    // record.
    state = a.layer;
    state.texturing ? ::glEnable(GL_TEXTURE_2D) : ::glDisable(GL_TEXTURE_2D);
    for (size_t i = 0; i < sizeof SavedCapabilities / sizeof *SavedCapabilities; ++i)
        a.enabled[i] ? ::glEnable(SavedCapabilities[i]) : ::glDisable(SavedCapabilities[i]);
    glBlendFunc(static_cast<GLenum>(a.blendSource), static_cast<GLenum>(a.blendDestination));
    glDepthFunc(static_cast<GLenum>(a.depthFunc));
    glCullFace(static_cast<GLenum>(a.cullFace));
    glDepthMask(a.depthMask);
    glColorMask(a.colorMask[0], a.colorMask[1], a.colorMask[2], a.colorMask[3]);
    glScissor(a.scissor[0], a.scissor[1], a.scissor[2], a.scissor[3]);
    glViewport(a.viewport[0], a.viewport[1], a.viewport[2], a.viewport[3]);
    glClearColor(a.clearColor[0], a.clearColor[1], a.clearColor[2], a.clearColor[3]);
    // Assigning state changed the record alone; the emulation has to be told the mode as well.
    glMatrixMode(state.matrixMode);
}

void webglPushClientAttrib(GLbitfield)
{
    // The two 4s are GL's default alignments, standing until the queries below fill in the real
    // ones.
    ClientAttributes a{interleaved, interleavedFormat, interleavedStride, 4, 4};
    glGetIntegerv(GL_PACK_ALIGNMENT, &a.pack);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &a.unpack);
    clientStack.push_back(a);
}

void webglPopClientAttrib(void)
{
    if (clientStack.empty()) return;
    const ClientAttributes a = clientStack.back();
    clientStack.pop_back();
    interleaved = a.interleaved;
    interleavedFormat = a.format;
    interleavedStride = a.stride;
    glPixelStorei(GL_PACK_ALIGNMENT, a.pack);
    glPixelStorei(GL_UNPACK_ALIGNMENT, a.unpack);
}

void webglInterleavedArrays(GLenum format, GLsizei stride, const GLvoid* pointer)
{
    // The address alone is kept; the vertices are read at each draw, so the array must stay alive
    // and unmoved until then.
    interleaved = static_cast<const float*>(pointer);
    interleavedFormat = format;
    // Two texture and three position floats make 5, and three more for a normal make 8. A stride
    // of 0 thus becomes 20 or 32 bytes. Formats other than GL_T2F_V3F are taken for the 8-float
    // layout.
    const int floats = format == GL_T2F_V3F ? 5 : 8;
    interleavedStride = stride ? stride : static_cast<GLsizei>(floats * sizeof(float));
}

namespace {

// Vertex `index` of the interleaved arrays, in the current colour; a
// picture quad's normal is the current one.
Vertex interleavedVertex(GLuint index)
{
    const Current& c = state.current;
    // The stride counts bytes, hence the step through char: index 3 at a stride of 32 starts 96
    // bytes in.
    const float* f = reinterpret_cast<const float*>(reinterpret_cast<const char*>(interleaved) +
                                                    static_cast<size_t>(index) * interleavedStride);
    if (interleavedFormat == GL_T2F_V3F)
        return {f[2], f[3], f[4], c.color[0], c.color[1], c.color[2], c.color[3], f[0], f[1], c.normal[0], c.normal[1],
                c.normal[2]};
    return {f[5], f[6], f[7], c.color[0], c.color[1], c.color[2], c.color[3], f[0], f[1], f[2], f[3], f[4]};
}

}  // namespace

// Arrays drawn through the same path as immediate mode, each vertex taken
// from the interleaved arrays.
void webglDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices)
{
    // Nothing is drawn before webglInterleavedArrays has named an array.
    if (!interleaved || count <= 0) return;
    std::vector<Vertex> vertices;
    vertices.reserve(static_cast<size_t>(count));
    for (GLsizei i = 0; i < count; ++i) {
        // indices is read as client memory, and a type that is neither int nor short is taken for
        // bytes. Shared vertices are copied once for each use, since draw alters the list in
        // place.
        const GLuint index = type == GL_UNSIGNED_INT     ? static_cast<const GLuint*>(indices)[i]
                             : type == GL_UNSIGNED_SHORT ? static_cast<const GLushort*>(indices)[i]
                                                         : static_cast<const GLubyte*>(indices)[i];
        vertices.push_back(interleavedVertex(index));
    }
    draw(mode, vertices);
}

void webglDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    if (!interleaved || count <= 0 || first < 0) return;
    std::vector<Vertex> vertices;
    vertices.reserve(static_cast<size_t>(count));
    for (GLsizei i = 0; i < count; ++i) vertices.push_back(interleavedVertex(static_cast<GLuint>(first + i)));
    draw(mode, vertices);
}

void webglBindTexture(GLenum target, GLuint texture)
{
    boundTexture = texture;
    glBindTexture(target, texture);
}

void webglDeleteTextures(GLsizei n, const GLuint* names)
{
    // The record goes with the texture, so a name handed out again does not show the old size or
    // alpha.
    for (GLsizei i = 0; i < n; ++i) textures.erase(names[i]);
    glDeleteTextures(n, names);
}

// WebGL takes the format again as the internal format; the alpha channel is
// kept for glGetTexImage.
void webglTexImage2D(GLenum target, GLint level, GLint, GLsizei width, GLsizei height, GLint border,
                     GLenum format, GLenum type, const GLvoid* pixels)
{
    if (level == 0) {
        TextureInfo& info = textures[boundTexture];
        info.width = width;
        info.height = height;
        info.alpha.clear();
        // How many bytes a pixel has in the formats that carry alpha; 0 for the others, which
        // leaves the record's alpha empty and so opaque.
        const int channels = format == GL_RGBA ? 4 : format == GL_LUMINANCE_ALPHA ? 2 : format == GL_ALPHA ? 1 : 0;
        if (pixels && channels && type == GL_UNSIGNED_BYTE) {
            const auto* p = static_cast<const unsigned char*>(pixels);
            info.alpha.resize(static_cast<size_t>(width) * height);
            // Alpha is the last byte of a pixel in each of these formats: pixel 2 of an RGBA image
            // has it at 2 * 4 + 3 = 11.
            for (size_t i = 0; i < info.alpha.size(); ++i) info.alpha[i] = p[i * channels + channels - 1];
        }
    }
    glTexImage2D(target, level, static_cast<GLint>(format), width, height, border, format, type, pixels);
}

void webglCopyTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y, GLsizei width,
                         GLsizei height, GLint border)
{
    // The copy takes place inside GL, so the size is known here but the alpha is not; the empty
    // list makes webglGetTexImage report 255.
    if (level == 0) textures[boundTexture] = {width, height, {}};
    glCopyTexImage2D(target, level, internalFormat, x, y, width, height, border);
}

void webglGetTexLevelParameteriv(GLenum, GLint, GLenum pname, GLint* params)
{
    const auto known = textures.find(boundTexture);
    // Stands in for a texture without a record, which reports 0 by 0. It is a named object so that
    // the reference below has something lasting to refer to.
    const TextureInfo none;
    const TextureInfo& info = known == textures.end() ? none : known->second;
    *params = pname == GL_TEXTURE_WIDTH ? info.width : pname == GL_TEXTURE_HEIGHT ? info.height : 0;
}

// Only the alpha channel, which is all the demo reads back.
void webglGetTexImage(GLenum, GLint, GLenum format, GLenum, GLvoid* pixels)
{
    const auto known = textures.find(boundTexture);
    // pixels is left untouched for an unrecorded texture or another format; otherwise it must have
    // room for width * height bytes.
    if (known == textures.end() || format != GL_ALPHA) return;
    const TextureInfo& info = known->second;
    const size_t count = static_cast<size_t>(info.width) * info.height;
    if (info.alpha.size() == count)
        std::memcpy(pixels, info.alpha.data(), count);
    else
        std::memset(pixels, 255, count);
}

// WebGL reads RGBA alone; RGB rows are made of them, padded as the pack
// alignment asks.
void webglReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels)
{
    // Other requests go straight through, as do empty sizes, which would leave nothing to convert.
    if (format != GL_RGB || type != GL_UNSIGNED_BYTE || width <= 0 || height <= 0) {
        glReadPixels(x, y, width, height, format, type, pixels);
        return;
    }
    std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // RGBA rows are multiples of 4 bytes, so an alignment of 4 adds no padding and rgba is packed
    // tight. The caller's alignment is put back after the read.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    // Rounds the row up to the alignment: 5 pixels take 15 bytes, and at an alignment of 4 that
    // gives 16. The padding bytes are skipped, not written.
    const size_t row = (static_cast<size_t>(width) * 3 + alignment - 1) / alignment * alignment;
    auto* out = static_cast<unsigned char*>(pixels);
    for (GLsizei j = 0; j < height; ++j)
        for (GLsizei i = 0; i < width; ++i)
            std::memcpy(out + j * row + i * 3, &rgba[(static_cast<size_t>(j) * width + i) * 4], 3);
}

void webglRasterPos2i(GLint x, GLint y) { rasterX = x, rasterY = y; }
void webglPixelZoom(GLfloat, GLfloat) {}

// Through a texture drawn over the viewport in window pixels, the raster
// position its lower left corner.
void webglDrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // Noted before the temporary texture is bound, to be bound again at the end.
    GLuint before = boundTexture;
    webglBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, type, pixels);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The matrix calls below go past the record, so state.matrixMode still has the caller's mode.
    const GLenum mode = state.matrixMode;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit is one pixel of the viewport: at raster position (10, 20), a 64 x 32 image covers
    // (10, 20) to (74, 52).
    glOrtho(0, viewport[2], 0, viewport[3], -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // The drawing below changes texturing, colour and texture coordinates in the record; assigning
    // this copy back undoes them together.
    const LayerState saved = state;
    webglEnable(GL_TEXTURE_2D);
    // Each of these would send the quad down another path in draw: generated coordinates, an
    // inversion or a bare outline.
    state.sphereMap = state.logicOp = state.wireframe = false;
    state.current.color[0] = state.current.color[1] = state.current.color[2] = state.current.color[3] = 1;
    const float x0 = static_cast<float>(rasterX), y0 = static_cast<float>(rasterY);
    const float x1 = x0 + static_cast<float>(width), y1 = y0 + static_cast<float>(height);
    webglBegin(GL_QUADS);
    // t = 0 is the first row uploaded, so it lands at the bottom and the image builds upwards, as
    // GL draws pixels.
    webglTexCoord2f(0, 0), vertex(x0, y0, 0);
    webglTexCoord2f(1, 0), vertex(x1, y0, 0);
    webglTexCoord2f(1, 1), vertex(x1, y1, 0);
    webglTexCoord2f(0, 1), vertex(x0, y1, 0);
    webglEnd();
    state = saved;
    // Restoring the record does not reach the emulation, where webglEnable switched texturing on.
    if (!state.texturing) ::glDisable(GL_TEXTURE_2D);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(mode);
    webglDeleteTextures(1, &texture);
    // Deleting a bound texture leaves 0 bound, so the caller's texture is bound last.
    webglBindTexture(GL_TEXTURE_2D, before);
}

// GLU's lookAt: the eye at the origin looking down -z, up along y.
void webgluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centreX, GLdouble centreY, GLdouble centreZ,
                  GLdouble upX, GLdouble upY, GLdouble upZ)
{
    // f looks from the eye to the centre, s = f x up points right and u = s x f up. With the eye
    // at (0, 0, 5), the centre at the origin and up along y, f is (0, 0, -1), s is (1, 0, 0) and u
    // is (0, 1, 0): no rotation, just a shift of -5 in z.
    double f[3] = {centreX - eyeX, centreY - eyeY, centreZ - eyeZ};
    const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    // A zero vector is left as it is, here and for s, to avoid dividing by zero.
    if (fl > 0) f[0] /= fl, f[1] /= fl, f[2] /= fl;
    double s[3] = {f[1] * upZ - f[2] * upY, f[2] * upX - f[0] * upZ, f[0] * upY - f[1] * upX};
    const double sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    if (sl > 0) s[0] /= sl, s[1] /= sl, s[2] /= sl;
    const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    // Written by columns, so s, u and -f, spread across the lines, are the rows of the rotation.
    const GLfloat m[16] = {static_cast<float>(s[0]), static_cast<float>(u[0]), static_cast<float>(-f[0]), 0,
                           static_cast<float>(s[1]), static_cast<float>(u[1]), static_cast<float>(-f[1]), 0,
                           static_cast<float>(s[2]), static_cast<float>(u[2]), static_cast<float>(-f[2]), 0,
                           0, 0, 0, 1};
    glMultMatrixf(m);
    // Multiplied in after the rotation, so it acts on points first: they are moved relative to the
    // eye and then turned.
    glTranslatef(static_cast<float>(-eyeX), static_cast<float>(-eyeY), static_cast<float>(-eyeZ));
}

}  // extern "C"
