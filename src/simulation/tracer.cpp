/*
 * Keeps a fixed pool of shot traces and moves them frame by frame. tracer_add claims the first
 * free slot; tracer_update then steps the active ones, where a block scan over the coming step
 * decides between an impact sound and a move. Clearing active is all it takes to free a slot.
 */
#include "simulation/tracer.h"

#include <cmath>
#include <cstring>

#include "platform/window.h"
#include "simulation/hit.h"
#include "sound/sound.h"

constexpr float TRACER_LIFE = 0.5f;
// Velocities are per 1/32 s.
constexpr float STEP_SCALE = 32.0f;
constexpr float SHOT_SPEED = 8.0f;
// The tracer starts this share of its first step ahead of the muzzle.
constexpr float MUZZLE_LEAD = 0.25f;

// --- Lives for the whole run; emptied by tracer_init. ---
Tracer tracers[TRACERS_MAX];

void (*tracer_on_sound)(const Sound* sound, float x, float y, float z) = nullptr;

void tracer_init(void) {
	memset(tracers, 0, sizeof(tracers));
}

void tracer_add(int type, float x, float y, float z, float dx, float dy, float dz) {
	for(Tracer& t : tracers) {
		if(t.active)
			continue;
		if(type >= 0 && type <= 2)
			t.type = (uint8_t)type;
		// A velocity of 8 along x starts the tracer 8 * 0.25 = 2 units ahead.
		t.x = x + dx * MUZZLE_LEAD;
		t.y = y + dy * MUZZLE_LEAD;
		t.z = z + dz * MUZZLE_LEAD;
		t.dx = dx;
		t.dy = dy;
		t.dz = dz;
		t.created = clock_now();
		t.active = 1;
		return;
	}
}

void tracer_add_for_player(float v[3], const Player* player) {
	v[0] = v[0] * SHOT_SPEED + player->velocity.x;
	v[1] = v[1] * SHOT_SPEED + player->velocity.y;
	v[2] = v[2] * SHOT_SPEED + player->velocity.z;
}

static void tracer_step(Tracer* t, float dt, float now) {
	if(now - t->created > TRACER_LIFE) {
		t->active = 0;
		return;
	}
	float length = sqrtf(t->dx * t->dx + t->dy * t->dy + t->dz * t->dz);
	// A tracer that does not move has nothing to scan for (and no direction).
	if(length > 0.0f) {
		const float o[3] = {t->x, t->y, t->z};
		const float d[3] = {t->dx / length, t->dy / length, t->dz / length};
		HitResult hit;
		// The scan is as long as the move below, so successive steps join without gaps: speed 8
		// with dt 1/64 gives 4 units.
		hit_scan(&hit, -1, o, d, length * STEP_SCALE * dt);
		if(hit.type == HIT_BLOCK) {
			// The position has not been advanced yet, so the sound comes from where this step
			// began.
			if(tracer_on_sound)
				tracer_on_sound(&sound_impact, t->x, t->y, t->z);
			sound_create(nullptr, SOUND_WORLD, &sound_impact, t->x, t->y, t->z);
			t->active = 0;
			return;
		}
	}
	t->x += t->dx * STEP_SCALE * dt;
	t->y += t->dy * STEP_SCALE * dt;
	t->z += t->dz * STEP_SCALE * dt;
}

void tracer_update(float dt) {
	// Read once, so that all tracers are aged against the same moment.
	float now = clock_now();
	for(Tracer& t : tracers)
		if(t.active)
			tracer_step(&t, dt, now);
}

int tracer_count(void) {
	int n = 0;
	for(const Tracer& t : tracers)
		n += t.active;
	return n;
}
