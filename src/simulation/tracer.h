// Tracers: the bullets seen flying from a gun's muzzle along a shot for half
// a second or until they strike a block. A fixed pool filled by the weapons,
// stepped by the frame and drawn by rendering/tracer_render. Main thread only.
#pragma once

#include <cstdint>

#include "simulation/player.h"

constexpr int TRACERS_MAX = 1280;

typedef struct {
	float x, y, z;
	float dx, dy, dz; // units per 1/32 second
	uint8_t type;     // the gun: 0, 1, 2
	float created;    // clock_now at creation
	uint8_t active;
} Tracer;

// Zeroed by tracer_init.
extern Tracer tracers[TRACERS_MAX];

// Empties the pool (start-up).
void tracer_init(void);
// Starts a tracer a quarter step ahead of the muzzle (x, y, z); nothing when
// every slot is busy. A type outside 0 … 2 keeps the slot's old one.
void tracer_add(int type, float x, float y, float z, float dx, float dy, float dz);
// A shot direction as a tracer velocity: eight times the direction plus the
// shooter's own velocity.
void tracer_add_for_player(float v[3], const Player* player);
// Moves every tracer; one that meets a block this frame stops there with an
// impact sound, one older than half a second goes out.
void tracer_update(float dt);
// Tracers in flight (tests, benchmarks).
int tracer_count(void);

struct Sound;
// Test hook: every impact sound, with its position.
extern void (*tracer_on_sound)(const Sound* sound, float x, float y, float z);
