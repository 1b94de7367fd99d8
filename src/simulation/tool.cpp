/*
 * Turns held buttons into tool actions: spade swings for every player, replayed shots for remote
 * ones and block building for the local one. A scan decides what a swing or shot meets; sounds and
 * particles follow for anyone, while map damage, block counts and the gun_sends callbacks are
 * reserved for the local player. Pacing rests on time stamps in the Player record. block_time is
 * shared, so placing a block or lowering the tool also holds back the spade.
 */
#include "simulation/tool.h"

#include <cmath>

#include "platform/window.h"
#include "simulation/camera.h"
#include "simulation/gun.h"
#include "simulation/hit.h"
#include "simulation/particle.h"
#include "simulation/ray.h"
#include "simulation/tracer.h"
#include "sound/sound.h"

constexpr float SPADE_RANGE = 4.0f;
constexpr float BLOW_INTERVAL = 0.2f;
constexpr float DIG_INTERVAL = 1.0f;
constexpr int SPADE_DAMAGE = 50;
constexpr int SPADE_HIT_TYPE = 4;
constexpr int BLOCKS_MAX = 50;
constexpr float REACH_SQUARED = 25.0f;
constexpr float LOWERED_TIME = 0.3f;

enum {
	BLOCK_BUILD = 0,
	BLOCK_DESTROY = 1,
	BLOCK_DIG = 2,
};

enum {
	SPADE_IDLE = 0,
	SPADE_BLOW = 1,
	SPADE_DIG = 2,
};

static void spade_blow(Player* p, int id, bool local) {
	HitResult hit;
	hit_scan_player(&hit, id, SPADE_RANGE);
	if(hit.type == HIT_BLOCK) {
		int x = (int)hit.pos[0], y = (int)hit.pos[1], z = (int)hit.pos[2];
		// Read before the damage below, so the chips take the colour the block had when it was
		// struck.
		uint32_t color = map_get(x, y, z);
		gun_play(&sound_hitground, SOUND_WORLD, x + 0.5f, y + 0.5f, z + 0.5f);
		// The order of the test matters: for a remote player it stops at local, so the blow shows
		// chips but leaves the map undamaged.
		if(local && map_damage_block(x, y, z, SPADE_DAMAGE) >= 100) {
			if(gun_sends.block_action)
				gun_sends.block_action(BLOCK_DESTROY, x, y, z);
			// The spade gives back the block it breaks.
			if(own_blocks < BLOCKS_MAX)
				own_blocks++;
		} else {
			particle_spawn_chips(color, hit.prev[0], hit.prev[1], hit.prev[2], 4);
		}
	} else if(hit.type == HIT_PLAYER) {
		gun_play(&sound_spade_whack, SOUND_WORLD, p->position.x, p->position.y, p->position.z);
		gun_blood(&players[hit.player], hit_part_index(hit.parts));
		if(local && gun_sends.hit)
			gun_sends.hit(hit.player, SPADE_HIT_TYPE);
	} else {
		gun_play(&sound_spade_woosh, SOUND_WORLD, p->position.x, p->position.y, p->position.z);
	}
	p->tool_action = SPADE_BLOW;
	p->tool_active = 1;
	p->tool_time = clock_now();
}

// The first second after pressing only starts the swing; each later one digs.
static void spade_dig(Player* p, int id, bool local) {
	// tool_active is still 0 on a fresh press, so that call only stamps the time. Coming from a
	// held blow without a release it is already 1, and the first call digs.
	if(p->tool_active) {
		HitResult hit;
		hit_scan_player(&hit, id, SPADE_RANGE);
		if(hit.type == HIT_BLOCK) {
			int x = (int)hit.pos[0], y = (int)hit.pos[1], z = (int)hit.pos[2];
			gun_play(&sound_hitground, SOUND_WORLD, x + 0.5f, y + 0.5f, z + 0.5f);
			if(local && gun_sends.block_action)
				gun_sends.block_action(BLOCK_DIG, x, y, z);
		} else {
			gun_play(&sound_spade_woosh, SOUND_WORLD, p->position.x, p->position.y, p->position.z);
		}
	}
	p->tool_action = SPADE_DIG;
	p->tool_active = 1;
	p->tool_time = clock_now();
}

void tool_update(Player* p, int id) {
	uint8_t held = p->buttons & (BUTTON_PRIMARY | BUTTON_SECONDARY);
	if(!held) {
		p->tool_active = 0;
		// tool_time is kept after a blow, so rapid clicking cannot beat BLOW_INTERVAL. After a dig
		// it is zeroed instead, so the next press need not wait out the previous swing.
		if(p->tool_action == SPADE_BLOW)
			p->tool_action = SPADE_IDLE;
		if(p->tool_action == SPADE_DIG)
			p->tool_time = 0.0f;
	}
	float now = clock_now();
	if(!p->is_alive || p->tool != TOOL_SPADE || !held || now - p->block_time < TOOL_REST_TIME)
		return;
	bool local = id == own_id;
	if((p->buttons & BUTTON_PRIMARY) && now - p->tool_time > BLOW_INTERVAL)
		spade_blow(p, id, local);
	// With both buttons held the blow wins: it has just renewed tool_time, so the dig's full
	// second never builds up.
	if((p->buttons & BUTTON_SECONDARY) && now - p->tool_time > DIG_INTERVAL)
		spade_dig(p, id, local);
}

void tool_remote_shot(Player* p, int id) {
	if(id == own_id || !p->is_alive || p->tool != TOOL_GUN || !(p->buttons & BUTTON_PRIMARY))
		return;
	float now = clock_now();
	if(!(now - p->gun_shot_time > gun_fire_delay(p->gun)) || p->gun_magazine <= 0)
		return;
	// The round is spent and the sound and casing are made before the look is checked, so a shot
	// without a usable direction still counts against the magazine and the fire delay.
	p->gun_magazine--;
	p->gun_shot_time = now;
	gun_play(gun_shot_sound(p->gun), SOUND_WORLD, p->position.x, p->position.y, p->position.z, id);
	particle_spawn_casing(p);

	// The server's look need not be a unit vector; without a direction there
	// is nothing to trace.
	float d[3] = {p->look.x, p->look.y, p->look.z};
	float length = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
	if(!(length > 0.0f) || !std::isfinite(length))
		return;
	for(float& c : d)
		c /= length;
	// Scatter changes d in place after normalising, so the scan and both tracers follow the same
	// deflected line.
	gun_scatter(p, d);
	float origin[3];
	hit_eye_origin(p, origin);
	HitResult hit;
	hit_scan(&hit, id, origin, d, GUN_SHOT_RANGE);
	if(hit.type == HIT_BLOCK)
		particle_spawn_chips(map_get((int)hit.pos[0], (int)hit.pos[1], (int)hit.pos[2]), hit.prev[0], hit.prev[1],
		                     hit.prev[2], 4);
	else if(hit.type == HIT_PLAYER)
		gun_bullet_hit(hit.player, hit_part_index(hit.parts));
	tracer_add_for_player(d, p);
	tracer_add(p->gun, origin[0], origin[1], origin[2], d[0], d[1], d[2]);
}

static float camera_distance_squared(const int cell[3]) {
	float dx = cell[0] - camera_pos_x, dy = cell[1] - camera_pos_y, dz = cell[2] - camera_pos_z;
	return dx * dx + dy * dy + dz * dz;
}

bool tool_placement_cell(int cell[3]) {
	const RayCell* c = camera_pick_block(0);
	if(!c || c->y <= 1)
		return false;
	// Copied out because the ray result is a single shared instance. The cell is filled even when
	// the reach test then returns false.
	cell[0] = c->x;
	cell[1] = c->y;
	cell[2] = c->z;
	// Reach is measured to the cell's lowest corner. From a camera at 10.5, 20.5, 10.5, cell 14,
	// 20, 13 gives 12.25 + 0.25 + 6.25 = 18.75 and passes; x = 15 gives 26.75 and fails.
	return camera_distance_squared(cell) < REACH_SQUARED;
}

void tool_build_update(void) {
	Player* p = &players[own_id];
	float now = clock_now();
	if(!(p->buttons & BUTTON_PRIMARY) || p->tool != TOOL_BLOCK || now - p->block_time < TOOL_REST_TIME ||
	   own_blocks <= 0)
		return;
	int cell[3];
	if(!tool_placement_cell(cell))
		return;
	// Never into the two cells the viewer stands in.
	int cx = (int)camera_pos_x, cy = (int)camera_pos_y, cz = (int)camera_pos_z;
	if(cell[0] == cx && cell[2] == cz && (cell[1] == cy || cell[1] == cy - 1))
		return;
	p->block_time = now;
	own_blocks--;
	if(gun_sends.block_action)
		gun_sends.block_action(BLOCK_BUILD, cell[0], cell[1], cell[2]);
}

int tool_outline(bool drag, const int drag_start[3], ToolOutline out[MAP_BLOCK_LINE_MAX]) {
	const Player* p = &players[own_id];
	if(p->tool != TOOL_BLOCK || (p->keys & KEY_SPRINT) || camera_mode != CAMERA_FIRST_PERSON)
		return 0;
	int target[3];
	if(!tool_placement_cell(target))
		return 0;
	if(drag && (p->buttons & BUTTON_SECONDARY)) {
		int cells[MAP_BLOCK_LINE_MAX][3];
		int n = map_block_line_cells(drag_start, target, cells);
		// Filled backwards, while i still counts from the start for the colour. With five cells
		// and three blocks, out holds cells 4 to 0 and only cells 2, 1 and 0 are white.
		for(int i = n - 1, k = 0; i >= 0; i--, k++)
			out[k] = {cells[i][0], cells[i][1], cells[i][2], i + 1 <= own_blocks};
		return n;
	}
	out[0] = {target[0], target[1], target[2], own_blocks >= 1};
	return 1;
}

void tool_drag_finish(const int start[3]) {
	Player* p = &players[own_id];
	if(p->tool != TOOL_BLOCK)
		return;
	int end[3];
	if(!tool_placement_cell(end))
		return;
	int n = map_block_line_cells(start, end, nullptr);
	// All or nothing: a line of five with four blocks left sends nothing and costs nothing.
	if(n <= own_blocks) {
		if(gun_sends.block_line)
			gun_sends.block_line(start[0], start[1], start[2], end[0], end[1], end[2]);
		own_blocks -= n;
	}
	p->block_time = clock_now();
}

bool tool_lowered(void) {
	return clock_now() - players[own_id].sprint_time < LOWERED_TIME;
}

bool tool_guard(void) {
	Player* p = &players[own_id];
	float now = clock_now();
	if(!tool_lowered())
		return false;
	// Renewed on every guarded call, so the spade and the block wait a further TOOL_REST_TIME
	// after the last one.
	p->block_time = now;
	if(p->buttons & BUTTON_PRIMARY)
		p->primary_time = now;
	p->buttons &= ~BUTTON_SECONDARY;
	return true;
}
