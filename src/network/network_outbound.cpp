// Every packet the client sends, and the periodic sends with their change
// detection.
#include <cmath>
#include <cstring>

#include "core/config.h"
#include "network/network.h"
#include "platform/window.h"
#include "simulation/player.h"

// What was sent last, in the world frame; a value is remembered even when the
// send was dropped because the connection was down, so a change made while
// disconnected is not sent later. Reset for every new connection.
static uint8_t sent_keys;
static uint8_t sent_buttons;
// Unlike the time-limited position and look, keys, buttons and tool are sent at the first check
// that finds them changed.
static uint8_t sent_tool;
static CoordsVec3 sent_position;
static float sent_position_time;
static CoordsVec3 sent_look;
static float sent_look_time;

// Half a degree.
static constexpr float TURN_THRESHOLD = 0.008726389f;

// Sends the struct's bytes exactly as they lie in memory, so T's layout is the wire layout and T
// must carry its own id. Packets ending in text don't fit this and build a buffer instead.
template <typename T> static void send_record(const T& packet) {
	network_send(T::id, &packet, (int)sizeof(T));
}

void network_reset_sent(void) {
	sent_keys = 0;
	sent_buttons = 0;
	// 255 rather than 0, so that a player holding tool 0 still differs from it and the tool goes
	// out at the first check.
	sent_tool = 255;
	sent_position = {0.0f, 0.0f, 0.0f};
	sent_position_time = 0.0f;
	// A zero vector gives a dot product of 0 with any look, which acos turns into 90 degrees, so
	// the first look counts as a turn.
	sent_look = {0.0f, 0.0f, 0.0f};
	sent_look_time = 0.0f;
}

void network_send_position(void) {
	const Player& p = players[own_id];
	CoordsVec3 w = coords_position_to_server(p.position.x, p.position.y, p.position.z);
	send_record(PacketPositionData{w.x, w.y, w.z});
}

void network_send_orientation(void) {
	const Player& p = players[own_id];
	CoordsVec3 w = coords_direction_to_server(p.look.x, p.look.y, p.look.z);
	send_record(PacketOrientationData{w.x, w.y, w.z});
}

void network_send_input(void) {
	send_record(PacketInputData{own_id, players[own_id].keys});
}

void network_send_weapon_input(void) {
	// Only these two bits travel; other buttons are masked out.
	send_record(PacketWeaponInput{own_id, (uint8_t)(players[own_id].buttons & (BUTTON_PRIMARY | BUTTON_SECONDARY))});
}

void network_send_tool(void) {
	send_record(PacketSetTool{own_id, players[own_id].tool});
}

void network_send_changes(void) {
	if(!network_in_game)
		return;
	// Returning here leaves the sent values alone, so whatever differs once the player is alive in
	// a team goes out then.
	const Player& p = players[own_id];
	if(p.team == TEAM_SPECTATOR || !p.is_alive)
		return;

	if(p.keys != sent_keys) {
		network_send_input();
		sent_keys = p.keys;
	}
	if(p.buttons != sent_buttons) {
		network_send_weapon_input();
		sent_buttons = p.buttons;
	}
	if(p.tool != sent_tool) {
		network_send_tool();
		sent_tool = p.tool;
	}

	float now = clock_now();
	float dx = p.position.x - sent_position.x, dy = p.position.y - sent_position.y, dz = p.position.z - sent_position.z;
	// Both must hold: over a second since the last send and over 0.1 units moved (0.01 is the
	// square). A move of 0.3 along one axis gives 0.09 and passes. Slow drift adds up, because
	// sent_position changes only on a send.
	if(now - sent_position_time > 1.0f && dx * dx + dy * dy + dz * dz > 0.01f) {
		sent_position_time = now;
		sent_position = {p.position.x, p.position.y, p.position.z};
		network_send_position();
	}

	float dot = p.look.x * sent_look.x + p.look.y * sent_look.y + p.look.z * sent_look.z;
	// Rounding can lift the dot product of two unit vectors just above 1, where acos yields NaN
	// and the comparison would be false; hence the clamp. At most about 20 looks a second go out.
	if(now - sent_look_time > 0.05f && std::acos(std::fmin(std::fmax(dot, -1.0f), 1.0f)) > TURN_THRESHOLD) {
		sent_look_time = now;
		sent_look = {p.look.x, p.look.y, p.look.z};
		network_send_orientation();
	}
}

// Sends without waiting for the periodic check, buttons before look. Recording the buttons keeps
// network_send_changes from repeating them; the look isn't recorded, so that check may send it
// again.
void network_send_shot(void) {
	const Player& p = players[own_id];
	if(p.buttons != sent_buttons) {
		network_send_weapon_input();
		sent_buttons = p.buttons;
	}
	network_send_orientation();
}

void network_send_hit(int player_id, int hit_type) {
	send_record(PacketHit{(uint8_t)player_id, (uint8_t)hit_type});
}

void network_send_grenade(float fuse_length, float x, float y, float z, float vx, float vy, float vz) {
	CoordsVec3 pos = coords_position_to_server(x, y, z);
	// Velocity is converted as a direction, like the look, not as a point.
	CoordsVec3 vel = coords_direction_to_server(vx, vy, vz);
	send_record(PacketGrenade{own_id, fuse_length, pos.x, pos.y, pos.z, vel.x, vel.y, vel.z});
}

void network_send_color(void) {
	const PlayerColor& c = players[own_id].color;
	// The record takes blue first, then green and red.
	send_record(PacketSetColor{own_id, c.blue, c.green, c.red});
}

void network_send_join(int team, int weapon) {
	const PlayerColor& c = players[own_id].color;
	PacketPlayerJoin join{own_id, (uint8_t)team, (uint8_t)weapon, TOOL_GUN, 0, c.blue, c.green, c.red};
	uint8_t buffer[sizeof(PacketPlayerJoin) + sizeof(settings.name)];
	// Stopping one short of the field leaves room for the terminator, even if the name fills it.
	size_t name_length = strnlen(settings.name, sizeof(settings.name) - 1);
	memcpy(buffer, &join, sizeof(join));
	memcpy(buffer + sizeof(join), settings.name, name_length);
	buffer[sizeof(join) + name_length] = 0;
	// Only the used part is sent: a name of 5 characters adds 6 bytes to the record.
	network_send(PacketPlayerJoin::id, buffer, (int)(sizeof(join) + name_length + 1));
}

void network_send_block_action(int action, int x, int y, int z) {
	CoordsCell w = coords_cell_to_server(x, y, z);
	send_record(PacketBlockAction{own_id, (uint8_t)action, w.x, w.y, w.z});
}

void network_send_block_line(int sx, int sy, int sz, int ex, int ey, int ez) {
	CoordsCell s = coords_cell_to_server(sx, sy, sz);
	CoordsCell e = coords_cell_to_server(ex, ey, ez);
	send_record(PacketBlockLine{own_id, s.x, s.y, s.z, e.x, e.y, e.z});
}

void network_send_chat(int type, const char* text) {
	uint8_t buffer[NETWORK_SEND_BUFFER_SIZE - 1];
	// Longer lines are cut so that the packet still fits the send buffer.
	size_t text_length = strnlen(text, sizeof(buffer) - sizeof(PacketChatMessage) - 1);
	PacketChatMessage chat{own_id, (uint8_t)type};
	memcpy(buffer, &chat, sizeof(chat));
	memcpy(buffer + sizeof(chat), text, text_length);
	buffer[sizeof(chat) + text_length] = 0;
	network_send(PacketChatMessage::id, buffer, (int)(sizeof(chat) + text_length + 1));
}

void network_send_reload(void) {
	send_record(PacketWeaponReload{own_id, own_ammo, own_ammo_reserve});
}

void network_send_change_team(int team) {
	send_record(PacketChangeTeam{own_id, (uint8_t)team});
}

void network_send_change_weapon(int weapon) {
	send_record(PacketChangeWeapon{own_id, (uint8_t)weapon});
}
