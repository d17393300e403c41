// How the program's heap gives memory back to the system: large blocks on
// their own mappings from the start, and what loading freed handed back
// once it is over, so that a long run (a show played again and again) holds
// what its scenes use and not what they once used. Only glibc is told
// anything; elsewhere both do nothing.
#pragma once

// Before anything is allocated.
void setHeapPolicy();
// After loading, once its temporary buffers are freed.
void returnFreedHeapMemory();
