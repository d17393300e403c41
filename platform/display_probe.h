// Whether anyone could see a window, asked before one opens.
#pragma once

// Whether a window would be seen: SDL_VIDEODRIVER names a driver, or an X
// or Wayland display answers at DISPLAY or WAYLAND_DISPLAY. Without one SDL
// falls back to its offscreen driver, and a show would play to no one.
bool displayReachable();
