// Color: reading a colour from a pack stream. Depends on archive/pack_file.h.
#include "render/color.h"

#include <bit>
#include <cstdint>

#include "archive/pack_file.h"

namespace {
float littleEndianFloat(const unsigned char* bytes)
{
    // Built by shifts, so the host's byte order does not matter: 00 00 80 3F gives 0x3F800000,
    // which is 1.0.
    const uint32_t bits = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                          static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return std::bit_cast<float>(bits);
}
}  // namespace

bool Color::read(PackStream* stream)
{
    if (!stream) return false;
    unsigned char bytes[16];
    // The bytes go to a local buffer first, so a short read returns before set touches any
    // component.
    if (packRead(bytes, 1, sizeof bytes, stream) != sizeof bytes) return false;
    set(littleEndianFloat(bytes), littleEndianFloat(bytes + 4), littleEndianFloat(bytes + 8),
        littleEndianFloat(bytes + 12));
    return true;
}
