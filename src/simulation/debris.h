// Falling bodies: structures the floating-block search cut off from the
// ground, falling as rigid spinning bodies that bounce on the terrain and
// burst into particles when a bounce leaves them slow. Taken by
// map_on_floating (filled by the frame's start-up), stepped once per frame by
// debris_update and drawn by rendering/debris_render. Main thread only.
#pragma once

#include <cstdint>

#include "world/map.h"

constexpr int DEBRIS_MAX = 32;
// A body that has not come to rest after this long (it left the map
// sideways, or something kept it bouncing) is retired without a burst.
constexpr float DEBRIS_LIFETIME = 20.0f;

typedef struct {
	int x, y, z;    // the map cell it came from
	uint32_t color; // 0x00BBGGRR
} DebrisBlock;

// Positions in world coordinates; velocity in blocks per 1/32 s; rotation in
// degrees about x and about y.
typedef struct {
	DebrisBlock* blocks; // owned, count of them
	int count;
	float velocity[3];
	float position[3];
	float pivot[3]; // centroid of the block centres at release; the mesh is relative to it
	float rotation[2];
	uint8_t active;
	uint8_t rotation_dir; // bit 0: x spin positive, bit 1: y spin positive
	uint32_t serial;      // new for every release, so the renderer knows a reused slot
	float created;        // clock_now at release
} Debris;

// Every slot; reset by debris_clear (a new map).
extern Debris debris[DEBRIS_MAX];

// Takes a floating structure into the first free slot (the map_on_floating
// hook): reads its colours, plays the debris sound at its centroid. False
// when all slots are busy.
bool debris_release(const PhysicsNode* nodes, int count);
// Falls, bounces and spins every body for dt seconds; a body that comes to
// rest bursts into particles of its blocks' colours and frees its slot; one
// below the bottom of the map or older than DEBRIS_LIFETIME is retired.
void debris_update(float dt);
// The world position of a block's centre on body d as it is now turned.
void debris_block_center(const Debris* d, const DebrisBlock* b, float out[3]);
// Frees every slot.
void debris_clear(void);
