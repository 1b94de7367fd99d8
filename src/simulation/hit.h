// Hit detection: the body-part boxes of a posed player, the combined scan
// that finds the nearest block or player part along a shot, and the
// crosshair target the overlay names. Called by the weapons, the spade, the
// tracers and players_update. Main thread only.
#pragma once

#include <cstdint>

#include "simulation/player.h"

// Box dimensions of one body-part model in voxels, its pivot, and its scale
// in world units per voxel; filled from the loaded models at start-up.
typedef struct {
	float xsiz, ysiz, zsiz;
	float xpiv, ypiv, zpiv;
	float scale;
} HitModel;

enum {
	HIT_MODEL_HEAD,
	HIT_MODEL_TORSO,
	HIT_MODEL_TORSO_CROUCH,
	HIT_MODEL_ARMS,
	HIT_MODEL_LEG,
	HIT_MODEL_LEG_CROUCH,
	HIT_MODEL_COUNT,
};
extern HitModel hit_models[HIT_MODEL_COUNT];
// The sizes of our own models, which hit_models holds until the files load.
extern const HitModel hit_models_builtin[HIT_MODEL_COUNT];

// Bits of a hit mask.
enum {
	HIT_TORSO = 1,
	HIT_HEAD = 2,
	HIT_ARMS = 4,
	HIT_LEGS = 8,
};

enum {
	HIT_NOTHING = 0,
	HIT_BLOCK = 1,
	HIT_PLAYER = 2,
};

typedef struct {
	uint8_t type;   // HIT_NOTHING, HIT_BLOCK, HIT_PLAYER
	float pos[3];   // the block's cell corner, or the player's position
	float distance; // squared distance from the origin to pos
	int prev[3];    // block: the cell the ray came from
	uint8_t player; // player: its id
	uint8_t parts;  // player: the hit mask
} HitResult;

// --- The crosshair target; players_update resets it every frame. ---
extern int target_player;
extern int target_part; // 0 torso, 1 head, 2 arms, 3 legs, -1 none
extern float target_distance;
// "torso", "head", "arms", "legs" by target_part.
extern const char* const hit_part_names[4];

// Starts a frame's search for the crosshair target.
void hit_target_reset(void);
// A player drawn with the camera ray: the nearest one with a non-zero mask
// becomes the target.
void hit_target_consider(int id, int mask, float distance);

// The part a mask names: 1 head, 0 torso, 3 legs, 2 arms, -1 for none.
int hit_part_index(int mask);
// The mask of p's body parts that the ray (origin x, y, z, direction x, y, z)
// passes through, posed as drawn now. The local player in first person has
// no body; a dead player has none to hit.
int hit_player_parts(const Player* p, int id, const float ray[6]);

// The nearest block (above the bottom two rows) or player part in mask along
// d from o within range (horizontally for the range test). A player must be
// strictly nearer than the block. exclude is never hit; a negative one
// excludes nobody. A zero direction finds nothing.
void hit_scan_masked(HitResult* result, int exclude, const float o[3], const float d[3], float range, int mask);
void hit_scan(HitResult* result, int exclude, const float o[3], const float d[3], float range);
// From p's eyes along the camera (the local player) or its look, normalised
// (others); a look of zero length finds nothing.
void hit_scan_player(HitResult* result, int id, float range);
// The eye point shots and blows start from.
void hit_eye_origin(const Player* p, float out[3]);
