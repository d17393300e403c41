// Grumbolt, the bronze character of the room scene
// ("data/grumbolt/grumbolt.naf"): a stocky, grumpy boiler robot about 120
// units tall, feet at y = -50, facing -z, holding a bolt-headed staff in
// its right hand, standing wide on flat clawed feet, on his stage (see
// grumbolt_stage.h). Its normals are stored pointing inwards: the scene
// flips them after loading. Its last mesh (the eyes) has a white diffuse,
// the colour it leaves current when drawn unlit.
// Depends on nafwriter.
#pragma once

#include "tools/nafwriter/naf_writer.h"

NafModel buildGrumboltModel();
