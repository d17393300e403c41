// The size the demo draws at, in pixels: read by the effects, the loading
// screen and the render-to-texture helpers. The window sets it when it
// opens; until then, and in unit tests that open no window, it is the
// demo's 800 by 600. Plain data, no SDL, so the toolkit can link it alone.
#pragma once

extern int appWidth;
extern int appHeight;
