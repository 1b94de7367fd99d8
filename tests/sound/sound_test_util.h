// Silencing every playing channel between a test's steps, so that what it
// counts next was started by that step alone.
#pragma once

#include <AL/al.h>

#include "sound/sound.h"

inline void sound_test_stop_all(void) {
	for(SoundSource& s : sound_sources)
		if(s.active)
			alSourceStop(s.openal_handle);
	sound_update();
}
