// Internal to the network module: payload checks shared by the handlers, the
// sounds they play, and the calls they make into the game, the camera and,
// through network_hooks, the layers above. Included only by network*.cpp.
#pragma once

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/log.h"
#include "network/network.h"
#include "sound/sound.h"

// Copies the fixed part of a record out of a payload. A payload shorter than
// the record is outside the protocol: it is dropped with one line naming the
// packet, and nothing changes.
template <typename T> bool network_read(const uint8_t* data, int length, T* out, const char* name) {
	if(length < (int)sizeof(T)) {
		log_warn("%s too short: %i of %i bytes, dropped", name, length, (int)sizeof(T));
		return false;
	}
	memcpy(out, data, sizeof(T));
	return true;
}

// Whether every float of a packet is a number. NaN or infinity from a server
// would spread through the physics, the drawing and the integer conversions
// of map cells, so such a packet is dropped whole with one line naming it.
inline bool network_finite(const char* name, std::initializer_list<float> values) {
	for(float v : values)
		if(!std::isfinite(v)) {
			log_warn("%s carries a value that is not a finite number, dropped", name);
			return false;
		}
	return true;
}

// The map transfer's own state (buffer, progress, flags), without the
// map_reset hook (network_reset_map calls both; the connection's reset its
// own hook, which clears the map above).
void network_reset_transfer(void);
// Whether the server's extensions were logged (once per connection).
void network_reset_extensions(void);

// A non-positional sound, or one at a world position.
void network_play(Sound* sound);
void network_play_at(Sound* sound, float x, float y, float z, int stick_to_player = -1);

// The local player's stock as a spawn or restock leaves it: health 100,
// 50 blocks, 3 grenades (the gun's stock is network_effect_weapon_refill).
void network_stocks_full(void);

// Effects through network_hooks (layers above), and calls into the modules
// below.
void network_effect_chat(int channel, unsigned int color, const char* text); // chat_add
void network_effect_notice(const char* text, float duration);                // chat_notice
void network_effect_notice_clear(void);
void network_effect_browser(void);
void network_effect_connected(int ok);                             // a connect ended
void network_effect_map_reset(void);                               // main_reset_map
void network_effect_connection_reset(void);                        // main_reset_connection
void network_effect_fog(uint8_t red, uint8_t green, uint8_t blue); // fog colour and its texture
void network_effect_weapon_refill(void);                           // gun_reset_stock
void network_effect_team_meshes(void);                             // kv6_drop_team_meshes
void network_effect_game_known(void);
void network_effect_select_screen(int screen);                   // hud_select_screen
void network_effect_countdown_reset(void);                       // hud_last_countdown = 255
void network_effect_kill(int killer, int victim, int kill_type); // a kill the server reports
void network_effect_camera_overview(void);
void network_effect_camera_spawn(int team, float x, float y, float z); // world position
void network_effect_camera_follow_self(void);
void network_effect_grenade(int owner, float fuse, CoordsVec3 pos, CoordsVec3 velocity); // world frame
void network_effect_debris(uint32_t color, float x, float y, float z);
