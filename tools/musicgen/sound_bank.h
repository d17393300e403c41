// The synthesized samples of the demo's music: drums, bass, pads, leads and
// effects, each built in code from oscillators, filters and noise.
// Depends on synth and it_writer.
#pragma once

#include "tools/itwriter/it_writer.h"

#include <vector>

namespace music {

// Sample numbers as written in the patterns (1-based, in bank order).
enum Sound : uint8_t {
    Kick = 1,
    Snare,
    Clap,
    HatClosed,
    HatOpen,
    Crash,
    Tom,
    Rim,
    Shaker,
    Bass,
    SubBass,
    Lead,
    Piano,
    Pluck,
    Stab,
    PadAm,
    PadF,
    PadC,
    PadG,
    PadDm,
    PadEm,
    PadE,
    PadFinal,
    Riser,
    Sweep,
    Impact,
    Zap,
    ReverseCymbal,
    SnareShort,  // a tight snare for rolls, each hit clear of the one before
    StabShort,   // a dry stab for bursts on consecutive rows
    Snap,        // a bright burst that marks a picture's event over a busy mix
    SoundCount = Snap
};

// The note at which each pitched sample sounds at its own pitch; drums and
// effects play at C-5.
constexpr uint8_t naturalNote = it::note(5, 0);

// Builds every sample, in Sound order. Reseeds the shared generator first.
std::vector<it::Sample> buildSoundBank();

}  // namespace music
