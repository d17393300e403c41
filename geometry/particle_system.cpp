// Particle systems: the shared sprite texture, the one-batch additive draw,
// the fountain emitter and the path streams. Depends on GL (resolved by
// whoever links the geometry library), render/path.h and render/random.h.
#include "geometry/particle_system.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "render/path.h"
#include "render/random.h"

namespace {

constexpr int ParticleSpriteSize = 64;
// The spot: fully opaque near (SpotColumn, SpotRow), fading linearly to
// nothing at SpotRadius pixels; it sits inside the triangle's texture area.
constexpr int SpotColumn = 31, SpotRow = 19;
constexpr double SpotRadius = 16;
constexpr double SpotFalloff = 22.5;  // alpha per pixel of distance

constexpr float TwoPi = 6.2831853f;

constexpr float FountainColour[4] = {0.7f, 0.4f, 0.2f, 1};
constexpr float StreamColour[4] = {0.3f, 0.84f, 0.2f, 1};
constexpr float StreamSize = 10;
// First generation: 0.08 to 0.20 path lengths per second; reborn: 0.04 to 0.16.
constexpr float FirstSpeedBase = 0.08f, RebornSpeedBase = 0.04f, SpeedSpread = 0.12f;
// Streams age by a fixed step per update, whatever the frame time.
constexpr float StreamAgeing = 0.00006f;
constexpr float RespawnLife = 0.1f;
constexpr float StreamEnd = 0.98f;
constexpr float StreamJitter = 10;  // units in x and y around the path

struct ParticleSprite {
    unsigned name = 0;
    bool created = false;
    std::vector<unsigned char> pixels;  // kept, like the texture itself
};
ParticleSprite particleSprite;

std::vector<unsigned char> spritePixels()
{
    std::vector<unsigned char> pixels(ParticleSpriteSize * ParticleSpriteSize * 4, 0);
    for (int y = 0; y < ParticleSpriteSize; ++y)
        for (int x = 0; x < ParticleSpriteSize; ++x) {
            const double d = std::hypot(x - SpotColumn, y - SpotRow);
            const int alpha = d < SpotRadius ? std::min(255, static_cast<int>(std::floor(SpotFalloff * (SpotRadius - d))))
                                             : 0;
            unsigned char* px = &pixels[(static_cast<size_t>(y) * ParticleSpriteSize + x) * 4];
            const unsigned char shade = alpha > 0 ? 255 : 0;
            px[0] = px[1] = px[2] = shade;
            px[3] = static_cast<unsigned char>(alpha);
        }
    return pixels;
}

void reportGlError()
{
    if (glGetError() == GL_NO_ERROR) return;
    std::fputs("Error\n", stderr);
    std::fflush(stderr);
}

void makeParticleSprite()
{
    particleSprite.created = true;
    glEnable(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLuint name = 0;
    glGenTextures(1, &name);
    particleSprite.name = name;
    if (name == 0) {
        std::fputs("No se ha podido crear la textura\n", stderr);
        std::fflush(stderr);
    }
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    particleSprite.pixels = spritePixels();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, ParticleSpriteSize, ParticleSpriteSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 particleSprite.pixels.data());
    std::printf("Textura cargada...%u\n", name);
    std::fflush(stdout);
    reportGlError();
}

// The two edges of a particle's triangle: R horizontal and at right angles
// to the view, U at right angles to both, each `size` long.
struct Billboard {
    Vector3 right, up;
};

Billboard billboardFor(const Particle& p, float eyeX, float eyeY, float eyeZ)
{
    const float dx = eyeX - p.x, dy = eyeY - p.y, dz = eyeZ - p.z;
    const float horizontal = std::sqrt(dz * dz + dx * dx);
    const Vector3 u(-dx * dy, dx * dx + dz * dz, -dy * dz);
    const float upLength = std::sqrt(dot(u, u));
    if (!(horizontal > 0) || !(upLength > 0)) {
        // Eye straight above or below: the view gives no horizontal
        // direction. Lie flat in the x-z plane, which faces such an eye,
        // as the view from just beyond +z would: R along -x, U along -z
        // for an eye above and +z for one below.
        const float toward = dy < 0 ? 1.0f : -1.0f;
        return {{-p.size, 0, 0}, {0, 0, toward * p.size}};
    }
    const float r = p.size / horizontal, s = p.size / upLength;
    return {{-dz * r, 0, dx * r}, u * s};
}

}  // namespace

unsigned particleSpriteTexture() { return particleSprite.name; }

void forgetParticleSpriteForTests() { particleSprite = ParticleSprite{}; }

// --- ParticleSystem ---------------------------------------------------------

ParticleSystem::ParticleSystem(int count_)
{
    if (!particleSprite.created) makeParticleSprite();
    allocate(count_);
}

void ParticleSystem::allocate(int count_)
{
    count = std::max(count_, 0);
    particles.assign(static_cast<size_t>(count), Particle{});
}

void ParticleSystem::setColour(float r, float g, float b, float a)
{
    for (Particle& p : particles) {
        p.r = r;
        p.g = g;
        p.b = b;
        p.a = a;
    }
}

void ParticleSystem::draw(float eyeX, float eyeY, float eyeZ)
{
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_TEXTURE_2D);
    reportGlError();

    glBindTexture(GL_TEXTURE_2D, particleSprite.name);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);  // past the Renderer's cache, as the scene asks
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    // Additive sprites neither hide each other nor depend on their order.
    glDepthMask(GL_FALSE);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);

    glBegin(GL_TRIANGLES);
    for (const Particle& p : particles) {
        if (!(p.life > 0)) continue;
        const Billboard bb = billboardFor(p, eyeX, eyeY, eyeZ);
        const Vector3 at(p.x, p.y, p.z);
        const Vector3 apex = at + bb.up, left = at - bb.up + bb.right, right = at - bb.up - bb.right;
        glColor4f(p.r, p.g, p.b, (1 - p.t) * p.a * p.life);
        glTexCoord2f(0, 0);
        glVertex3f(apex.x, apex.y, apex.z);
        glTexCoord2f(0.5f, 1);
        glVertex3f(left.x, left.y, left.z);
        glTexCoord2f(1, 0);
        glVertex3f(right.x, right.y, right.z);
    }
    glEnd();
    glDepthMask(GL_TRUE);
}

// --- ParticleFountain -------------------------------------------------------

ParticleFountain::ParticleFountain(int count_) : ParticleSystem(count_)
{
    setColour(FountainColour[0], FountainColour[1], FountainColour[2], FountainColour[3]);
}

void ParticleFountain::setSize(float s)
{
    sizeBase = s;
    sizeSpread = 0;
    for (Particle& p : particles) p.size = s;
}

void ParticleFountain::update(float dt)
{
    if (dt == 0) return;
    const float longest = lifeBase + lifeSpread;
    // Clamped before truncating so that no frame time can overflow the
    // integer; a budget beyond count (or below zero) behaves the same.
    const float wanted = static_cast<float>(count) * dt / longest;
    const int budget = wanted >= 0 ? static_cast<int>(std::min(wanted, static_cast<float>(count))) : -1;
    // Starts allowed: even a budget of 0 brings back one particle.
    bool respawning = true;
    int respawned = 0;
    for (Particle& p : particles) {
        p.life -= dt / longest;
        if (respawning && p.life < RespawnLife) {
            respawn(p);
            ++respawned;
            respawning = respawned < budget;
        } else {
            p.x += dt * p.vx;
            p.y += dt * p.vy;
            p.z += dt * p.vz;
            p.vy -= dt * gravity;
        }
    }
}

void ParticleFountain::respawn(Particle& p)
{
    const float angle = TwoPi * randomUnit();
    const float speed = speedBase + speedSpread * randomUnit();
    const float radius = radiusBase + radiusSpread * randomUnit();
    const float c = std::cos(angle), s = std::sin(angle);
    p.vx = speed * c;
    p.vz = speed * s;
    p.x = emitter.x + radius * c;
    p.y = emitter.y;
    p.z = emitter.z + radius * s;
    p.vy = riseBase + riseSpread * randomUnit();
    p.life = (lifeBase + lifeSpread * randomUnit()) / (lifeBase + lifeSpread);
    p.size = sizeBase + sizeSpread * randomUnit();
}

// --- PathParticles ----------------------------------------------------------

PathParticles::PathParticles(const Path* path_, int count_) : ParticleFountain(count_), path(path_)
{
    for (Particle& p : particles) {
        p.r = StreamColour[0];
        p.g = StreamColour[1];
        p.b = StreamColour[2];
        p.a = StreamColour[3];
        p.size = StreamSize;
        p.life = randomUnit();
        p.t = 0;
        p.vx = FirstSpeedBase + SpeedSpread * randomUnit();
    }
}

Vector3 PathParticles::pointAt(float t) const { return path ? path->getPoint(t) : Vector3(); }

void PathParticles::update(float dt)
{
    for (Particle& p : particles) {
        p.life -= StreamAgeing;
        if (p.life < RespawnLife || p.t > StreamEnd) {
            p.t = randomUnit();
            const Vector3 at = pointAt(p.t);
            p.x = at.x;
            p.y = at.y;
            p.z = at.z;
            p.life = randomUnit();
            p.vx = RebornSpeedBase + SpeedSpread * randomUnit();
        } else {
            p.t += dt * p.vx;
            const Vector3 at = pointAt(p.t);
            p.x = at.x + StreamJitter * randomUnit();
            p.y = at.y + StreamJitter * randomUnit();
            p.z = at.z;
        }
    }
}
