// The camera routes the models are built around: the tunnel flight's six
// control points and the character room's eleven, in the scenes' order and
// in (x, y, z), with the rates at which the scenes run along them.
// Depends on render/path.h.
#pragma once

#include "render/path.h"

// Tunnel flight: the eye is path(0.02 t), the target path(0.02 (t + 0.2)),
// and on the last rows the eye shakes by up to 0.2475 on each axis.
constexpr float tunnelFlightRate = 0.02f;
constexpr float tunnelLookAhead = 0.2f;
constexpr float tunnelShake = 0.2475f;
constexpr float tunnelWallBreath = 0.8f;  // the walls move this far along their normals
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

Path tunnelFlightPath();
Path roomFlightPath();
