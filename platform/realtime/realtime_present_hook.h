// For tests only: a look at each picture the real-time backend presents.
// Depends on the real-time backend, which defines it.
#pragma once

#include <functional>

// `hook` is called with each picture about to be presented (the overlay on
// it) in the back buffer; empty: none.
void setRealtimePresentHook(std::function<void()> hook);
