// How the program's heap gives memory back to the system: large blocks on
// their own mappings from the start, and what loading and each scene freed
// handed back once they are over, so that a long run (a show played again
// and again) holds what its scenes use and not what they once used. Only
// glibc is told anything; elsewhere both do nothing.
#pragma once

// Before anything is allocated.
void setHeapPolicy();
// After loading and at each scene switch: the freed pages inside the heap
// go back, not only a free top.
void returnFreedHeapMemory();
