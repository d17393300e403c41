// The web backend: the show in a page, its canvas the window (the page
// scales it), run from the browser's event loop: each swap hands the frame
// to the browser and waits for its next animation frame. The music plays
// through SDL2's audio with libopenmpt, its position that of what is heard,
// as in real time, and the viewer's keys work as they do there.
#pragma once

// From now on platform.h's functions run in the page.
void useWebPlatform();
