// Particle systems: clouds of glowing sprites that add light to the picture.
// Every particle is one camera-facing triangle textured with a soft white spot
// built in code, coloured per particle, blended additively without writing
// depth. ParticleFountain is a parametric emitter; PathParticles streams its
// particles along a Path instead.
// Depends on: render (Path, Vector3, the shared random generator) and GL.
#pragma once

#include <vector>

#include "render/vector3.h"

class Path;

// Thirteen floats, in the order the systems have always kept them.
struct Particle {
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;  // units per second; PathParticles keeps its speed in vx
    float r = 0, g = 0, b = 0, a = 0;
    float life = -1;               // 1 fresh; at or below 0 not drawn
    float size = 0;                // half-extent of the triangle, world units
    float t = 0;                   // position along a path, 0 to 1
};
static_assert(sizeof(Particle) == 13 * sizeof(float));

// The sprite every system draws with, a soft white spot of 64 x 64 RGBA
// pixels, the first stored row at texture coordinate t = 0, is made by the
// first system constructed. Its GL texture name (0 until it has been made):
unsigned particleSpriteTexture();
// Forgets the sprite so the next system makes it again (tests only).
void forgetParticleSpriteForTests();

class ParticleSystem {
public:
    int count = 0;
    std::vector<Particle> particles;

    // Makes the shared sprite if it does not exist yet, then allocates.
    explicit ParticleSystem(int count);
    virtual ~ParticleSystem() = default;

    // A new array of count dead particles (life -1, t 0); a negative count
    // gives none.
    void allocate(int count);
    void setColour(float r, float g, float b, float a);
    virtual void update(float dt) = 0;
    // Every particle with life above 0 as one triangle facing the eye.
    void draw(float eyeX, float eyeY, float eyeZ);
};

class ParticleFountain : public ParticleSystem {
public:
    float gravity = 10;        // subtracted from vy per second
    float lifeBase = 0.2f;     // seconds
    float speedBase = 50;      // horizontal launch speed
    float riseBase = 50;       // vertical launch speed
    float radiusBase = 0;      // spawn ring radius
    float sizeBase = 500;
    float speedSpread = -100;  // each spread is added times a random number in 0 to 1
    float riseSpread = -100;
    float radiusSpread = 0;
    float lifeSpread = 1.2f;
    float sizeSpread = 50.2f;
    Vector3 emitter{0, 0, 0};  // centre of the spawn ring

    explicit ParticleFountain(int count);

    // Every particle's size and the base size s, with no spread.
    void setSize(float s);
    void update(float dt) override;

private:
    void respawn(Particle& p);
};

class PathParticles : public ParticleFountain {
public:
    const Path* path;  // not owned; null streams along a point at the origin

    PathParticles(const Path* path, int count);

    void update(float dt) override;

private:
    Vector3 pointAt(float t) const;
};
