// Sounds played by the handlers, and their calls into other modules: the
// layers above through network_hooks (app fills it), the camera directly.
#include "network/network_local.h"

#include "simulation/camera.h"
#include "simulation/grenade.h"
#include "simulation/gun.h"
#include "simulation/particle.h"
#include "simulation/player.h"

// Turns what a packet handler wants done outside the network into a single call. The wrappers
// around network_hooks test their own entry first, so with an empty table they return without
// effect and their callers need no checks. Sounds go to the test hook, if set, and then to
// sound_create in either case. The stock, camera, grenade and debris functions bypass the table
// and act on the simulation directly, whether or not a hook is filled.
void (*network_on_sound)(const Sound* sound) = nullptr;
NetworkHooks network_hooks = {};

void network_play(Sound* sound) {
	if(network_on_sound)
		network_on_sound(sound);
	sound_create(nullptr, SOUND_LOCAL, sound, 0.0f, 0.0f, 0.0f);
}

void network_play_at(Sound* sound, float x, float y, float z, int stick_to_player) {
	if(network_on_sound)
		network_on_sound(sound);
	SoundSource* source = sound_create(nullptr, SOUND_WORLD, sound, x, y, z);
	// Player ids start at 0, so only a negative value means the sound belongs to nobody and keeps
	// the setting sound_create gave it.
	if(stick_to_player >= 0)
		source->stick_to_player = stick_to_player;
}

void network_effect_chat(int channel, unsigned int color, const char* text) {
	if(network_hooks.chat_add)
		network_hooks.chat_add(channel, color, text);
}

void network_effect_notice(const char* text, float duration) {
	if(network_hooks.chat_notice)
		network_hooks.chat_notice(text, duration);
}

void network_effect_notice_clear(void) {
	if(network_hooks.chat_notice_clear)
		network_hooks.chat_notice_clear();
}

void network_effect_browser(void) {
	if(network_hooks.show_browser)
		network_hooks.show_browser();
}

void network_effect_connected(int ok) {
	if(network_hooks.connect_result)
		network_hooks.connect_result(ok);
}

void network_effect_map_reset(void) {
	if(network_hooks.map_reset)
		network_hooks.map_reset();
}

void network_effect_connection_reset(void) {
	if(network_hooks.connection_reset)
		network_hooks.connection_reset();
}

void network_effect_fog(uint8_t red, uint8_t green, uint8_t blue) {
	if(network_hooks.fog)
		network_hooks.fog(red, green, blue);
}

// The gun's own stock is not touched here; network_effect_weapon_refill resets that, so a full
// restock takes both calls.
void network_stocks_full(void) {
	own_health = 100;
	own_blocks = 50;
	own_grenades = 3;
}

void network_effect_weapon_refill(void) {
	gun_reset_stock();
}

void network_effect_team_meshes(void) {
	if(network_hooks.team_meshes)
		network_hooks.team_meshes();
}

void network_effect_game_known(void) {
	if(network_hooks.game_known)
		network_hooks.game_known();
}

void network_effect_select_screen(int screen) {
	if(network_hooks.select_screen)
		network_hooks.select_screen(screen);
}

void network_effect_countdown_reset(void) {
	if(network_hooks.countdown_reset)
		network_hooks.countdown_reset();
}

void network_effect_kill(int killer, int victim, int kill_type) {
	if(network_hooks.kill)
		network_hooks.kill(killer, victim, kill_type);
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
		// The position arguments go unused on this branch; only the view is turned. The two teams
		// start about pi apart (4.7122 − 1.5708 = 3.1415), facing opposite ways, and spectators
		// share the second team's yaw.
		camera_mode = CAMERA_FIRST_PERSON;
		camera_yaw = team == 0 ? 1.57075f : 4.7122498f;
	}
	camera_pitch = 1.57075f;
}

void network_effect_camera_follow_self(void) {
	camera_mode = CAMERA_FOLLOW;
	// Copied once, so own_id must already name the local player when this is called.
	camera_follow_id = own_id;
	camera_follow_distance = 0.0f;
}

void network_effect_grenade(int owner, float fuse, CoordsVec3 pos, CoordsVec3 velocity) {
	grenade_spawn(owner, fuse, pos.x, pos.y, pos.z, velocity.x, velocity.y, velocity.z);
}

void network_effect_debris(uint32_t color, float x, float y, float z) {
	particle_spawn(color, x, y, z, 2.5f, 1.0f, 8, 0.1f, 0.25f);
}
