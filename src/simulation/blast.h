// Blasts: what an explosion leaves in the air besides its debris, a bright
// flash that fades within BLAST_FLASH_SECONDS and a few puffs of grey smoke
// that rise, spread and fade over BLAST_SMOKE_SECONDS. A fixed pool filled by
// the grenades, stepped by the frame and drawn by rendering/flash_render.
// Main thread only.
#pragma once

#include <cstdint>

constexpr int BLASTS_MAX = 64;
constexpr int BLAST_PUFFS = 8;
constexpr float BLAST_FLASH_SECONDS = 0.15f;
constexpr float BLAST_SMOKE_SECONDS = 1.0f;

// World frame; velocity in units per second.
typedef struct {
	float x, y, z;
	float vx, vy, vz;
	float size; // edge of the puff's sprite when it starts
} BlastPuff;

typedef struct {
	uint8_t active;
	float x, y, z;
	float created; // clock_now
	float flash_size;
	BlastPuff puffs[BLAST_PUFFS];
} Blast;

// --- Lives for a map: blast_clear empties it (a new map, start-up). ---
extern Blast blasts[BLASTS_MAX];

void blast_clear(void);
// A blast at (x, y, z); under water a smaller flash. With every slot busy the
// oldest blast gives its slot up.
void blast_add(float x, float y, float z, bool water);
// Moves the smoke; a blast whose smoke has faded goes out.
void blast_update(float dt);
// How bright the flash is at now: 1 at the blast, 0 from BLAST_FLASH_SECONDS on.
float blast_flash_strength(const Blast* b, float now);
// How opaque the smoke is at now, 0 … 1, and how much the puffs have grown.
float blast_smoke_opacity(const Blast* b, float now);
float blast_smoke_growth(const Blast* b, float now);
// Blasts whose flash or smoke still shows (tests).
int blast_count(void);
