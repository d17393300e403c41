// Grumbolt's hall, the room of the character scene
// ("data/grumbolt/habitagrumbolt.naf"): 1280 by 300 by 1280 units around the
// origin, floor at y = -150, a round plinth in the middle whose top at
// y = -50.5 carries the character's dais, four free pillars, corner columns,
// pilasters, an arched door in each wall, ceiling beams and a bronze ring.
// Everything faces into the room. Depends on nafwriter.
#pragma once

#include "tools/nafwriter/naf_writer.h"

constexpr float roomHalfWidth = 640;
constexpr float roomFloor = -150;
constexpr float roomCeiling = 150;
constexpr float roomPlinthTop = -50.5f;

NafModel buildRoomModel();
