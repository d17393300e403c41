// Camera: perspective projection plus a look-at along the stored direction.
// Depends on GL and GLU.
#include "render/camera.h"

#include <GL/gl.h>
#include <GL/glu.h>

Camera::Camera()
{
    setPosition(0, 0, 0);
    setTarget(0, 0, 0);
}

void Camera::setPosition(const Vector3& eye) { setPosition(eye.x, eye.y, eye.z); }

void Camera::setPosition(float x_, float y_, float z_)
{
    x = x_;
    y = y_;
    z = z_;
    direction = target - Vector3(x, y, z);
}

void Camera::getPosition(Vector3& out) const { out = Vector3(x, y, z); }

void Camera::setTarget(float x_, float y_, float z_)
{
    target = Vector3(x_, y_, z_);
    direction = target - Vector3(x, y, z);
}

void Camera::setTarget(const Vector3& t) { setTarget(t.x, t.y, t.z); }

void Camera::setUp(float x_, float y_, float z_) { up = Vector3(x_, y_, z_); }

void Camera::setUp(const Vector3& u) { up = u; }

void Camera::apply()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fieldOfView, aspect, nearClip, farClip);

    // Eye + direction rather than the target: after the four-float base
    // setter moves the eye, the camera keeps its old heading.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(x, y, z, x + direction.x, y + direction.y, z + direction.z, up.x, up.y, up.z);
}
