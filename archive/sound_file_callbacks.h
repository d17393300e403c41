// Routes the sound library's file reads (the module load) through the
// archive reader. Depends on pack_file.h and platform/platform.h; kept apart
// from the image callbacks so the toolkit does not depend on the platform.
#pragma once

// Calls soundSetFileCallbacks with the archive reader's functions, and
// soundSetFileOrigin, so that a module the pack holds damaged is read from
// its plain file and the messages say which copy was at fault.
void installSoundFileCallbacks();
