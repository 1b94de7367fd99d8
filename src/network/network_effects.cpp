// Sounds played by the handlers, and the calls into modules that are written
// alongside this one. A call whose module is not in the program yet is a
// marked no-op here, so that the handlers already make every call in order.
#include "interface/hud.h"
#include "network/network_local.h"
#include <cstdlib>

#include "rendering/displaylist.h"
#include "rendering/model.h"
#include "rendering/texture.h"
#include "simulation/camera.h"
#include "simulation/player.h"

void (*network_on_sound)(const Sound* sound) = nullptr;

void network_play(Sound* sound) {
	if(network_on_sound)
		network_on_sound(sound);
	sound_create(nullptr, SOUND_LOCAL, sound, 0.0f, 0.0f, 0.0f);
}

void network_play_at(Sound* sound, float x, float y, float z, int stick_to_player) {
	if(network_on_sound)
		network_on_sound(sound);
	SoundSource* source = sound_create(nullptr, SOUND_WORLD, sound, x, y, z);
	if(stick_to_player >= 0)
		source->stick_to_player = stick_to_player;
}

Sound* network_reload_sound(int gun) {
	switch(gun) {
		case 1: return &sound_smg_reload;
		case 2: return &sound_shotgun_reload;
		default: return &sound_rifle_reload;
	}
}

void network_effect_fog(uint8_t red, uint8_t green, uint8_t blue) {
	fog_color[0] = red / 255.0f;
	fog_color[1] = green / 255.0f;
	fog_color[2] = blue / 255.0f;
	// The gradient exists once the textures are loaded (which needs the GL
	// context); before that the new colour is simply used when it is built.
	if(!texture_fog_ramp.pixels)
		return;
	const int size = 512;
	uint32_t* pixels = (uint32_t*)malloc((size_t)size * size * sizeof(uint32_t));
	CHECK_ALLOCATION_ERROR(pixels);
	texture_build_fog_ramp(pixels);
	texture_create_raw(&texture_fog_ramp, size, size, pixels);
}

// --- Not wired yet: the weapon's stock refill. ---
void network_effect_weapon_refill(void) {}

void network_effect_team_meshes(void) {
	kv6_drop_team_meshes();
}

void network_effect_select_screen(int screen) {
	hud_select_screen = screen;
}

void network_effect_countdown_reset(void) {
	hud_last_countdown = 255;
}

void network_effect_camera_overview(void) {
	camera_mode = CAMERA_OVERVIEW;
}

void network_effect_camera_spawn(int team, float x, float y, float z) {
	// About pi/2 and 3 pi/2, but exactly these single-precision values.
	if(team == TEAM_SPECTATOR) {
		camera_mode = CAMERA_FREE;
		camera_pos_x = x;
		camera_pos_y = y;
		camera_pos_z = z;
		camera_yaw = 4.7122498f;
	} else {
		camera_mode = CAMERA_FIRST_PERSON;
		camera_yaw = team == 0 ? 1.57075f : 4.7122498f;
	}
	camera_pitch = 1.57075f;
}

void network_effect_camera_follow_self(void) {
	camera_mode = CAMERA_FOLLOW;
	camera_follow_id = own_id;
	camera_follow_distance = 0.0f;
}

// --- Not wired yet: grenades and particles. ---
void network_effect_grenade(int owner, float fuse, NetworkVec3 pos, NetworkVec3 velocity) {
	(void)owner;
	(void)fuse;
	(void)pos;
	(void)velocity;
}
void network_effect_debris(uint32_t color, float x, float y, float z) {
	(void)color;
	(void)x;
	(void)y;
	(void)z;
}
