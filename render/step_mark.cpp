/*
 * Holds the one hook pointer that markStep tests, null at start-up.
 */
#include "render/step_mark.h"

StepMarkHook stepMarkHook = nullptr;
