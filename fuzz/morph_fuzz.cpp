// libFuzzer target: the credits morph's transition maps and sequence over
// arbitrary pictures. Input: width and height (1 to 16), the key colour's
// choice, three render fractions, then the pixels of three pictures (short
// inputs are padded with the key). Depends on effects (transition_map).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "effects/transition_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6) return 0;
    const int width = data[0] % 16 + 1, height = data[1] % 16 + 1;
    const int key = data[2] & 1 ? 0 : 0xFFFFFF;
    const float fractions[3] = {data[3] / 255.0f, data[4] / 127.0f - 0.5f, data[5] / 64.0f};
    const size_t pictureBytes = static_cast<size_t>(width) * height * 3;
    std::vector<unsigned char> pictures(3 * pictureBytes, static_cast<unsigned char>(key & 0xFF));
    std::memcpy(pictures.data(), data + 6, std::min(size - 6, pictures.size()));
    const unsigned char* picture[3] = {pictures.data(), pictures.data() + pictureBytes,
                                       pictures.data() + 2 * pictureBytes};

    std::vector<unsigned char> out(pictureBytes);
    TransitionMap map(width, height, picture[0], picture[1], key);
    for (float fraction : fractions) map.render(out.data(), fraction);
    MorphSequence sequence(width, height, key);
    for (const unsigned char* p : picture) sequence.add(p);
    for (float fraction : fractions) sequence.render(out.data(), fraction * sequence.count());
    return 0;
}
