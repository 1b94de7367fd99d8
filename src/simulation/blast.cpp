#include "simulation/blast.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/window.h"

constexpr float FLASH_SIZE = 5.0f;
constexpr float WATER_FLASH_SIZE = 3.0f;
// The smoke rises a little over a block a second and spreads as it goes;
// the air slows it down.
constexpr float PUFF_RISE = 1.6f;
constexpr float PUFF_SPREAD = 1.4f;
constexpr float PUFF_DRAG = 0.5f; // speed kept per second
constexpr float PUFF_SIZE = 2.2f;
constexpr float PUFF_GROWTH = 1.8f; // the puffs end this much larger

// --- Lives for a map; emptied by blast_clear. ---
Blast blasts[BLASTS_MAX];

void blast_clear(void) {
	memset(blasts, 0, sizeof(blasts));
}

static float random_signed(void) {
	return (float)rand() / (float)RAND_MAX * 2.0f - 1.0f;
}

static Blast* free_slot(void) {
	Blast* oldest = &blasts[0];
	for(Blast& b : blasts) {
		if(!b.active)
			return &b;
		if(b.created < oldest->created)
			oldest = &b;
	}
	return oldest;
}

void blast_add(float x, float y, float z, bool water) {
	Blast* b = free_slot();
	b->active = 1;
	b->x = x;
	b->y = y;
	b->z = z;
	b->created = clock_now();
	b->flash_size = water ? WATER_FLASH_SIZE : FLASH_SIZE;
	for(BlastPuff& p : b->puffs) {
		p.x = x + random_signed() * 0.8f;
		p.y = y + random_signed() * 0.4f;
		p.z = z + random_signed() * 0.8f;
		p.vx = random_signed() * PUFF_SPREAD;
		p.vy = PUFF_RISE * (0.7f + 0.3f * random_signed());
		p.vz = random_signed() * PUFF_SPREAD;
		p.size = PUFF_SIZE * (0.8f + 0.2f * random_signed());
	}
}

void blast_update(float dt) {
	float now = clock_now();
	float keep = powf(PUFF_DRAG, dt);
	for(Blast& b : blasts) {
		if(!b.active)
			continue;
		if(now - b.created >= BLAST_SMOKE_SECONDS) {
			b.active = 0;
			continue;
		}
		for(BlastPuff& p : b.puffs) {
			p.x += p.vx * dt;
			p.y += p.vy * dt;
			p.z += p.vz * dt;
			p.vx *= keep;
			p.vz *= keep;
		}
	}
}

float blast_flash_strength(const Blast* b, float now) {
	float t = (now - b->created) / BLAST_FLASH_SECONDS;
	return t >= 0.0f && t < 1.0f ? 1.0f - t : 0.0f;
}

// Thick at once, thinning out towards the end.
float blast_smoke_opacity(const Blast* b, float now) {
	float t = (now - b->created) / BLAST_SMOKE_SECONDS;
	if(!(t >= 0.0f && t < 1.0f))
		return 0.0f;
	return 1.0f - t * t;
}

float blast_smoke_growth(const Blast* b, float now) {
	float t = fminf(fmaxf((now - b->created) / BLAST_SMOKE_SECONDS, 0.0f), 1.0f);
	return 1.0f + (PUFF_GROWTH - 1.0f) * t;
}

int blast_count(void) {
	int n = 0;
	for(const Blast& b : blasts)
		n += b.active;
	return n;
}
