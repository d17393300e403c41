// Paths through the control point tables. Depends on render/path.h.
#include "tools/modelgen/flight_paths.h"

#include <cstddef>

namespace {

template <std::size_t N>
Path pathThrough(const Vector3 (&points)[N])
{
    Path path;
    for (const Vector3& p : points) path.addPoint(p);
    return path;
}

}  // namespace

Path tunnelFlightPath() { return pathThrough(tunnelFlightPoints); }
Path roomFlightPath() { return pathThrough(roomFlightPoints); }
