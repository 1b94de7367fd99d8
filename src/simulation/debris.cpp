#include "simulation/debris.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "platform/window.h"
#include "simulation/particle.h"
#include "sound/sound.h"

// Share of the speed a bounce keeps (the vertical part reversed).
constexpr float DEBRIS_BOUNCE = 0.7f;
// A bounce leaving less vertical speed than this puts the body to rest.
constexpr float DEBRIS_REST_SPEED = 0.1f;
constexpr float DEBRIS_SPIN = 75.0f; // degrees per second about each axis

Debris debris[DEBRIS_MAX];
static uint32_t debris_serial = 0;

static void debris_free(Debris* d) {
	free(d->blocks);
	d->blocks = nullptr;
	d->count = 0;
	d->active = 0;
}

void debris_clear(void) {
	for(Debris& d : debris)
		debris_free(&d);
}

bool debris_release(const PhysicsNode* nodes, int count) {
	Debris* d = nullptr;
	for(Debris& slot : debris)
		if(!slot.active) {
			d = &slot;
			break;
		}
	if(!d || count <= 0)
		return false;

	d->blocks = (DebrisBlock*)malloc(sizeof(DebrisBlock) * (size_t)count);
	CHECK_ALLOCATION_ERROR(d->blocks);
	double sum[3] = {0.0, 0.0, 0.0};
	for(int i = 0; i < count; i++) {
		const PhysicsNode& n = nodes[i];
		d->blocks[i] = {n.x, n.y, n.z, map_get(n.x, n.y, n.z)};
		sum[0] += n.x + 0.5;
		sum[1] += n.y + 0.5;
		sum[2] += n.z + 0.5;
	}
	d->count = count;
	for(int a = 0; a < 3; a++) {
		d->pivot[a] = (float)(sum[a] / count);
		d->position[a] = d->pivot[a];
		d->velocity[a] = 0.0f;
	}
	d->rotation[0] = d->rotation[1] = 0.0f;
	d->rotation_dir = (uint8_t)(rand() & 3);
	d->serial = ++debris_serial;
	d->created = clock_now();
	d->active = 1;
	sound_create(nullptr, SOUND_WORLD, &sound_debris, d->pivot[0], d->pivot[1], d->pivot[2]);
	return true;
}

void debris_block_center(const Debris* d, const DebrisBlock* b, float out[3]) {
	// The body is turned about x, then about y, as the renderer draws it:
	// position · Rx · Ry applied to the offset from the pivot.
	float v[3] = {b->x + 0.5f - d->pivot[0], b->y + 0.5f - d->pivot[1], b->z + 0.5f - d->pivot[2]};
	float ay = d->rotation[1] * (float)M_PI / 180.0f, ax = d->rotation[0] * (float)M_PI / 180.0f;
	float x1 = v[0] * cosf(ay) + v[2] * sinf(ay);
	float z1 = -v[0] * sinf(ay) + v[2] * cosf(ay);
	float y2 = v[1] * cosf(ax) - z1 * sinf(ax);
	float z2 = v[1] * sinf(ax) + z1 * cosf(ax);
	out[0] = d->position[0] + x1;
	out[1] = d->position[1] + y2;
	out[2] = d->position[2] + z2;
}

static void debris_burst(const Debris* d) {
	for(int i = 0; i < d->count; i++) {
		float c[3];
		debris_block_center(d, &d->blocks[i], c);
		particle_spawn(d->blocks[i].color, c[0], c[1], c[2], 2.5f, 1.0f, 2, 0.25f, 0.4f);
	}
}

// The cell holding coordinate v along an axis of that extent, truncated
// toward zero: a probe just beside the map, in (-1, 0), names cell 0. -1 when
// there is none (NaN too); cells far outside would not fit an int anyway.
static int probe_cell(float v, int extent) {
	return -1.0f < v && v < (float)extent ? (int)v : -1;
}

static bool probe_solid(float x, float y, float z) {
	int cx = probe_cell(x, map_extent_x), cy = probe_cell(y, map_extent_y), cz = probe_cell(z, map_extent_z);
	return cx >= 0 && cy >= 0 && cz >= 0 && !map_is_empty(cx, cy, cz);
}

// Whether the body at `from` meets a block on its move: the probe is the
// end of the move. A move longer than a block is probed at points at most a
// block apart along every axis, so that a fast body cannot step over a layer
// (the bottom one above all) between two frames.
static bool debris_meets_block(const float from[3], const float move[3]) {
	float longest = fmaxf(fabsf(move[0]), fmaxf(fabsf(move[1]), fabsf(move[2])));
	int samples = longest > 1.0f ? (int)ceilf(fminf(longest, (float)map_extent_x)) : 1;
	for(int i = 1; i <= samples; i++) {
		float f = (float)i / (float)samples;
		if(probe_solid(from[0] + move[0] * f, from[1] + move[1] * f, from[2] + move[2] * f))
			return true;
	}
	return false;
}

// One body's step; false when it has left its slot.
static bool debris_step(Debris* d, float dt) {
	float s = dt * 32.0f;
	float vy = d->velocity[1] - dt;
	d->velocity[1] = vy;
	float move[3] = {d->velocity[0] * s, vy * s, d->velocity[2] * s};
	bool bounced = false;
	if(debris_meets_block(d->position, move)) {
		d->velocity[0] *= DEBRIS_BOUNCE;
		d->velocity[1] *= -DEBRIS_BOUNCE;
		d->velocity[2] *= DEBRIS_BOUNCE;
		d->rotation_dir = (uint8_t)((d->rotation_dir + 1) & 3);
		sound_create(nullptr, SOUND_WORLD, &sound_bounce, d->position[0], d->position[1], d->position[2]);
		bounced = true;
	} else {
		for(int a = 0; a < 3; a++)
			d->position[a] += move[a];
	}
	d->rotation[0] += dt * DEBRIS_SPIN * ((d->rotation_dir & 1) ? 1.0f : -1.0f);
	d->rotation[1] += dt * DEBRIS_SPIN * ((d->rotation_dir & 2) ? 1.0f : -1.0f);

	if(bounced && fabsf(d->velocity[1]) < DEBRIS_REST_SPEED) {
		debris_burst(d);
		debris_free(d);
		return false;
	}
	// A body that fell through a hole in the bottom layer, or drifted off the
	// map where nothing stops it, would hold its slot for ever: after 32 of
	// them nothing could fall again. Below -1 no probe names a cell.
	if(!(d->position[1] > -1.0f) || clock_now() - d->created > DEBRIS_LIFETIME) {
		debris_free(d);
		return false;
	}
	return true;
}

void debris_update(float dt) {
	for(Debris& d : debris)
		if(d.active)
			debris_step(&d, dt);
}
