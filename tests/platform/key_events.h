// Key presses put straight into SDL's event queue, as if typed, for the
// tests of the window and the driver.
#pragma once

// Queues a press of the key with this character (27: Escape, '\r': Enter),
// with Alt held or not.
void pressKey(int character, bool alt = false);

// The keys without a character of their own that the viewer takes.
enum class ViewerKey { Left, Right, Home, Tab, F12 };
void pressViewerKey(ViewerKey key);

// Whether events wait in the queue (tests drain it before counting pumps).
bool eventsPending();
