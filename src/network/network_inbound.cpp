// Handlers of the server's player, world, chat and handshake packets.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "network/network_local.h"
#include "platform/window.h"
#include "simulation/gun.h"
#include "simulation/player.h"
#include "world/map.h"

float own_death_time = 0.0f;
int own_respawn_time = 0;
float own_damage_time = 0.0f;
float own_damage_x = 0.0f, own_damage_y = 0.0f, own_damage_z = 0.0f;

static constexpr unsigned int COLOR_RED = NETWORK_SYSTEM_COLOR;
static constexpr unsigned int COLOR_WHITE = 0xFFFFFF;
// Team chat of a spectator: light grey. Black would vanish on the dark
// outline every overlay text is drawn on.
static constexpr unsigned int COLOR_NO_TEAM = 0xE1E1E1;

// A chat or kill line in team 0's or team 1's colour as drawn.
static unsigned int team_color(int team) {
	TeamColor c = network_team_color(team);
	return c.red | c.green << 8 | c.blue << 16;
}

static unsigned int block_color(const PlayerColor& c) {
	return c.red | c.green << 8 | c.blue << 16;
}

// The name of wire team 0 or 1; null for any other team byte.
static const char* team_name(int team) {
	if(team == 0)
		return gamestate.team_1.name;
	if(team == 1)
		return gamestate.team_2.name;
	return nullptr;
}

// Copies a zero-terminated name that follows a fixed record; a name without
// its terminator ends with the payload. Longer names are cut to fit.
static void copy_name(char* out, size_t size, const uint8_t* text, int length) {
	size_t n = length > 0 ? strnlen((const char*)text, (size_t)length) : 0;
	if(n > size - 1)
		n = size - 1;
	memcpy(out, text, n);
	out[n] = 0;
}

// Players the server lists before our state packet were there before us:
// they are added without a line (their teams have no names yet either).
static void announce_join(const Player& p, const char* name, int team) {
	if(p.is_connected || !network_state_received)
		return;
	const char* joined = team_name(team);
	char line[256];
	snprintf(line, sizeof(line), "%s joined the %s team", name, joined ? joined : "Spectator");
	network_effect_chat(0, COLOR_RED, line);
}

// Wire cell (x, y, z) within margin cells of the map; logs a drop otherwise.
// Block coordinates far outside the map would overflow the conversions and
// the neighbour arithmetic; no legitimate action is out there.
static bool block_near_map(const char* packet, int x, int y, int z, int margin) {
	if(x >= -margin && x < map_extent_x + margin && y >= -margin && y < map_extent_z + margin && z >= -margin &&
	   z < map_extent_y + margin)
		return true;
	log_warn("%s at (%i, %i, %i) outside the map, dropped", packet, x, y, z);
	return false;
}

static bool block_in_map(const char* packet, int x, int y, int z) {
	return block_near_map(packet, x, y, z, 0);
}

void network_read_PacketPositionData(const uint8_t* data, int length) {
	PacketPositionData p;
	if(!network_read(data, length, &p, "PacketPositionData") || !network_finite("PacketPositionData", {p.x, p.y, p.z}))
		return;
	CoordsVec3 w = coords_position_to_world(p.x, p.y, p.z);
	players[own_id].position = {w.x, w.y, w.z};
}

void network_read_PacketOrientationData(const uint8_t* data, int length) {
	PacketOrientationData p;
	if(!network_read(data, length, &p, "PacketOrientationData") ||
	   !network_finite("PacketOrientationData", {p.x, p.y, p.z}))
		return;
	CoordsVec3 w = coords_direction_to_world(p.x, p.y, p.z);
	players[own_id].look = {w.x, w.y, w.z};
}

static void world_update_apply(int id, float x, float y, float z, float ox, float oy, float oz) {
	Player& p = players[id];
	if(!p.is_connected || !p.is_alive || id == own_id)
		return;
	CoordsVec3 pos = coords_position_to_world(x, y, z);
	float dx = pos.x - p.position.x, dy = pos.y - p.position.y, dz = pos.z - p.position.z;
	// Small corrections are left to the local simulation, so that remote
	// players do not jitter.
	if(dx * dx + dy * dy + dz * dz > 0.01f)
		p.position = {pos.x, pos.y, pos.z};
	CoordsVec3 look = coords_direction_to_world(ox, oy, oz);
	p.look = {look.x, look.y, look.z};
}

// Every entry is checked before any is applied, so a bad packet changes nobody.
static bool world_update_finite(const uint8_t* data, int count, size_t entry, size_t floats_at) {
	for(int i = 0; i < count; i++) {
		float f[6];
		memcpy(f, data + i * entry + floats_at, sizeof(f));
		if(!network_finite("PacketWorldUpdate", {f[0], f[1], f[2], f[3], f[4], f[5]}))
			return false;
	}
	return true;
}

void network_read_PacketWorldUpdate(const uint8_t* data, int length) {
	if(length > 0 && length % sizeof(PacketWorldUpdateEntry) == 0) {
		int count = length / (int)sizeof(PacketWorldUpdateEntry);
		if(count > WORLD_UPDATE_MAX) {
			log_warn("PacketWorldUpdate with %i entries for %i players, dropped", count, PLAYER_SLOTS);
			return;
		}
		if(!world_update_finite(data, count, sizeof(PacketWorldUpdateEntry), 0))
			return;
		for(int i = 0; i < count; i++) {
			PacketWorldUpdateEntry e;
			memcpy(&e, data + i * sizeof(e), sizeof(e));
			world_update_apply(i, e.x, e.y, e.z, e.ox, e.oy, e.oz);
		}
	} else if(length > 0 && length % sizeof(PacketWorldUpdateEntryWithId) == 0) {
		int count = length / (int)sizeof(PacketWorldUpdateEntryWithId);
		if(count > WORLD_UPDATE_MAX) {
			log_warn("PacketWorldUpdate with %i entries for %i players, dropped", count, PLAYER_SLOTS);
			return;
		}
		if(!world_update_finite(data, count, sizeof(PacketWorldUpdateEntryWithId), 1))
			return;
		for(int i = 0; i < count; i++) {
			PacketWorldUpdateEntryWithId e;
			memcpy(&e, data + i * sizeof(e), sizeof(e));
			world_update_apply(e.player_id, e.x, e.y, e.z, e.ox, e.oy, e.oz);
		}
	} else {
		log_debug("PacketWorldUpdate of %i bytes fits no entry size, ignored", length);
	}
}

void network_read_PacketInputData(const uint8_t* data, int length) {
	PacketInputData p;
	if(!network_read(data, length, &p, "PacketInputData"))
		return;
	Player& player = players[p.player_id];
	if(p.player_id != own_id)
		player.keys = p.keys;
	player.jump_request = (p.keys & KEY_JUMP) ? 1 : 0;
}

void network_read_PacketWeaponInput(const uint8_t* data, int length) {
	PacketWeaponInput p;
	if(!network_read(data, length, &p, "PacketWeaponInput"))
		return;
	if(p.player_id == own_id)
		return;
	Player& player = players[p.player_id];
	const uint8_t mask = BUTTON_PRIMARY | BUTTON_SECONDARY;
	player.buttons = (uint8_t)((player.buttons & ~mask) | (p.input & mask));
	if(p.input & BUTTON_PRIMARY)
		player.primary_time = clock_now();
	if(p.input & BUTTON_SECONDARY)
		player.secondary_time = clock_now();
}

void network_read_PacketSetHp(const uint8_t* data, int length) {
	PacketSetHp p;
	if(!network_read(data, length, &p, "PacketSetHp") || !network_finite("PacketSetHp", {p.x, p.y, p.z}))
		return;
	own_health = p.health;
	if(p.type == 1) {
		own_damage_time = clock_now();
		network_play(&sound_hitplayer);
	}
	CoordsVec3 source = coords_position_to_world(p.x, p.y, p.z);
	own_damage_x = source.x;
	own_damage_y = source.y;
	own_damage_z = source.z;
}

void network_read_PacketGrenade(const uint8_t* data, int length) {
	PacketGrenade p;
	if(!network_read(data, length, &p, "PacketGrenade") ||
	   !network_finite("PacketGrenade", {p.fuse_length, p.x, p.y, p.z, p.vx, p.vy, p.vz}))
		return;
	// The thrower's own grenade started when it was thrown; the server's
	// echo of it would be a second one.
	if(p.player_id == own_id)
		return;
	network_effect_grenade(p.player_id, p.fuse_length, coords_position_to_world(p.x, p.y, p.z),
	                       coords_direction_to_world(p.vx, p.vy, p.vz));
}

void network_read_PacketSetTool(const uint8_t* data, int length) {
	PacketSetTool p;
	if(!network_read(data, length, &p, "PacketSetTool"))
		return;
	if(p.tool <= TOOL_GRENADE)
		players[p.player_id].tool = p.tool;
}

void network_read_PacketSetColor(const uint8_t* data, int length) {
	PacketSetColor p;
	if(!network_read(data, length, &p, "PacketSetColor"))
		return;
	players[p.player_id].color = {p.red, p.green, p.blue};
}

// A player joining or spawning: announced when new, then a fresh, alive
// record with its name, team and weapon (and that weapon's full magazine).
static Player& admit_player(int id, const uint8_t* name_text, int name_length, int team, int weapon) {
	Player& player = players[id];
	char name[sizeof(player.name)];
	copy_name(name, sizeof(name), name_text, name_length);

	announce_join(player, name, team);
	player_reset(&player);
	player.is_connected = 1;
	player.is_alive = 1;
	player.team = (uint8_t)team;
	player.gun = (uint8_t)weapon;
	player.gun_magazine = gun_magazine_size(weapon);
	memcpy(player.name, name, sizeof(name));
	return player;
}

void network_read_PacketPlayerJoin(const uint8_t* data, int length) {
	PacketPlayerJoin p;
	if(!network_read(data, length, &p, "PacketPlayerJoin"))
		return;
	Player& player = admit_player(p.player_id, data + sizeof(p), length - (int)sizeof(p), p.team, p.weapon);
	player.tool = p.held_item;
	// Scores stop at the top of their range rather than wrap to negative.
	player.score = p.kills > (uint32_t)INT_MAX ? INT_MAX : (int)p.kills;
	player.color = {p.red, p.green, p.blue};
}

void network_read_PacketShortPlayerData(const uint8_t* data, int length) {
	(void)data;
	(void)length;
	log_warn("Unexpected ShortPlayerDataPacket");
}

// Death and spawn let go of the mouse buttons: a click or a hold while dead
// does nothing once the player is back.
static void own_buttons_release(void) {
	memset(mouse_held, 0, sizeof(mouse_held));
	memset(mouse_pressed, 0, sizeof(mouse_pressed));
	players[own_id].buttons = 0;
}

void network_read_PacketCreatePlayer(const uint8_t* data, int length) {
	PacketCreatePlayer p;
	if(!network_read(data, length, &p, "PacketCreatePlayer") || !network_finite("PacketCreatePlayer", {p.x, p.y, p.z}))
		return;
	Player& player = admit_player(p.player_id, data + sizeof(p), length - (int)sizeof(p), p.team, p.weapon);
	player.tool = TOOL_GUN;
	CoordsVec3 pos = coords_position_to_world(p.x, p.y, p.z);
	player.position = {pos.x, pos.y, pos.z};

	float facing = p.team == 0 ? 1.0f : -1.0f;
	player.look = {facing, 0.0f, 0.0f};
	player.look_smooth = {facing, 0.0f, 0.0f};
	player.color = {111, 111, 111};

	if(p.player_id == own_id) {
		own_buttons_release();
		network_effect_camera_spawn(p.team, pos.x, pos.y, pos.z);
		network_in_game = 1;
		network_stocks_full();
		own_previous_tool = TOOL_GUN;
		network_effect_weapon_refill();
	}
}

// Cells outside the map are left out: an action reaching past the edge still
// removes what lies inside.
static void block_remove(int x, int y, int z) {
	if(!map_inside(x, y, z))
		return;
	map_set(x, y, z, AIR);
	map_check_floating(x, y, z);
}

void network_read_PacketBlockAction(const uint8_t* data, int length) {
	PacketBlockAction p;
	if(!network_read(data, length, &p, "PacketBlockAction"))
		return;
	// A column dig or a blast centred one cell beyond the edge still reaches
	// cells inside (the server removed them); a single block there is nothing.
	bool reaches = p.action_type == 2 || p.action_type == 3;
	if(!block_near_map("PacketBlockAction", p.x, p.y, p.z, reaches ? 1 : 0))
		return;
	CoordsCell b = coords_cell_to_world(p.x, p.y, p.z);
	switch(p.action_type) {
		case 0:
			map_set(b.x, b.y, b.z, block_color(players[p.player_id].color));
			network_play_at(&sound_build, b.x + 0.5f, b.y + 0.5f, b.z + 0.5f);
			break;
		case 1:
			// The lowest layer is indestructible.
			if(b.y > 0) {
				uint32_t color = map_get(b.x, b.y, b.z);
				block_remove(b.x, b.y, b.z);
				network_effect_debris(color, b.x + 0.5f, b.y + 0.5f, b.z + 0.5f);
			}
			break;
		case 2: {
			uint32_t color = map_get(b.x, b.y, b.z);
			for(int y = b.y - 1; y <= b.y + 1; y++)
				if(y > 1)
					block_remove(b.x, y, b.z);
			if(b.y > 1 && color != AIR)
				network_effect_debris(color, b.x + 0.5f, b.y + 0.5f, b.z + 0.5f);
			break;
		}
		case 3:
			for(int y = b.y - 1; y <= b.y + 1; y++) {
				if(y <= 1)
					continue;
				for(int x = b.x - 1; x <= b.x + 1; x++)
					for(int z = b.z - 1; z <= b.z + 1; z++)
						block_remove(x, y, z);
			}
			break;
		default: break;
	}
}

void network_read_PacketBlockLine(const uint8_t* data, int length) {
	PacketBlockLine p;
	if(!network_read(data, length, &p, "PacketBlockLine"))
		return;
	if(!block_in_map("PacketBlockLine", p.sx, p.sy, p.sz) || !block_in_map("PacketBlockLine", p.ex, p.ey, p.ez))
		return;
	uint32_t color = block_color(players[p.player_id].color);
	if(p.sx == p.ex && p.sy == p.ey && p.sz == p.ez) {
		CoordsCell b = coords_cell_to_world(p.sx, p.sy, p.sz);
		map_set(b.x, b.y, b.z, color);
	} else {
		int cells[MAP_BLOCK_LINE_MAX][3];
		int count = map_block_line(p.sx, p.sy, p.sz, p.ex, p.ey, p.ez, cells);
		for(int i = count - 1; i >= 0; i--) {
			CoordsCell b = coords_cell_to_world(cells[i][0], cells[i][1], cells[i][2]);
			map_set(b.x, b.y, b.z, color);
		}
	}
	network_play_at(&sound_build, (p.sx + p.ex) / 2.0f + 0.5f, (126 - p.sz - p.ez) / 2.0f + 0.5f,
	                (p.sy + p.ey) / 2.0f + 0.5f);
}

void network_read_PacketKillAction(const uint8_t* data, int length) {
	PacketKillAction p;
	if(!network_read(data, length, &p, "PacketKillAction"))
		return;
	if(p.kill_type > 6)
		return;
	Player& victim = players[p.player_id];
	Player& killer = players[p.killer_id];

	if(p.player_id == own_id) {
		own_buttons_release();
		network_effect_camera_follow_self();
		own_death_time = clock_now();
		own_respawn_time = p.respawn_time;
		network_effect_countdown_reset();
		network_play(&sound_death);
		if(p.killer_id != p.player_id) {
			own_damage_time = own_death_time;
			own_damage_x = killer.position.x;
			own_damage_y = killer.position.y;
			own_damage_z = killer.position.z;
		}
	}

	victim.is_alive = 0;
	victim.keys = 0;
	victim.buttons = 0;
	if(p.killer_id != p.player_id && killer.score < INT_MAX)
		killer.score++;
	network_effect_kill(p.killer_id, p.player_id, p.kill_type);

	char line[256];
	switch(p.kill_type) {
		case 0:
			snprintf(line, sizeof(line), "%s killed %s (%s)", killer.name, victim.name, gun_kind(killer.gun)->name);
			break;
		case 1: snprintf(line, sizeof(line), "%s killed %s (Headshot)", killer.name, victim.name); break;
		case 2: snprintf(line, sizeof(line), "%s killed %s (Spade)", killer.name, victim.name); break;
		case 3: snprintf(line, sizeof(line), "%s killed %s (Grenade)", killer.name, victim.name); break;
		case 4: snprintf(line, sizeof(line), "%s fell to far", victim.name); break;
		case 5: snprintf(line, sizeof(line), "%s changed teams", victim.name); break;
		default: snprintf(line, sizeof(line), "%s changed weapons", victim.name); break;
	}

	if(p.player_id == own_id || p.killer_id == own_id)
		network_effect_chat(1, COLOR_RED, line);
	else if(killer.team == 0)
		network_effect_chat(1, team_color(0), line);
	else if(killer.team == 1)
		network_effect_chat(1, team_color(1), line);
}

void network_read_PacketChatMessage(const uint8_t* data, int length) {
	PacketChatMessage p;
	if(!network_read(data, length, &p, "PacketChatMessage"))
		return;
	// The text runs to its zero or, when a server leaves that out, to the end
	// of the payload; either way it is terminated here. No line is longer than
	// 255 characters, so neither is the text kept.
	char text[256];
	int text_length = std::min(length - (int)sizeof(p), (int)sizeof(text) - 1);
	memcpy(text, data + sizeof(p), (size_t)text_length);
	text[text_length] = 0;

	if(p.chat_type == 2 && p.player_id == 255) {
		// The server's reason for the disconnect that follows.
		snprintf(disconnect_reason, sizeof(disconnect_reason), "%.*s", (int)sizeof(disconnect_reason) - 1, text);
		return;
	}
	if(p.chat_type == 2) {
		network_effect_chat(0, COLOR_RED, text);
		return;
	}

	const Player& sender = players[p.player_id];
	char prefix[64];
	if(sender.is_connected) {
		const char* team = team_name(sender.team);
		char who[48];
		if(team)
			snprintf(who, sizeof(who), "%s (%s)", sender.name, team);
		else if(sender.team == TEAM_SPECTATOR)
			snprintf(who, sizeof(who), "%s (Spectator)", sender.name);
		else
			who[0] = 0;
		snprintf(prefix, sizeof(prefix), "%s: ", who);
	} else {
		snprintf(prefix, sizeof(prefix), ": ");
	}

	char line[256];
	int prefix_length = (int)strlen(prefix);
	int room = 255 - prefix_length < text_length ? 255 - prefix_length : text_length;
	snprintf(line, sizeof(line), "%s%.*s", prefix, room, text);

	unsigned int color = COLOR_WHITE;
	if(p.chat_type == 1) {
		int team = sender.is_connected ? sender.team : players[own_id].team;
		color = team == 0 || team == 1 ? team_color(team) : COLOR_NO_TEAM;
	}
	network_effect_chat(0, color, line);
}

void network_read_PacketPlayerLeft(const uint8_t* data, int length) {
	PacketPlayerLeft p;
	if(!network_read(data, length, &p, "PacketPlayerLeft"))
		return;
	Player& player = players[p.player_id];
	player.is_connected = 0;
	player.is_alive = 0;
	char line[256];
	snprintf(line, sizeof(line), "%s disconnected", player.name);
	network_effect_chat(0, COLOR_RED, line);
}

void network_read_PacketRestock(const uint8_t* data, int length) {
	(void)data;
	(void)length;
	network_stocks_full();
	network_effect_weapon_refill();
	network_play(&sound_switch);
}

void network_read_PacketFogColor(const uint8_t* data, int length) {
	PacketFogColor p;
	if(!network_read(data, length, &p, "PacketFogColor"))
		return;
	network_effect_fog(p.red, p.green, p.blue);
}

void network_read_PacketWeaponReload(const uint8_t* data, int length) {
	PacketWeaponReload p;
	if(!network_read(data, length, &p, "PacketWeaponReload"))
		return;
	if(p.player_id == own_id) {
		own_ammo = p.ammo;
		own_ammo_reserve = p.reserved;
		return;
	}
	Player& player = players[p.player_id];
	network_play_at(gun_reload_sound(player.gun), player.position.x, player.position.y, player.position.z, p.player_id);
	player.gun_magazine = p.ammo;
}

void network_read_PacketChangeWeapon(const uint8_t* data, int length) {
	PacketChangeWeapon p;
	if(!network_read(data, length, &p, "PacketChangeWeapon"))
		return;
	if(p.player_id == own_id) {
		log_warn("Unexpected ChangeWeaponPacket");
		return;
	}
	players[p.player_id].gun = p.weapon;
}

void network_read_PacketEchoRequest(const uint8_t* data, int length) {
	if(length > NETWORK_SEND_BUFFER_SIZE - 1) {
		log_warn("PacketEchoRequest of %i bytes does not fit a reply, dropped", length);
		return;
	}
	network_send(PACKET_ID_ECHO_REPLY, data, length);
}

// Said once per connection, however often a server repeats it.
static bool extensions_logged = false;

void network_read_PacketExtensions(const uint8_t* data, int length) {
	(void)data;
	(void)length;
	if(extensions_logged)
		return;
	extensions_logged = true;
	log_info("Server offers protocol extensions; none are used");
}

void network_reset_extensions(void) {
	extensions_logged = false;
}

void network_read_PacketVersionRequest(const uint8_t* data, int length) {
	(void)data;
	(void)length;
	static const char system_text[] = "Tellurin (Windows)";
	uint8_t reply[sizeof(PacketVersionInfo) + sizeof(system_text) - 1];
	PacketVersionInfo info{(uint8_t)system_text[0], 0, 1, 3};
	memcpy(reply, &info, sizeof(info));
	memcpy(reply + sizeof(info), system_text, sizeof(system_text) - 1);
	network_send(PacketVersionInfo::id, reply, (int)sizeof(reply));
}
