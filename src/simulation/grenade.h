// Grenades in flight: a fixed pool filled by the server's grenade packets and
// by the local player's throws, moved with the bouncing physics the server
// uses, and exploded (sound, debris particles; and on a map edited without a
// server, the blast itself) when the fuse runs out. Stepped once per frame by
// grenade_update, drawn by rendering/grenade_render. Main thread only.
#pragma once

#include <cstdint>

constexpr int GRENADES_MAX = 768;
// A pin held this long sets the grenade off in the hand; the throw's fuse is
// what is left of it.
constexpr float GRENADE_FUSE = 3.0f;

// World frame (y up); velocity in units per 1/32 s; times are clock_now seconds.
typedef struct {
	uint8_t active;
	uint8_t owner; // the thrower's player id
	float fuse_length;
	float created;
	float pos[3];
	float velocity[3];
} Grenade;

extern Grenade grenades[GRENADES_MAX];

// Takes the first free slot, marks it active and stamps created; when all are
// busy a scratch record that is never moved or drawn. The caller fills it.
Grenade* grenade_add(void);
// A grenade with the given owner, fuse, world position and velocity.
Grenade* grenade_spawn(int owner, float fuse, float x, float y, float z, float vx, float vy, float vz);
// Frees every slot (a new map).
void grenade_clear(void);
// Explodes the grenades whose fuse ran out and moves the others.
void grenade_update(float dt);
// One physics step: 0 no collision, 1 collision while slow, 2 collision while
// moving fast (the bounce sound).
int grenade_move(Grenade* g, float dt);
// Whether the cell holding the point (x, y, z) of the server's frame (x and y
// horizontal, z down) is solid. Sideways the map wraps once: up to one map
// width beside it reads the far side, further out (and NaN) is free. Above
// the map is free, from height 64 down solid; the bottom layer counts as the
// layer above it. Takes the point rather than the cell so that no far-off
// value is ever truncated.
bool grenade_blocked_at(float x, float y, float z);

struct Sound;
// Test hook: every sound a grenade plays.
extern void (*grenade_on_sound)(const Sound* sound);
