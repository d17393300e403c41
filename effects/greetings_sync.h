// The orders and rows of the music that change what the greetings finale
// draws. Read by the effect and by whatever must land on the same rows (the
// music).
#pragma once

namespace greetingsSync {

constexpr int SlideOrder = 11;      // the camera target slides in
constexpr int GreetingsOrder = 12;  // the strip rises, then the picture fades in
constexpr int FinalOrder = 13;      // from here on, the final image...
constexpr int FinalRow = 64;        // ...in the second half of every pattern

}  // namespace greetingsSync
