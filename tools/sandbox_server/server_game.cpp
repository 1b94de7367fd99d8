// The sandbox's game rules: its own map (solidity only, in the wire frame),
// spawn places, damage and kills, respawns, reloads and grenades.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "server_local.h"
#include "simulation/player.h"
#include "world/map.h"

// Damage by hit type (0 torso, 1 head, 2 arms, 3 legs, 4 spade); the shotgun's
// is per pellet, eight to a shot.
static const SandboxWeapon WEAPONS[3] = {
    {10, 50, 0.5f, 2.5f, 1, {49, 100, 33, 33, 80}},
    {30, 120, 0.1f, 2.5f, 1, {29, 75, 18, 18, 80}},
    {6, 48, 1.0f, 0.5f, 8, {27, 37, 16, 16, 80}},
};

const SandboxWeapon& sandbox_weapon(int weapon) {
	return WEAPONS[weapon >= 0 && weapon < 3 ? weapon : 0];
}

// Grenades hurt 100 within GRENADE_FULL blocks of the middle of the body (one
// at the feet kills), falling off linearly to 0 at GRENADE_REACH.
constexpr float GRENADE_FULL = 2.0f, GRENADE_REACH = 8.0f;
// The spade reaches 4 blocks; a little more is allowed for lag.
constexpr float SPADE_REACH = 6.0f;

enum {
	KILL_WEAPON = 0,
	KILL_HEADSHOT = 1,
	KILL_SPADE = 2,
	KILL_GRENADE = 3,
};

static size_t cell_bit(int x, int y, int z) {
	return (size_t)x + SANDBOX_MAP_X * ((size_t)y + SANDBOX_MAP_Y * (size_t)z);
}

bool sandbox_solid(const SandboxServer* s, int x, int y, int z) {
	if(x < 0 || x >= SANDBOX_MAP_X || y < 0 || y >= SANDBOX_MAP_Y || z < 0 || z >= SANDBOX_MAP_DEPTH)
		return false;
	size_t bit = cell_bit(x, y, z);
	return s->solid[bit / 64] >> (bit % 64) & 1;
}

static void set_air(SandboxServer* s, int x, int y, int z) {
	size_t bit = cell_bit(x, y, z);
	s->solid[bit / 64] &= ~(1ull << (bit % 64));
}

void sandbox_edit(SandboxServer* s, int x, int y, int z, uint32_t color) {
	if(x < 0 || x >= SANDBOX_MAP_X || z < 0 || z >= SANDBOX_MAP_Y || y < 0 || y >= SANDBOX_MAP_DEPTH)
		return;
	s->edits[sandbox_cell_key(x, y, z)] = color;
	// Wire cell (x, z, 63 - y).
	size_t bit = cell_bit(x, z, SANDBOX_MAP_DEPTH - 1 - y);
	if(color == AIR)
		s->solid[bit / 64] &= ~(1ull << (bit % 64));
	else
		s->solid[bit / 64] |= 1ull << (bit % 64);
}

// Only which cells are solid matters here, so the image is read for its air
// runs: every column is solid except from the top (or a span's air start) to
// the span's first coloured voxel. A truncated image leaves the rest solid.
void sandbox_map_load(SandboxServer* s, const std::vector<uint8_t>& vxl) {
	s->solid.assign((size_t)SANDBOX_MAP_X * SANDBOX_MAP_Y * SANDBOX_MAP_DEPTH / 64, ~0ull);
	size_t pos = 0;
	for(int y = 0; y < SANDBOX_MAP_Y; y++)
		for(int x = 0; x < SANDBOX_MAP_X; x++) {
			int air_from = 0;
			while(pos + 4 <= vxl.size()) {
				int n = vxl[pos], top = vxl[pos + 1], end = vxl[pos + 2];
				for(int z = air_from; z < top && z < SANDBOX_MAP_DEPTH; z++)
					set_air(s, x, y, z);
				if(n == 0) {
					pos += 4 * (size_t)(std::max(end - top + 1, 0) + 1);
					break;
				}
				pos += 4 * (size_t)n;
				if(pos + 4 > vxl.size())
					break;
				air_from = vxl[pos + 3];
			}
		}
}

int sandbox_top(const SandboxServer* s, int x, int y) {
	for(int z = 0; z < SANDBOX_MAP_DEPTH; z++)
		if(sandbox_solid(s, x, y, z))
			return z;
	return SANDBOX_MAP_DEPTH;
}

// Where a player can stand: ground, not water, a tree top or a roof. The
// column is solid for three cells below its top, its 3 x 3 neighbours' tops
// are within a block, and it is a few blocks above the water. The depth of
// the top, or -1.
static int standable(const SandboxServer* s, int x, int y) {
	if(x < 1 || x >= SANDBOX_MAP_X - 1 || y < 1 || y >= SANDBOX_MAP_Y - 1)
		return -1;
	int top = sandbox_top(s, x, y);
	if(top < 2 || top > 58)
		return -1;
	for(int dy = -1; dy <= 1; dy++)
		for(int dx = -1; dx <= 1; dx++) {
			int t = sandbox_top(s, x + dx, y + dy);
			if(std::abs(t - top) > 1 || !sandbox_solid(s, x + dx, y + dy, t + 1) ||
			   !sandbox_solid(s, x + dx, y + dy, t + 2))
				return -1;
		}
	return top;
}

constexpr int HOME_RADIUS = 24;

// The teams' home fields, one in each half of the map (x below or above the
// middle), well away from its edges: mostly standable ground, and of such
// fields the two nearest each other while still 96 blocks apart, so that the
// teams meet soon.
void sandbox_choose_homes(SandboxServer* s) {
	std::vector<std::array<float, 2>> fields[2];
	for(int y = 64; y <= SANDBOX_MAP_Y - 64; y += 16)
		for(int x = 64; x <= SANDBOX_MAP_X - 64; x += 16) {
			int land = 0, samples = 0;
			for(int dy = -HOME_RADIUS; dy <= HOME_RADIUS; dy += 6)
				for(int dx = -HOME_RADIUS; dx <= HOME_RADIUS; dx += 6)
					samples++, land += standable(s, x + dx, y + dy) >= 0;
			if(land * 4 >= samples * 3)
				fields[x >= SANDBOX_MAP_X / 2].push_back({(float)x, (float)y});
		}
	s->home[0] = {96, 256};
	s->home[1] = {416, 256};
	float best = 1e9f;
	for(const auto& a : fields[0])
		for(const auto& b : fields[1]) {
			float d = std::hypot(a[0] - b[0], a[1] - b[1]);
			if(d >= 96 && d < best)
				best = d, s->home[0] = a, s->home[1] = b;
		}
}

void sandbox_spawn_point(SandboxServer* s, int team, float out[3]) {
	if(s->config.fixed_spawns) {
		memcpy(out, s->config.spawns[team == 1], 12);
		return;
	}
	const std::array<float, 2>& home = s->home[team == 1];
	std::uniform_int_distribution<int> offset(-HOME_RADIUS, HOME_RADIUS);
	for(int tries = 0; tries < 500; tries++) {
		int x = (int)home[0] + offset(s->rng), y = (int)home[1] + offset(s->rng);
		int top = standable(s, x, y);
		if(top < 0)
			continue;
		// Eyes 2.25 above the feet, dropped from a little higher.
		out[0] = x + 0.5f, out[1] = y + 0.5f, out[2] = top - 2.5f;
		return;
	}
	out[0] = home[0], out[1] = home[1], out[2] = 0.0f;
}

void sandbox_spawn(SandboxServer* s, int id) {
	float pos[3];
	sandbox_spawn_point(s, s->players[id].team, pos);
	sandbox_spawn_at(s, id, pos);
}

void sandbox_spawn_at(SandboxServer* s, int id, const float pos[3]) {
	SandboxPlayer& c = s->players[id];
	memcpy(c.pos, pos, 12);
	c.look[0] = c.team == 0 ? 1.0f : -1.0f, c.look[1] = 0, c.look[2] = 0;
	c.velocity[0] = c.velocity[1] = c.velocity[2] = 0;
	c.alive = c.team <= 1;
	c.health = 100;
	const SandboxWeapon& w = sandbox_weapon(c.weapon);
	c.magazine = w.magazine, c.reserve = w.reserve;
	c.reload_at = 0;
	c.tool = TOOL_GUN;
	c.keys = c.buttons = 0;
	c.brain.grenades = 3;
	if(s->config.log_events)
		printf("%s spawns on team %i at (%.1f, %.1f, %.1f)\n", c.name, c.team, pos[0], pos[1], pos[2]);
	PacketCreatePlayer p{(uint8_t)id, c.weapon, c.team, c.pos[0], c.pos[1], c.pos[2]};
	sandbox_broadcast(s, sandbox_packet(p, c.name, strlen(c.name) + 1));
}

static void kill_player(SandboxServer* s, int killer, int victim, int kind) {
	SandboxPlayer& v = s->players[victim];
	v.alive = false;
	v.health = 0;
	v.keys = v.buttons = 0;
	v.reload_at = 0;
	v.respawn_at = sandbox_seconds() + s->config.respawn_seconds;
	if(killer != victim)
		s->players[killer].score++;
	if(s->config.log_events)
		printf("%s killed %s (kind %i)\n", s->players[killer].name, v.name, kind);
	int respawn = (int)std::ceil(std::clamp(s->config.respawn_seconds, 0.0, 255.0));
	sandbox_broadcast(
	    s, sandbox_packet(PacketKillAction{(uint8_t)victim, (uint8_t)killer, (uint8_t)kind, (uint8_t)respawn}));
}

// Takes damage from a source (wire position); kills at 0.
static void damage(SandboxServer* s, int attacker, int victim, int amount, int kind, const float from[3]) {
	SandboxPlayer& v = s->players[victim];
	v.health = std::max(v.health - amount, 0);
	if(v.peer)
		sandbox_send(v.peer, sandbox_packet(PacketSetHp{(uint8_t)v.health, 1, from[0], from[1], from[2]}));
	if(v.health == 0)
		kill_player(s, attacker, victim, kind);
}

static bool fighting(const SandboxPlayer& p) {
	return sandbox_in_game(p) && p.alive && p.team <= 1;
}

void sandbox_hit(SandboxServer* s, int attacker, int victim, int hit_type) {
	if(attacker < 0 || attacker >= SANDBOX_PLAYERS || victim < 0 || victim >= SANDBOX_PLAYERS || hit_type > 4)
		return;
	SandboxPlayer &a = s->players[attacker], &v = s->players[victim];
	// No friendly fire, and a hit needs the tool that makes it.
	if(victim == attacker || !fighting(a) || !fighting(v) || a.team == v.team)
		return;
	if(hit_type == 4) {
		float d = std::hypot(a.pos[0] - v.pos[0], a.pos[1] - v.pos[1], a.pos[2] - v.pos[2]);
		if(a.tool != TOOL_SPADE || d > SPADE_REACH)
			return;
	} else if(a.tool != TOOL_GUN) {
		return;
	}
	int kind = hit_type == 4 ? KILL_SPADE : hit_type == 1 ? KILL_HEADSHOT : KILL_WEAPON;
	damage(s, attacker, victim, sandbox_weapon(a.weapon).damage[hit_type], kind, a.pos);
}

void sandbox_reload_request(SandboxServer* s, int id, int magazine, int reserve) {
	SandboxPlayer& p = s->players[id];
	if(!p.alive || p.reload_at > 0)
		return;
	// The client's counts, within what its weapon can hold.
	const SandboxWeapon& w = sandbox_weapon(p.weapon);
	p.magazine = std::min(magazine, w.magazine);
	p.reserve = std::min(reserve, w.reserve);
	if(p.magazine < w.magazine && p.reserve > 0)
		p.reload_at = sandbox_seconds() + w.reload_time;
}

// A reload step is due: the rifle and the SMG fill the magazine at once, the
// shotgun takes one shell per step until it is full or the reserve is empty.
// Everybody hears it and learns the new magazine.
static void reload_step(SandboxServer* s, int id) {
	SandboxPlayer& p = s->players[id];
	const SandboxWeapon& w = sandbox_weapon(p.weapon);
	int n = std::min(w.pellets > 1 ? 1 : w.magazine - p.magazine, p.reserve);
	p.magazine += n, p.reserve -= n;
	p.reload_at = p.magazine < w.magazine && p.reserve > 0 && w.pellets > 1 ? p.reload_at + w.reload_time : 0;
	sandbox_broadcast(s, sandbox_packet(PacketWeaponReload{(uint8_t)id, (uint8_t)p.magazine, (uint8_t)p.reserve}));
}

void sandbox_throw(SandboxServer* s, int id, const PacketGrenade& g) {
	// Copied out of the packed record: its floats are not aligned.
	float f[7] = {g.fuse_length, g.x, g.y, g.z, g.vx, g.vy, g.vz};
	for(float v : f)
		if(!std::isfinite(v))
			return;
	// The thrower's client shows its own grenade already.
	sandbox_broadcast(s, sandbox_packet(g), id);
	float fuse = std::clamp(f[0], 0.0f, 10.0f);
	s->grenades.push_back({id, fuse, {f[1], f[2], f[3]}, {f[4], f[5], f[6]}});
}

// What stops a grenade: outside the map sideways nothing; above the map
// nothing; the bottom (water) layer counts as the layer above it.
static bool grenade_blocked(const SandboxServer* s, float fx, float fy, float fz) {
	if(!(fx >= 0 && fx < SANDBOX_MAP_X && fy >= 0 && fy < SANDBOX_MAP_Y) || !(fz >= 0))
		return false;
	if(fz >= SANDBOX_MAP_DEPTH)
		return true;
	int z = (int)fz;
	return sandbox_solid(s, (int)fx, (int)fy, z == 63 ? 62 : z);
}

// The clients' grenade step, so that the blast happens where they see it.
static void grenade_move(const SandboxServer* s, SandboxGrenade& g, float dt) {
	float old[3] = {g.pos[0], g.pos[1], g.pos[2]};
	g.velocity[2] += dt;
	for(int a = 0; a < 3; a++)
		g.pos[a] += g.velocity[a] * 32.0f * dt;
	if(std::floor(g.pos[2]) < 0 || !grenade_blocked(s, g.pos[0], g.pos[1], g.pos[2]))
		return;
	int n[3], o[3];
	for(int a = 0; a < 3; a++)
		n[a] = (int)std::floor(g.pos[a]), o[a] = (int)std::floor(old[a]);
	auto blocked = [&](int x, int y, int z) { return grenade_blocked(s, (float)x, (float)y, (float)z); };
	if(n[2] != o[2] && ((n[0] == o[0] && n[1] == o[1]) || !blocked(n[0], n[1], o[2])))
		g.velocity[2] = -g.velocity[2];
	else if(n[0] != o[0] && ((n[1] == o[1] && n[2] == o[2]) || !blocked(o[0], n[1], n[2])))
		g.velocity[0] = -g.velocity[0];
	else if(n[1] != o[1] && ((n[0] == o[0] && n[2] == o[2]) || !blocked(n[0], o[1], n[2])))
		g.velocity[1] = -g.velocity[1];
	for(int a = 0; a < 3; a++)
		g.pos[a] = old[a], g.velocity[a] *= 0.36f;
}

static void explode(SandboxServer* s, const SandboxGrenade& g) {
	int x = (int)std::floor(g.pos[0]), y = (int)std::floor(g.pos[1]), z = (int)std::floor(g.pos[2]);
	// The blast the clients apply for action 3: 3 x 3 x 3 cells, the two
	// bottom layers spared.
	CoordsCell b = coords_cell_to_world(x, y, z);
	for(int h = b.y - 1; h <= b.y + 1; h++)
		for(int dx = -1; dx <= 1; dx++)
			for(int dz = -1; dz <= 1; dz++)
				if(h > 1 && sandbox_solid(s, b.x + dx, b.z + dz, 63 - h))
					sandbox_edit(s, b.x + dx, h, b.z + dz, AIR);
	sandbox_broadcast(s, sandbox_packet(PacketBlockAction{(uint8_t)g.owner, 3, x, y, z}));
	s->blasts.push_back({x, y, z});
	// The thrower may be gone or have changed sides since; the blast still
	// hurts his own team only when it is himself.
	const SandboxPlayer& owner = s->players[g.owner];
	for(int i = 0; i < SANDBOX_PLAYERS; i++) {
		const SandboxPlayer& p = s->players[i];
		if(!fighting(p) || (i != g.owner && sandbox_in_game(owner) && owner.team == p.team))
			continue;
		// From the middle of the body, 0.9 below the eyes.
		float d = std::hypot(p.pos[0] - g.pos[0], p.pos[1] - g.pos[1], p.pos[2] + 0.9f - g.pos[2]);
		if(d >= GRENADE_REACH)
			continue;
		float f = std::clamp((GRENADE_REACH - d) / (GRENADE_REACH - GRENADE_FULL), 0.0f, 1.0f);
		int amount = (int)std::ceil(100.0f * f);
		if(amount > 0)
			damage(s, g.owner, i, amount, KILL_GRENADE, g.pos);
	}
}

void sandbox_game_tick(SandboxServer* s, double now, float dt) {
	for(int i = 0; i < SANDBOX_PLAYERS; i++) {
		SandboxPlayer& p = s->players[i];
		if(!sandbox_in_game(p))
			continue;
		if(!p.alive && p.team <= 1 && now >= p.respawn_at)
			sandbox_spawn(s, i);
		if(p.alive && p.reload_at > 0 && now >= p.reload_at)
			reload_step(s, i);
	}
	// Grenades move in steps of at most 1/60 s, as a client at 60 frames a
	// second moves its copies.
	for(size_t i = 0; i < s->grenades.size();) {
		SandboxGrenade& g = s->grenades[i];
		for(float left = dt; left > 0; left -= 1.0f / 60) {
			float step = std::min(left, 1.0f / 60);
			g.fuse -= step;
			if(g.fuse < 0)
				break;
			grenade_move(s, g, step);
		}
		if(g.fuse < 0) {
			SandboxGrenade done = g;
			s->grenades.erase(s->grenades.begin() + (long)i);
			explode(s, done);
		} else {
			i++;
		}
	}
}
