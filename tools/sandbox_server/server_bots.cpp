// Bots: players without a client. Each one moves with the physics every
// client runs for remote players, from the keys it announces, so that the
// clients' copies walk where the server's does; the world updates carry its
// position and look. Active bots wander their team's half, jump, change tools,
// fire at enemies they can see and now and then throw a grenade.
#include <algorithm>
#include <cmath>

#include "server_local.h"
#include "simulation/player.h"

constexpr float PI = 3.14159265f;
constexpr float TURN_SPEED = 2.5f;     // radians per second
constexpr float SIGHT = 64.0f;         // blocks
constexpr float GRENADE_RANGE = 30.0f; // blocks
constexpr double JUMP_HOLD = 0.15;     // seconds the jump key stays down
constexpr int MAP_MARGIN = 8;          // bots keep this far from the edges

static const char* const BOT_NAMES[] = {"Ash",  "Birch",   "Cedar",   "Dune",  "Elm",  "Fern",   "Gale", "Heath",
                                        "Iris", "Juniper", "Kestrel", "Larch", "Moss", "Nettle", "Oak",  "Pine"};

static float uniform(SandboxServer* s, float lo, float hi) {
	return std::uniform_real_distribution<float>(lo, hi)(s->rng);
}

// The solid test of the movement physics (wire frame): outside the map
// sideways is solid, above it free, the bottom layer counts as the one above.
static bool clip(const SandboxServer* s, float x, float y, float z) {
	if(!(x >= 0 && x < SANDBOX_MAP_X && y >= 0 && y < SANDBOX_MAP_Y))
		return true;
	if(z < 0)
		return false;
	int i = (int)z;
	if(i == 63)
		i = 62;
	if(i >= SANDBOX_MAP_DEPTH)
		return true;
	return sandbox_solid(s, (int)x, (int)y, i);
}

// One step of the players' movement for a standing bot (no crouch, sneak or
// sprint): acceleration from the keys, friction, gravity, and the box-clip
// move with its one-block climb.
static void bot_move(const SandboxServer* s, SandboxPlayer& p, float dt) {
	float* P = p.pos;
	float* V = p.velocity;
	const float* look = p.look;
	if(p.jump_request) {
		p.jump_request = false;
		V[2] = -0.36f;
	}
	float f = p.airborne ? 0.1f * dt : dt;
	if((p.keys & (KEY_FORWARD | KEY_BACKWARD)) && (p.keys & (KEY_LEFT | KEY_RIGHT)))
		f *= 0.70710677f;
	float n = std::hypot(look[0], look[1]);
	if(p.keys & KEY_FORWARD)
		V[0] += look[0] * f, V[1] += look[1] * f;
	else if(p.keys & KEY_BACKWARD)
		V[0] -= look[0] * f, V[1] -= look[1] * f;
	if(n > 0) {
		if(p.keys & KEY_LEFT)
			V[0] += look[1] / n * f, V[1] -= look[0] / n * f;
		else if(p.keys & KEY_RIGHT)
			V[0] -= look[1] / n * f, V[1] += look[0] / n * f;
	}
	V[2] = (V[2] + dt) / (dt + 1);
	float g = p.wading ? 6 * dt + 1 : p.airborne ? dt + 1 : 4 * dt + 1;
	V[0] /= g, V[1] /= g;

	const float h = 0.9f, m = 1.35f, step = dt * 32;
	float nx = P[0] + step * V[0], ny = P[1] + step * V[1], nz = P[2] + h;
	// Whether the body fits at (x, y) from depth offset 'from' up to 'limit'.
	auto fits = [&](float x0, float y0, float x1, float y1, float from, float limit) {
		float z = from;
		while(z >= limit && !clip(s, x0, y0, nz + z) && !clip(s, x1, y1, nz + z))
			z -= 0.9f;
		return z < limit;
	};
	bool climb = false;
	float ex = V[0] < 0 ? -0.45f : 0.45f;
	if(fits(nx + ex, P[1] - 0.45f, nx + ex, P[1] + 0.45f, m, -1.36f))
		P[0] = nx;
	else if(look[2] < 0.5f && fits(nx + ex, P[1] - 0.45f, nx + ex, P[1] + 0.45f, 0.35f, -2.36f))
		P[0] = nx, climb = true;
	else
		V[0] = 0;
	float ey = V[1] < 0 ? -0.45f : 0.45f;
	if(fits(P[0] - 0.45f, ny + ey, P[0] + 0.45f, ny + ey, m, -1.36f))
		P[1] = ny;
	else if(climb)
		;
	else if(look[2] < 0.5f && fits(P[0] - 0.45f, ny + ey, P[0] + 0.45f, ny + ey, 0.35f, -2.36f))
		P[1] = ny, climb = true;
	else
		V[1] = 0;
	float z;
	if(climb) {
		V[0] *= 0.5f, V[1] *= 0.5f;
		p.airborne = true;
		nz -= 1;
		z = -1.35f;
	} else {
		p.airborne = true;
		nz += step * V[2];
		z = V[2] < 0 ? -m : m;
	}
	if(!clip(s, P[0] - 0.45f, P[1] - 0.45f, nz + z) && !clip(s, P[0] - 0.45f, P[1] + 0.45f, nz + z) &&
	   !clip(s, P[0] + 0.45f, P[1] - 0.45f, nz + z) && !clip(s, P[0] + 0.45f, P[1] + 0.45f, nz + z)) {
		P[2] = nz - h;
	} else {
		if(V[2] >= 0) {
			p.airborne = false;
			p.wading = P[2] > 61;
		}
		V[2] = 0;
	}
}

static bool line_of_sight(const SandboxServer* s, const float a[3], const float b[3]) {
	float d = std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
	int steps = (int)(d * 2);
	for(int i = 1; i < steps; i++) {
		float t = (float)i / (float)steps;
		if(sandbox_solid(s, (int)std::floor(a[0] + (b[0] - a[0]) * t), (int)std::floor(a[1] + (b[1] - a[1]) * t),
		                 (int)std::floor(a[2] + (b[2] - a[2]) * t)))
			return false;
	}
	return true;
}

// The nearest enemy in sight within 'range', or -1.
static int visible_enemy(const SandboxServer* s, int id, float range) {
	const SandboxPlayer& me = s->players[id];
	int best = -1;
	float best_d = range;
	for(int i = 0; i < SANDBOX_PLAYERS; i++) {
		const SandboxPlayer& o = s->players[i];
		if(i == id || !sandbox_in_game(o) || !o.alive || o.team > 1 || o.team == me.team)
			continue;
		float d = std::hypot(o.pos[0] - me.pos[0], o.pos[1] - me.pos[1], o.pos[2] - me.pos[2]);
		if(d < best_d && line_of_sight(s, me.pos, o.pos))
			best = i, best_d = d;
	}
	return best;
}

static void aim_at(SandboxPlayer& p, const float target[3], float error) {
	float dx = target[0] - p.pos[0], dy = target[1] - p.pos[1], dz = target[2] - p.pos[2];
	p.brain.target_yaw = p.brain.yaw = std::atan2(dy, dx) + error;
	p.brain.pitch = std::atan2(dz, std::hypot(dx, dy));
}

static void set_tool(SandboxServer* s, int id, int tool) {
	SandboxPlayer& p = s->players[id];
	if(p.tool == tool)
		return;
	p.tool = (uint8_t)tool;
	p.brain.fire_until = 0;
	sandbox_broadcast(s, sandbox_packet(PacketSetTool{(uint8_t)id, p.tool}));
}

// One shot of a bot's gun at its target, if it has one: each pellet may hit,
// less often the farther away the target is.
static void bot_fire(SandboxServer* s, int id, double now) {
	SandboxPlayer& p = s->players[id];
	const SandboxWeapon& w = sandbox_weapon(p.weapon);
	p.brain.last_shot = now;
	p.magazine--;
	int t = p.brain.target;
	if(t >= 0 && sandbox_in_game(s->players[t]) && s->players[t].alive) {
		const SandboxPlayer& o = s->players[t];
		float d = std::hypot(o.pos[0] - p.pos[0], o.pos[1] - p.pos[1], o.pos[2] - p.pos[2]);
		float chance = 0.35f * std::max(1.0f - d / SIGHT, 0.0f);
		for(int k = 0; k < w.pellets && s->players[t].alive; k++) {
			if(uniform(s, 0, 1) >= chance)
				continue;
			// Torso half the time, then legs, arms, and now and then the head.
			float r = uniform(s, 0, 1);
			int part = r < 0.5f ? 0 : r < 0.7f ? 3 : r < 0.9f ? 2 : 1;
			sandbox_hit(s, id, t, part);
		}
	}
	if(p.magazine <= 0) {
		p.brain.fire_until = 0;
		if(p.reserve <= 0)
			p.reserve = w.reserve;
		p.reload_at = now + w.reload_time;
	}
}

static void throw_grenade(SandboxServer* s, int id, const float target[3]) {
	SandboxPlayer& p = s->players[id];
	float dx = target[0] - p.pos[0], dy = target[1] - p.pos[1];
	float d = std::hypot(dx, dy);
	// A lob: the flight time of a throw at speed about 1 block per 1/32 s.
	float speed = std::clamp(d / 40.0f, 0.4f, 1.0f);
	PacketGrenade g{(uint8_t)id, 2.5f, p.pos[0], p.pos[1], p.pos[2], dx / d * speed, dy / d * speed, -0.45f};
	p.brain.grenades--;
	sandbox_throw(s, id, g);
}

static void think(SandboxServer* s, int id, double now, float dt) {
	SandboxPlayer& p = s->players[id];
	SandboxBrain& b = p.brain;
	bool firing = now < b.fire_until && p.tool == TOOL_GUN && p.reload_at == 0 && p.magazine > 0;

	// Where to go: a place between the own field and the enemy's, where the
	// teams meet; a new one once there.
	const std::array<float, 2>&home = s->home[p.team == 1], &enemy = s->home[p.team != 1];
	float to_goal = std::hypot(b.goal[0] - p.pos[0], b.goal[1] - p.pos[1]);
	if(to_goal < 8 || now >= b.next_goal) {
		float t = uniform(s, 0, 0.6f);
		b.goal[0] = home[0] + (enemy[0] - home[0]) * t + uniform(s, -20, 20);
		b.goal[1] = home[1] + (enemy[1] - home[1]) * t + uniform(s, -20, 20);
		b.next_goal = now + uniform(s, 15, 30);
	}
	if(now >= b.next_turn) {
		b.target_yaw = std::atan2(b.goal[1] - p.pos[1], b.goal[0] - p.pos[0]) + uniform(s, -0.8f, 0.8f);
		b.next_turn = now + uniform(s, 2, 6);
		if(uniform(s, 0, 1) < 0.2f)
			b.idle_until = now + uniform(s, 0.5f, 2);
		b.pitch = uniform(s, -0.15f, 0.15f);
	}
	// Water, or the map's edge, ahead: stop and turn away; in the water
	// already: back to the own field.
	float ax = p.pos[0] + std::cos(b.yaw) * 3, ay = p.pos[1] + std::sin(b.yaw) * 3;
	if(p.wading) {
		b.target_yaw = std::atan2(home[1] - p.pos[1], home[0] - p.pos[0]);
		b.next_turn = now + 3;
	} else if(ax < MAP_MARGIN || ax >= SANDBOX_MAP_X - MAP_MARGIN || ay < MAP_MARGIN ||
	          ay >= SANDBOX_MAP_Y - MAP_MARGIN || sandbox_top(s, (int)ax, (int)ay) >= 61) {
		if(std::abs(std::remainder(b.target_yaw - b.yaw, 2 * PI)) < PI / 2)
			b.target_yaw = b.yaw + PI + uniform(s, -0.5f, 0.5f);
		b.next_turn = now + 2;
		b.idle_until = std::max(b.idle_until, now + 0.2);
	}

	// Tools: mostly the gun.
	if(now >= b.next_tool) {
		float r = uniform(s, 0, 1);
		set_tool(s, id, r < 0.6f ? TOOL_GUN : r < 0.75f ? TOOL_SPADE : r < 0.9f ? TOOL_BLOCK : TOOL_GRENADE);
		b.next_tool = now + uniform(s, 6, 14);
	}

	// Shooting: at the nearest enemy in sight, else now and then at nothing.
	if(p.tool == TOOL_GUN && now >= b.next_shot && p.reload_at == 0) {
		b.target = visible_enemy(s, id, SIGHT);
		if(b.target >= 0 || uniform(s, 0, 1) < 0.3f) {
			b.fire_until = now + uniform(s, 0.4f, 1.2f);
			b.idle_until = std::max(b.idle_until, b.fire_until);
		}
		b.next_shot = now + uniform(s, 2, 5);
	}
	if(firing && b.target >= 0 && s->players[b.target].alive)
		aim_at(p, s->players[b.target].pos, uniform(s, -0.02f, 0.02f));
	if(firing && now - b.last_shot >= sandbox_weapon(p.weapon).fire_delay)
		bot_fire(s, id, now);
	firing = now < b.fire_until && p.tool == TOOL_GUN && p.reload_at == 0 && p.magazine > 0;

	// The spade swings now and then; a grenade goes to an enemy in range.
	bool swinging = p.tool == TOOL_SPADE && std::fmod(now, 4.0) < 1.0;
	if(p.tool == TOOL_GRENADE && now >= b.next_grenade) {
		int t = b.grenades > 0 ? visible_enemy(s, id, GRENADE_RANGE) : -1;
		if(t >= 0) {
			aim_at(p, s->players[t].pos, 0);
			throw_grenade(s, id, s->players[t].pos);
		}
		b.next_grenade = now + uniform(s, 3, 6);
	}

	// Walking, and jumping when stuck or now and then.
	bool walking = now >= b.idle_until && !firing;
	float speed = std::hypot(p.velocity[0], p.velocity[1]);
	if(walking && speed < 0.02f) {
		if(b.stuck_since == 0)
			b.stuck_since = now;
	} else {
		b.stuck_since = 0;
	}
	bool jump = false;
	if(b.stuck_since > 0 && now - b.stuck_since > 0.4 && !p.airborne)
		jump = true;
	if(b.stuck_since > 0 && now - b.stuck_since > 1.5) {
		b.target_yaw = b.yaw + PI + uniform(s, -1, 1);
		b.stuck_since = 0;
	}
	if(now >= b.next_jump) {
		jump = !p.airborne;
		b.next_jump = now + uniform(s, 3, 10);
	}

	float turn = (float)std::remainder(b.target_yaw - b.yaw, 2 * PI);
	float max_turn = TURN_SPEED * dt;
	b.yaw += std::clamp(turn, -max_turn, max_turn);
	p.look[0] = std::cos(b.yaw) * std::cos(b.pitch);
	p.look[1] = std::sin(b.yaw) * std::cos(b.pitch);
	p.look[2] = std::sin(b.pitch);

	uint8_t keys = walking ? KEY_FORWARD : 0;
	if(jump) {
		p.jump_request = true;
		b.jump_at = now;
	}
	// The key stays down a moment, as a player's would: the clients take a
	// jump from the packet that sets the bit and drop it on one that clears it.
	if(now - b.jump_at < JUMP_HOLD)
		keys |= KEY_JUMP;
	if(keys != p.keys) {
		p.keys = keys;
		sandbox_broadcast(s, sandbox_packet(PacketInputData{(uint8_t)id, keys}));
	}
	uint8_t buttons = firing || swinging ? BUTTON_PRIMARY : 0;
	if(buttons != p.buttons) {
		p.buttons = buttons;
		sandbox_broadcast(s, sandbox_packet(PacketWeaponInput{(uint8_t)id, buttons}));
	}
}

bool sandbox_bot_create(SandboxServer* s, int id, int team, const float pos[3], const float look[3], bool active) {
	if(id < SANDBOX_PEERS || id >= SANDBOX_PLAYERS || sandbox_in_game(s->players[id]) || team < 0 || team > 1)
		return false;
	SandboxPlayer& p = s->players[id];
	p = SandboxPlayer();
	p.bot = true;
	p.active = active;
	p.joined = true;
	p.team = (uint8_t)team;
	int k = id - SANDBOX_PEERS;
	p.weapon = active ? (uint8_t)(k / 2 % 3) : 0;
	if(active)
		snprintf(p.name, sizeof(p.name), "%s", BOT_NAMES[k % 16]);
	else
		snprintf(p.name, sizeof(p.name), "Bot %i", id);
	// Block colours in the team's hue: blue, green, red bytes.
	uint8_t colors[2][3] = {{200, 90, 60}, {60, 170, 70}};
	memcpy(p.color, colors[team], 3);
	sandbox_spawn_at(s, id, pos);
	memcpy(p.look, look, 12);
	p.brain.yaw = p.brain.target_yaw = std::atan2(p.look[1], p.look[0]);
	double now = sandbox_seconds();
	p.brain.next_turn = now + uniform(s, 0.5f, 2);
	p.brain.next_jump = now + uniform(s, 3, 10);
	p.brain.next_tool = now + uniform(s, 6, 14);
	p.brain.next_shot = now + uniform(s, 1, 4);
	return true;
}

void sandbox_bots_tick(SandboxServer* s, double now, float dt) {
	for(int id = SANDBOX_PEERS; id < SANDBOX_PLAYERS; id++) {
		SandboxPlayer& p = s->players[id];
		if(!p.bot || !p.joined || !p.alive)
			continue;
		if(p.active)
			think(s, id, now, dt);
		bot_move(s, p, dt);
	}
}
