// The camera routes the models are built around: the tunnel flight's six
// control points and the character room's eleven, in the scenes' order and
// in (x, y, z), with the rates at which the scenes run along them; and the
// character's low shots, which pass between its feet. Depends on
// render/path.h.
#pragma once

#include <cmath>

#include "render/path.h"

// Tunnel flight: the eye is path(0.02 t), the target path(0.02 (t + 0.2)),
// and on the last rows the eye shakes by up to 0.2475 on each axis.
constexpr float tunnelFlightRate = 0.02f;
constexpr float tunnelLookAhead = 0.2f;
constexpr float tunnelShake = 0.2475f;
// The walls breathe: every vertex moves along its normal by
// tunnelWallBreath * sin(tunnelBreathRate t + tunnelBreathWave (x + y + z)),
// a wave running through space along (1, 1, 1), and the scene then
// recomputes the normals from the triangles.
constexpr float tunnelWallBreath = 0.8f;
constexpr float tunnelBreathRate = 5.0f;
constexpr float tunnelBreathWave = 0.5f;
constexpr float tunnelNearClip = 1.0f;
constexpr float tunnelFieldOfView = 60.0f;
constexpr float tunnelFogEnd = 30.0f;

constexpr Vector3 tunnelFlightPoints[] = {
    {2.1267f, 4.6705f, -47.8528f},  {55.0683f, 8.754f, -37.1707f},  {64.305f, 4.9256f, 18.705f},
    {18.2897f, 8.4971f, 51.573f},   {-38.4077f, 3.395f, 36.7824f},  {-46.6247f, 6.9622f, -17.4498f},
};

// Character room flight: the eye is path(0.05 d) over d seconds of the shot,
// the near clip plane at 0.1.
constexpr float roomFlightRate = 0.05f;
constexpr float roomNearClip = 0.1f;

constexpr Vector3 roomFlightPoints[] = {
    {-305.577f, 0, -284.042f},        {3.4744f, 0, -407.663f},         {374.336f, 0, -271.68f},
    {312.525f, 70.7928f, 198.077f},   {-95.4219f, -122.81f, 432.956f}, {454.689f, 0, 488.585f},
    {510.318f, 0, 68.2759f},          {-8.8876f, 108.024f, 148.629f},  {-429.197f, -100.471f, 167.172f},
    {-342.663f, 0, -73.8875f},        {-93.0451f, -65.8002f, -24.9876f},
};

// The character's shots before the room flight keep the default projection:
// 60 degrees, aspect 1, near clip 1.
constexpr float characterNearClip = 1.0f;
constexpr float characterFieldOfView = 60.0f;

// The low orbit: the eye at (25 sin a, -45, 25 cos a - 25) looking at the
// centre (0, -45, -25), for whatever angle a the music leaves it at.
constexpr float lowOrbitRadius = 25;
constexpr float lowOrbitHeight = -45;
constexpr float lowOrbitCentreZ = -25;
// The rise after it leaves from where the orbit stopped, at this rate per
// second, for rows 96 to 112 of its order (2 s).
constexpr Vector3 riseRate{-6.6666665f, 15.666667f, -30};
constexpr float riseSeconds = 2.0f;
// The cuts at ankle height, each looking at the orbit's centre.
constexpr Vector3 lowCutEyes[] = {{0, -45, 25}, {25, -45, 0}};

inline Vector3 lowOrbitEye(float angle)
{
    return {lowOrbitRadius * std::sin(angle), lowOrbitHeight, lowOrbitRadius * std::cos(angle) + lowOrbitCentreZ};
}
constexpr Vector3 lowOrbitCentre{0, lowOrbitHeight, lowOrbitCentreZ};

Path tunnelFlightPath();
Path roomFlightPath();
