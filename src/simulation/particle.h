// Particles: short-lived coloured cubes thrown out by broken blocks, hits,
// falling debris and explosions, and the cartridge cases guns eject. A fixed
// pool stepped once per frame by the main loop and drawn by
// rendering/particle_render. Main thread only.
#pragma once

#include <cstdint>

#include "simulation/player.h"

constexpr int PARTICLES_MAX = 8192;
// type of a coloured cube; 0, 1 and 2 are the cartridge case of that gun.
constexpr uint8_t PARTICLE_CUBE = 255;

typedef struct {
	float x, y, z;    // world frame
	float vx, vy, vz; // units per second
	float ox, oy, oz; // direction of a cartridge case
	uint8_t type;     // PARTICLE_CUBE or the gun of a case
	float size;       // edge length at full size
	float created;    // clock_now at creation
	float fade;       // when the shrinking began; 0 until the first update
	uint32_t color;   // red in the low byte, then green, then blue
	uint8_t alive;
} Particle;

// Zeroed by particle_init; slots are taken from index 0 upwards.
extern Particle particles[PARTICLES_MAX];

// Empties the pool (start-up).
void particle_init(void);
// Emits amount cubes at (x, y, z) in random directions with speed velocity
// (the vertical part scaled by velocity_y) and edges between min_size and
// max_size; fewer when the pool runs out. Returns how many were made.
int particle_spawn(uint32_t color, float x, float y, float z, float velocity, float velocity_y, int amount,
                   float min_size, float max_size);
// Chips of a block of that colour, from the middle of cell (x, y, z): a hit
// on it, or the block breaking.
void particle_spawn_chips(uint32_t color, int x, int y, int z, int amount);
// Ejects one cartridge case from the player's muzzle (gun_tip, gun_dir of its
// last pose).
void particle_spawn_casing(const Player* player);
// Falls, bounces off the map, slows down and shrinks every particle; one
// shrinks away in just under 2 s.
void particle_update(float dt);
// The edge a particle is drawn with now: full size before its first update.
float particle_current_size(const Particle* p, float now);
// Particles alive (tests, benchmarks).
int particle_count(void);
