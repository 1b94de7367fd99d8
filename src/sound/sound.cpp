#include "sound/sound.h"

SoundSource sound_sources[SOUND_SOURCES_MAX];
uint8_t sound_enabled = 1;

Sound sound_footstep1, sound_footstep2, sound_footstep3, sound_footstep4;
Sound sound_wade1, sound_wade2, sound_wade3, sound_wade4;
Sound sound_jump, sound_land, sound_jump_water, sound_land_water;
Sound sound_explode, sound_explode_water, sound_grenade_bounce, sound_grenade_pin;
Sound sound_hurt_fall, sound_pickup, sound_horn;
Sound sound_rifle_shoot, sound_rifle_reload, sound_smg_shoot, sound_smg_reload;
Sound sound_shotgun_shoot, sound_shotgun_reload, sound_shotgun_cock;
Sound sound_hitground, sound_hitplayer, sound_build, sound_spade_woosh, sound_spade_whack, sound_death;
Sound sound_beep1, sound_beep2, sound_switch, sound_empty, sound_intro;
Sound sound_debris, sound_bounce, sound_impact;

static SoundSource sound_dummy;

void sound_init(void) {}
void sound_load(Sound*, const char*, float, float) {}
SoundSource* sound_create(SoundSource* out, int, Sound*, float, float, float) {
	sound_dummy = {0, 0, 0, -1};
	if(out)
		*out = sound_dummy;
	return &sound_dummy;
}
SoundSource* sound_create_with_velocity(SoundSource* out, int kind, Sound* sound, float x, float y, float z, float,
                                        float, float) {
	return sound_create(out, kind, sound, x, y, z);
}
void sound_set_volume(float) {}
void sound_update(void) {}
void sound_close(void) {}
