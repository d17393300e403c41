// Camera: eye, target and up into the GL projection and modelview matrices.
#pragma once

#include "render/positioned_object.h"

class Camera : public PositionedObject {
public:
    Vector3 target{0, 0, 0};
    Vector3 up{0, 1, 0};
    Vector3 direction{0, 0, 0};  // target - eye, kept by the camera's own setters
    float fieldOfView = 60;
    float nearClip = 1, farClip = 1000;
    float aspect = 1;

    Camera();

    using PositionedObject::setPosition;
    void setPosition(const Vector3& eye) override;
    void setPosition(float x, float y, float z);
    void getPosition(Vector3& out) const;
    void setTarget(float x, float y, float z);
    void setTarget(const Vector3& t);
    void setUp(float x, float y, float z);
    void setUp(const Vector3& u);
    void setFieldOfView(float degrees) { fieldOfView = degrees; }
    void setClipRange(float nearDistance, float farDistance) { nearClip = nearDistance; farClip = farDistance; }
    void setAspect(float a) { aspect = a; }

    // The look-at centre is eye + direction, not the stored target.
    void apply();
};
