// The window size globals, on their own so that the toolkit and its unit
// tests link them without the rest of the platform layer.
#include "platform/window_size.h"

int appWidth = 800;
int appHeight = 600;
