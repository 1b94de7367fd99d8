/*
 * Moves pooled grenades, bounces them off the map and explodes them when their fuse ends.
 * grenade_update checks each fuse before calling grenade_move, so a grenade due to explode does so
 * where the last step left it. Movement converts to the server's frame, where depth grows
 * downwards, and back to the world frame afterwards. Collisions are decided by grenade_blocked_at
 * in that server frame.
 */
#include "simulation/grenade.h"

#include <cmath>

#include "core/coords.h"
#include "platform/window.h"
#include "simulation/blast.h"
#include "simulation/editor.h"
#include "simulation/particle.h"
#include "sound/sound.h"
#include "world/map.h"

constexpr float GRENADE_DAMPING = 0.36f;
constexpr float GRENADE_FAST = 0.1f; // per component: a bounce this fast is heard
constexpr uint32_t GRENADE_DEBRIS_GREY = 0x505050;

Grenade grenades[GRENADES_MAX];
// Where a grenade goes when every slot is busy: filled, never updated.
static Grenade grenade_scratch;

void (*grenade_on_sound)(const Sound* sound) = nullptr;

// The hook runs first, then the sound starts at the grenade's position with its current velocity.
static void grenade_sound(Sound* sound, const Grenade* g) {
	if(grenade_on_sound)
		grenade_on_sound(sound);
	sound_create_with_velocity(nullptr, SOUND_WORLD, sound, g->pos[0], g->pos[1], g->pos[2], g->velocity[0],
	                           g->velocity[1], g->velocity[2]);
}

Grenade* grenade_add(void) {
	for(Grenade& g : grenades)
		if(!g.active) {
			// Only these two fields are set, so a reused slot still holds the previous grenade's
			// owner, fuse, position and velocity until the caller overwrites them.
			g.active = 1;
			g.created = clock_now();
			return &g;
		}
	return &grenade_scratch;
}

Grenade* grenade_spawn(int owner, float fuse, float x, float y, float z, float vx, float vy, float vz) {
	Grenade* g = grenade_add();
	g->owner = (uint8_t)owner;
	g->fuse_length = fuse;
	g->pos[0] = x;
	g->pos[1] = y;
	g->pos[2] = z;
	g->velocity[0] = vx;
	g->velocity[1] = vy;
	g->velocity[2] = vz;
	return g;
}

void grenade_clear(void) {
	for(Grenade& g : grenades)
		g.active = 0;
}

// The cell of coordinate v along a horizontal axis of that extent, wrapped
// once into the map: one map width beside it reads the far side. -1 for
// anything further out, and for NaN, which no comparison lets through.
static int wrapped_cell(float v, int extent) {
	float c = floorf(v);
	// For an extent of 512, v = -0.5 floors to -1 and becomes 511, while 600 becomes 88. A value
	// of -513 only reaches -1, which the final range test turns into "no cell".
	if(c < 0.0f)
		c += (float)extent;
	else if(c >= (float)extent)
		c -= (float)extent;
	return c >= 0.0f && c < (float)extent ? (int)c : -1;
}

bool grenade_blocked_at(float x, float y, float z) {
	int cx = wrapped_cell(x, map_extent_x), cy = wrapped_cell(y, map_extent_z);
	if(cx < 0 || cy < 0)
		return false;
	// The negated form sends NaN the same way as a point above the map: free.
	if(!(z >= 0.0f))
		return false;
	if(z >= (float)map_extent_y)
		return true;
	int depth = (int)z;
	// A point in the water layer is looked up one layer higher, so water alone does not stop a
	// grenade there.
	if(depth == COORDS_WATER_DEPTH)
		depth = COORDS_WATER_DEPTH - 1;
	CoordsCell cell = coords_cell_to_world(cx, cy, depth);
	return !map_is_empty(cell.x, cell.y, cell.z);
}

int grenade_move(Grenade* g, float dt) {
	// The flight is computed in the server's frame.
	CoordsVec3 at = coords_position_to_server(g->pos[0], g->pos[1], g->pos[2]);
	CoordsVec3 speed = coords_direction_to_server(g->velocity[0], g->velocity[1], g->velocity[2]);
	float old[3] = {at.x, at.y, at.z};
	float v[3] = {speed.x, speed.y, speed.z};
	// Gravity is added because z points down in this frame. It comes before the move, so this step
	// already uses the new speed.
	v[2] += dt;
	float s = dt * 32.0f;
	float p[3] = {old[0] + v[0] * s, old[1] + v[1] * s, old[2] + v[2] * s};

	int result = 0;
	float cell[3] = {floorf(p[0]), floorf(p[1]), floorf(p[2])};
	if(cell[2] >= 0.0f && grenade_blocked_at(p[0], p[1], p[2])) {
		// Speed is judged before reflection and damping, so the result describes the impact and
		// not the slower rebound.
		result = fabsf(v[0]) > GRENADE_FAST || fabsf(v[1]) > GRENADE_FAST || fabsf(v[2]) > GRENADE_FAST ? 2 : 1;
		float was[3] = {floorf(old[0]), floorf(old[1]), floorf(old[2])};
		bool changed[3] = {cell[0] != was[0], cell[1] != was[1], cell[2] != was[2]};
		// Exactly one component is reflected: the axis whose crossing made
		// the collision, tested vertical first.
		if(changed[2] && ((!changed[0] && !changed[1]) || !grenade_blocked_at(p[0], p[1], old[2])))
			v[2] = -v[2];
		else if(changed[0] && ((!changed[1] && !changed[2]) || !grenade_blocked_at(old[0], p[1], p[2])))
			v[0] = -v[0];
		else if(changed[1] && ((!changed[0] && !changed[2]) || !grenade_blocked_at(p[0], old[1], p[2])))
			v[1] = -v[1];
		// A blocked step goes back to its starting point, and all three components are damped, not
		// just the reflected one. A downward speed of 0.5 leaves as -0.18.
		for(int a = 0; a < 3; a++) {
			p[a] = old[a];
			v[a] *= GRENADE_DAMPING;
		}
	}
	at = coords_position_to_world(p[0], p[1], p[2]);
	speed = coords_direction_to_world(v[0], v[1], v[2]);
	g->pos[0] = at.x;
	g->pos[1] = at.y;
	g->pos[2] = at.z;
	g->velocity[0] = speed.x;
	g->velocity[1] = speed.y;
	g->velocity[2] = speed.z;
	return result;
}

static void grenade_explode(Grenade* g) {
	bool water = g->pos[1] < 1.0f;
	grenade_sound(water ? &sound_explode_water : &sound_explode, g);
	uint32_t color = GRENADE_DEBRIS_GREY;
	// A grenade can be beside the map, so both horizontal coordinates are checked before the
	// bottom cell's colour is read.
	if(water && g->pos[0] >= 0.0f && g->pos[0] < map_extent_x && g->pos[2] >= 0.0f && g->pos[2] < map_extent_z)
		color = map_get((int)g->pos[0], 0, (int)g->pos[2]);
	// An empty cell has no usable colour, so the grey stands in.
	if(color == AIR)
		color = GRENADE_DEBRIS_GREY;
	particle_spawn(color, g->pos[0], g->pos[1] + 1.5f, g->pos[2], 20.0f, 1.5f, 64, 0.1f, 0.5f);
	blast_add(g->pos[0], g->pos[1] + 1.5f, g->pos[2], water);
	if(editor_active)
		editor_blast(g->pos[0], g->pos[1], g->pos[2]);
	// The slot is released last, after the sound, particles and blast have used its position.
	g->active = 0;
}

void grenade_update(float dt) {
	// One clock reading serves the whole pass, so all fuses are compared with the same moment.
	float now = clock_now();
	for(Grenade& g : grenades) {
		if(!g.active)
			continue;
		if(now - g.created > g.fuse_length) {
			grenade_explode(&g);
			continue;
		}
		if(grenade_move(&g, dt) == 2)
			grenade_sound(&sound_grenade_bounce, &g);
	}
}
