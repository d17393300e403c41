// The stage Grumbolt stands on, part of his model: before its room flight
// the room scene draws nothing but this model, on black, so what its shots
// look at besides the figure has to come with it. A round dais on the
// hall's plinth, an arc of organ pipes behind him, a lamp standard at each
// front corner, and his clockwork turtle where the low orbit looks.
// Depends on nafwriter.
#pragma once

#include "tools/modelgen/model_math.h"
#include "tools/nafwriter/naf_writer.h"

// The model's materials the stage is made of.
struct StageMaterials {
    int floor, metal, brass, glow, pupil;
};

// The dais top at y = -50, the figure's soles; the dais reaches down to
// stageBottom, into the plinth of the hall.
constexpr float stageTop = -50;
constexpr float stageBottom = -50.9f;

// The bed of the engine off the dais's back right, on the level of the dais
// top; the hall carries it on a pedestal of its own.
constexpr Vector3 engineBedCentre{128, -46.4f, 84};
constexpr Vector3 engineBedHalf{60, 4.2f, 44};

void buildGrumboltStage(NafModel& model, const StageMaterials& materials);
