// The box filter of a supersampled capture. Depends on nothing.
#include "platform/offline/picture_shrink.h"

#include <algorithm>
#include <cstddef>

// Averages each factor x factor block into one pixel, a row of output at a time, adding its source
// rows into one reused row of totals.
void shrinkPicture(const std::vector<uint8_t>& large, int width, int height, int factor, std::vector<uint8_t>& small)
{
    const size_t w = width > 0 ? static_cast<size_t>(width) : 0, h = height > 0 ? static_cast<size_t>(height) : 0;
    const size_t k = factor > 0 ? static_cast<size_t>(factor) : 1;
    small.assign(w * h * 4, 0);
    // Too small an input leaves the result at full size, all zeros.
    if (large.size() < w * k * h * k * 4) return;
    const size_t largeRow = w * k * 4, area = k * k;
    std::vector<uint32_t> sums(w * 4);
    for (size_t y = 0; y < h; ++y) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (size_t dy = 0; dy < k; ++dy) {
            const uint8_t* in = &large[(y * k + dy) * largeRow];
            for (size_t x = 0; x < w; ++x)
                for (size_t dx = 0; dx < k; ++dx, in += 4)
                    for (size_t c = 0; c < 4; ++c) sums[x * 4 + c] += in[c];
        }
        uint8_t* out = &small[y * w * 4];
        // Half the area is added to round to nearest: with factor 2 a sum of 10 gives 12 / 4 = 3.
        for (size_t i = 0; i < w * 4; ++i) out[i] = static_cast<uint8_t>((sums[i] + area / 2) / area);
    }
}
