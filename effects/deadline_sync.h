// The rows of the music on which the deadline scene changes: the code panels
// coming in with their order, the kicks and the flashes. Read by the effect
// and by whatever must land on the same rows (the music).
#pragma once

namespace deadlineSync {

// The panels, kicks and flashes start when the music passes into this order.
constexpr int PanelsOrder = 7;

// Kicks on every fourth row, flashes on every row from here on.
constexpr int KickEvery = 4;
constexpr int FlashFirstRow = 116;

}  // namespace deadlineSync
