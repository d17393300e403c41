// The tunnel of the flight scene ("data/tunelati.naf"): a tube closed into a
// loop around the camera path, its breathing wall as the first mesh, then
// bronze ribs and cables lying on the wall. Depends on nafwriter.
#pragma once

#include "tools/nafwriter/naf_writer.h"

NafModel buildTunnelModel();
