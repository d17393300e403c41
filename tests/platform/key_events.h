// Key presses put straight into SDL's event queue, as if typed, for the
// tests of the window and the driver.
#pragma once

// Queues a press of the key with this character (27: Escape).
void pressKey(int character);

// Whether events wait in the queue (tests drain it before counting pumps).
bool eventsPending();
