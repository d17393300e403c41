// The rows of the music on which the title card changes: the name and the
// logo showing up, and the flash grid stepping up its density. Read by the
// title effect and by whatever must land on the same rows (the music).
#pragma once

namespace titleSync {

// Seeding: from row 48 on, more tries per frame in later bands.
struct FlashBand {
    int firstRow, tries;
};
constexpr FlashBand FlashBands[] = {{115, 400}, {101, 300}, {76, 200}, {48, 20}};

// The name fades in from row 10, holds at 30 and fades out after it; the
// logo does the same ten rows later.
constexpr int NameFirstRow = 10, NameHoldRow = 30;
constexpr int LogoFirstRow = 20, LogoHoldRow = 40;

}  // namespace titleSync
