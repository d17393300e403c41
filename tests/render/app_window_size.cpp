// The window size globals the toolkit reads, for unit tests that link the
// recording stand-ins instead of the platform layer (which brings real GL).
#include "platform/app_window.h"

int appWidth = 800;
int appHeight = 600;
