// The sandbox server's insides, shared by its files: the player table (clients
// and bots), the server's own copy of the map's solidity, grenades in flight,
// and the helpers that send packets. Everything here runs on the server's
// thread with SandboxServer::lock held, except the HTTP handlers
// (server_discovery.cpp), which take the lock themselves.
#pragma once

#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <enet/enet.h>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "network/network.h"
#include "server.h"

constexpr int SANDBOX_MAP_X = 512, SANDBOX_MAP_Y = 512, SANDBOX_MAP_DEPTH = 64; // wire frame

enum SandboxStage {
	STAGE_IDLE,
	STAGE_WAIT_CACHED, // PacketMapStart sent, waiting for PacketMapCached
	STAGE_CHUNKS,
	STAGE_READY, // game state sent
};

// What an active bot is doing; timers are server seconds.
struct SandboxBrain {
	float yaw = 0, target_yaw = 0, pitch = 0;
	double next_turn = 0, next_jump = 0, next_tool = 0, next_shot = 0, next_grenade = 0;
	double idle_until = 0;      // standing still until then
	double fire_until = 0;      // holding the trigger until then
	double last_shot = 0;       // for the fire delay
	double stuck_since = 0;     // pushing forward without moving since then; 0 when moving
	double jump_at = -1;        // the last jump
	float goal[2] = {256, 256}; // where it is heading (wire x, y)
	double next_goal = 0;
	int target = -1; // the player aimed at, -1 for none
	int grenades = 3;
};

struct SandboxPlayer {
	ENetPeer* peer = nullptr; // null for a bot
	bool bot = false;
	bool active = false; // a bot that walks and shoots; a test's stand-in does neither
	SandboxStage stage = STAGE_IDLE;
	size_t sent = 0;   // bytes of the map stream sent
	double waited = 0; // seconds spent waiting for PacketMapCached
	bool joined = false;
	uint8_t team = 255, weapon = 0, tool = 2;
	uint8_t color[3] = {111, 111, 111}; // blue, green, red
	char name[20] = {};
	float pos[3] = {}, look[3] = {1, 0, 0}; // wire frame

	// The game.
	bool alive = false;
	int health = 100;
	uint32_t score = 0;
	double respawn_at = 0; // while dead
	int magazine = 0, reserve = 0;
	double reload_at = 0; // the next reload step, 0 when not reloading

	// Movement of bots (wire frame), the physics the clients run for them.
	float velocity[3] = {};
	uint8_t keys = 0, buttons = 0;
	bool jump_request = false, airborne = true, wading = false;
	SandboxBrain brain;
};

struct SandboxGrenade {
	int owner;
	float fuse;   // seconds left
	float pos[3]; // wire frame
	float velocity[3];
};

struct SandboxInjected {
	int player_id;
	std::vector<uint8_t> data;
};

struct SandboxHttp;

struct SandboxServer {
	SandboxConfig config;
	ENetHost* host = nullptr;
	int port = 0;
	std::vector<uint8_t> stream; // the compressed map
	uint32_t crc = 0;
	std::thread thread;
	std::atomic<bool> running{true};
	std::atomic<bool> silent{false}; // the tick does nothing at all
	ENetSocket lan_socket = ENET_SOCKET_NULL;
	SandboxHttp* http = nullptr; // owned by server_discovery.cpp
	int http_port = 0;

	std::mutex lock; // everything below
	std::array<SandboxPlayer, SANDBOX_PLAYERS> players;
	std::vector<SandboxPacket> received;
	std::deque<SandboxInjected> injected;
	std::deque<std::pair<int, uint32_t>> kicks;
	std::vector<int> versions;
	std::map<int64_t, uint32_t> edits; // map cell index → colour or AIR
	std::vector<uint64_t> solid;       // one bit per wire cell
	std::vector<SandboxGrenade> grenades;
	std::vector<std::array<int, 3>> blasts; // where grenades went off (wire cells)
	std::mt19937 rng;
	std::array<float, 2> home[2]; // the teams' spawn fields (wire x, y)
	double last_world_update = 0;
	double last_step = 0;
};

// Weapon figures the server needs; indexed by weapon 0 rifle, 1 SMG, 2 shotgun.
struct SandboxWeapon {
	int magazine, reserve;
	float fire_delay, reload_time; // the shotgun's reload time is per shell
	int pellets;
	int damage[5]; // by hit type: torso, head, arms, legs, spade
};
const SandboxWeapon& sandbox_weapon(int weapon);

double sandbox_seconds(void);

// Sending (server.cpp).
void sandbox_send(ENetPeer* peer, const std::vector<uint8_t>& data);
void sandbox_broadcast(SandboxServer* s, const std::vector<uint8_t>& data, int except = -1);
template <typename T> std::vector<uint8_t> sandbox_packet(const T& record, const void* extra = nullptr, size_t n = 0);
// Players who exist in the game (clients that joined and bots).
inline bool sandbox_in_game(const SandboxPlayer& p) {
	return p.joined && (p.peer || p.bot);
}
int sandbox_joined_count(SandboxServer* s);

// The map (server_game.cpp): wire-frame cells.
void sandbox_map_load(SandboxServer* s, const std::vector<uint8_t>& vxl);
bool sandbox_solid(const SandboxServer* s, int x, int y, int z);
// Records an edit in map coordinates (y up) and keeps the solidity in step.
void sandbox_edit(SandboxServer* s, int x, int y, int z, uint32_t color);
// The key of a map cell (map coordinates) in the edits.
inline int64_t sandbox_cell_key(int x, int y, int z) {
	return (int64_t)x + SANDBOX_MAP_X * ((int64_t)z + SANDBOX_MAP_Y * (int64_t)y);
}
// The first solid depth of a wire column (62 and 63 are the water), or the
// map's depth when it has none.
int sandbox_top(const SandboxServer* s, int x, int y);
// Picks the teams' spawn fields once the map is loaded.
void sandbox_choose_homes(SandboxServer* s);
// A standing place on land in the team's field: wire position of the eyes.
void sandbox_spawn_point(SandboxServer* s, int team, float out[3]);

// The game (server_game.cpp).
// Spawns a player at a spawn place of its team, or at a given place.
void sandbox_spawn(SandboxServer* s, int id);
void sandbox_spawn_at(SandboxServer* s, int id, const float pos[3]);
void sandbox_hit(SandboxServer* s, int attacker, int victim, int hit_type);
void sandbox_reload_request(SandboxServer* s, int id, int magazine, int reserve);
void sandbox_throw(SandboxServer* s, int id, const PacketGrenade& grenade);
void sandbox_game_tick(SandboxServer* s, double now, float dt);

// Bots (server_bots.cpp).
bool sandbox_bot_create(SandboxServer* s, int id, int team, const float pos[3], const float look[3], bool active);
void sandbox_bots_tick(SandboxServer* s, double now, float dt);

// Ping, LAN discovery and HTTP (server_discovery.cpp).
bool sandbox_discovery_start(SandboxServer* s);
void sandbox_discovery_tick(SandboxServer* s);
void sandbox_discovery_stop(SandboxServer* s);
int sandbox_intercept(ENetHost* host, ENetEvent* event);

template <typename T> std::vector<uint8_t> sandbox_packet(const T& record, const void* extra, size_t n) {
	std::vector<uint8_t> out(1 + sizeof(T) + n);
	out[0] = T::id;
	memcpy(out.data() + 1, &record, sizeof(T));
	if(n)
		memcpy(out.data() + 1 + sizeof(T), extra, n);
	return out;
}
