// The local player armed on an empty map, on a fake clock, with every sound
// the weapons and tools play and everything they would send recorded.
#pragma once

#include <string>
#include <vector>

#include "core/file.h"

#include "simulation/gun.h"
#include "simulation/hit.h"
#include "simulation/map_fixture.h"
#include "simulation/particle.h"
#include "simulation/tracer.h"

struct SentPacket {
	const char* what; // "shot", "hit", "block", "line", "reload"
	int a, b, c, d, e, f, g;
};

inline std::vector<SentPacket> sent_packets;
inline std::vector<PlayedSound> weapon_sounds;

class WeaponFixture : public MapFixture {
  protected:
	Player* self = nullptr;

	void SetUp() override {
		MapFixture::SetUp();
		// A test that loads other model files changes the body-part boxes.
		memcpy(hit_models, hit_models_builtin, sizeof(hit_models));
		clock_fake = 1000.0f;
		random_reset();
		sent_packets.clear();
		weapon_sounds.clear();
		gun_on_sound = [](const Sound* s, int kind, float x, float y, float z) {
			weapon_sounds.push_back({s, kind, x, y, z});
		};
		gun_sends.shot = [] { sent_packets.push_back({"shot", 0, 0, 0, 0, 0, 0, 0}); };
		gun_sends.hit = [](int id, int type) { sent_packets.push_back({"hit", id, type, 0, 0, 0, 0, 0}); };
		gun_sends.block_action = [](int action, int x, int y, int z) {
			sent_packets.push_back({"block", action, x, y, z, 0, 0, 0});
		};
		gun_sends.block_line = [](int sx, int sy, int sz, int ex, int ey, int ez) {
			sent_packets.push_back({"line", sx, sy, sz, ex, ey, ez, 0});
		};
		gun_sends.reload = [] { sent_packets.push_back({"reload", own_ammo, own_ammo_reserve, 0, 0, 0, 0, 0}); };
		own_id = 0;
		self = spawn(0, 100.5f, 20.0f, 100.5f);
		self->tool = TOOL_GUN;
		self->look = {0.0f, 0.0f, 1.0f};
		camera_mode = CAMERA_FIRST_PERSON;
		camera_yaw = 0.0f; // looking along +z
		camera_pitch = 1.5707964f;
		camera_pos_x = 100.5f;
		camera_pos_y = 21.1f;
		camera_pos_z = 100.5f;
		arm(GUN_RIFLE);
	}
	void TearDown() override {
		gun_on_sound = nullptr;
		gun_sends = {};
		clock_fake = -1.0f;
		MapFixture::TearDown();
	}

	void arm(int gun) {
		self->gun = (unsigned char)gun;
		gun_reset_stock();
		gun_last_shot = 0.0f;
	}
	// Runs gun_update at 100 frames per second for the given time, counting
	// the shots fired.
	int hold(float seconds, bool menu = false) {
		int before = shots();
		float start = clock_fake;
		int frames = (int)(seconds * 100.0f + 0.5f);
		for(int i = 1; i <= frames; i++) {
			clock_fake = start + i * 0.01f;
			gun_update(menu);
		}
		return shots() - before;
	}
	static int shots(void) {
		int n = 0;
		for(const PlayedSound& s : weapon_sounds)
			n += s.sound == &sound_rifle_shoot || s.sound == &sound_smg_shoot || s.sound == &sound_shotgun_shoot;
		return n;
	}
	static int sounds_of(const Sound* sound) {
		int n = 0;
		for(const PlayedSound& s : weapon_sounds)
			n += s.sound == sound;
		return n;
	}
	static int sent(const char* what) {
		int n = 0;
		for(const SentPacket& p : sent_packets)
			n += std::string(p.what) == what;
		return n;
	}
};
