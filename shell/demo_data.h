// Where the demo's data lies in its data folder: the pack that holds it
// all, and the module whose orders pick the scenes (read from the pack, or
// the folder where the pack lacks it). Depends on nothing.
#pragma once

constexpr const char* DemoPackPath = "data.pak.gz";
constexpr const char* DemoModulePath = "data/beq2.it";
