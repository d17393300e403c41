// Routes the sound library's file reads (the module load) through the
// archive reader. Depends on pack_file.h and platform/platform.h; kept apart
// from the image callbacks so the toolkit does not depend on the platform.
#pragma once

// Calls soundSetFileCallbacks with the archive reader's functions.
void installSoundFileCallbacks();
