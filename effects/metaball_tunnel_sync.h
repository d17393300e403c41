// The rows of the music on which the metaball tunnel changes: the crossbars
// arriving with their order, and the negative flash toggling. Read by the
// effect and by whatever must land on the same rows (the music).
#pragma once

namespace metaballTunnelSync {

// The crossbars and the flash come in when the music passes into this order.
constexpr int CrossbarOrder = 2;

// The flash toggles on row 0 and on each row one past a multiple of 16,
// except row 1.
constexpr int FlashRowPeriod = 16;

constexpr bool flashToggleRow(int row) { return row != 1 && (row == 0 || row % FlashRowPeriod == 1); }

}  // namespace metaballTunnelSync
