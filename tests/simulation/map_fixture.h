// Small hand-made worlds for the movement and camera tests: an empty map with
// an optional ground layer, blocks placed one by one, clean players and input,
// and a recorder for the sounds the movement plays.
#pragma once

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "core/matrix.h"
#include "interface/hud.h"
#include "network/network.h"
#include "platform/window.h"
#include "simulation/camera.h"
#include "simulation/player.h"
#include "sound/sound.h"
#include "world/map.h"

constexpr uint32_t STONE = 0x00808080;
constexpr uint32_t WATER = 0x00A06020;
// The ground layer the fixture lays at y = GROUND_Y (its top face is y = 11),
// and the heights at which a standing and a crouching player stand on it.
constexpr int GROUND_Y = 10;
constexpr float ABOVE_GROUND = 12.26f;
constexpr float ABOVE_GROUND_CROUCHED = 12.36f;

inline void block(int x, int y, int z, uint32_t color = STONE) {
	map_voxels[x + map_extent_x * (z + y * map_extent_z)] = color;
}

struct PlayedSound {
	const Sound* sound;
	int kind;
	float x, y, z;
};

inline std::vector<PlayedSound> played_sounds;

inline void record_sound(const Sound* sound, int kind, float x, float y, float z) {
	played_sounds.push_back({sound, kind, x, y, z});
}

// Steps update at 60 frames a second on the fake clock for the given time.
inline void run_on_fake_clock(float seconds, void (*update)(float)) {
	constexpr float frame = 1.0f / 60.0f;
	for(float t = 0.0f; t < seconds; t += frame) {
		clock_fake += frame;
		update(frame);
	}
}

class MapFixture : public ::testing::Test {
  protected:
	void SetUp() override {
		map_alloc();
		memset(map_voxels, 0xFF, (size_t)map_extent_x * map_extent_y * map_extent_z * sizeof(uint32_t));
		// Nobody and nothing of an earlier case: what a connection's end
		// clears (own_id 0 included).
		network_reset_connection();
		memset(action_states, 0, sizeof(action_states));
		memset(mouse_held, 0, sizeof(mouse_held));
		memset(mouse_pressed, 0, sizeof(mouse_pressed));
		chat_typing = 0;
		camera_mode = CAMERA_FREE;
		camera_yaw = 0.0f;
		camera_pitch = 1.5707964f;
		camera_free_velocity[0] = camera_free_velocity[1] = camera_free_velocity[2] = 0.0f;
		camera_follow_id = 0;
		camera_follow_distance = 0.0f;
		own_grenades = 3;
		own_blocks = 50;
		own_ammo = 10;
		own_ammo_reserve = 50;
		played_sounds.clear();
		player_on_sound = record_sound;
		matrix_use(view_matrix);
		matrix_set_identity();
	}
	void TearDown() override {
		player_on_sound = nullptr;
	}

	// Fills the whole layer y = GROUND_Y.
	static void ground(void) {
		for(int z = 0; z < map_extent_z; z++)
			for(int x = 0; x < map_extent_x; x++)
				block(x, GROUND_Y, z);
	}

	// Removes the ground in the square [x0, x1) × [z0, z1), leaving a pool
	// whose floor is the bottom layer of water blocks, as in every real map.
	static void pool(int x0, int z0, int x1, int z1) {
		for(int z = z0; z < z1; z++)
			for(int x = x0; x < x1; x++) {
				block(x, GROUND_Y, z, AIR);
				block(x, 0, z, WATER);
			}
	}

	// An alive connected player at (x, y, z), looking along +x, who has not
	// climbed or stepped recently.
	static Player* spawn(int id, float x, float y, float z) {
		Player* p = &players[id];
		p->is_connected = 1;
		p->is_alive = 1;
		p->team = 0;
		p->position = {x, y, z};
		p->eye = p->position;
		p->look = {1.0f, 0.0f, 0.0f};
		p->look_smooth = p->look;
		float long_ago = clock_now() - 100.0f;
		p->climb_time = long_ago;
		p->step_time = long_ago;
		p->stride_time = long_ago;
		p->sprint_time = long_ago;
		p->raise_time = long_ago;
		p->block_time = long_ago;
		return p;
	}

	// Lets p fall until it rests: a landing can stop a little above the ground
	// and creep down over the next frames, so it must stay down a while.
	static void settle(Player* p, int id) {
		int resting = 0;
		for(int i = 0; i < 240 && resting < 10; i++) {
			player_move(p, 1.0f / 60.0f, id);
			resting = p->airborne ? 0 : resting + 1;
		}
		ASSERT_FALSE(p->airborne) << "the player never reached the ground";
		p->velocity = {0.0f, 0.0f, 0.0f};
		played_sounds.clear();
	}
};
