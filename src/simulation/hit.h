// Hit detection: the body-part boxes of a posed player, the combined scan
// that finds the nearest block or player part along a shot, and the
// crosshair target the overlay names. Called by the weapons, the spade, the
// tracers and players_update. Main thread only.
#pragma once

#include <cstdint>

#include "simulation/player.h"

// Box dimensions of one model a pose places in voxels, its pivot, and its
// scale in world units per voxel; filled from the loaded models at start-up.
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
	// Posed but never hit: the dead body, the carried intel, the held tools.
	HIT_MODEL_DEAD,
	HIT_MODEL_INTEL,
	HIT_MODEL_SPADE,
	HIT_MODEL_BLOCK,
	HIT_MODEL_GRENADE,
	HIT_MODEL_RIFLE,
	HIT_MODEL_SMG,
	HIT_MODEL_SHOTGUN,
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
// What a pose does with the models it places: the hit test tests their
// boxes, the renderer draws them or takes their screen bounds.
typedef struct {
	// Called for every model placed, with model_matrix holding its
	// placement; true when that body part counts as hit.
	bool (*part)(void* context, int model);
	// Called where the held tool sits (model -1 for an empty hand), with
	// model_matrix at the tool, where the muzzle is read. Null: the pose
	// ends with the arms, as the hit test does.
	void (*tool)(void* context, int model);
	void* context;
	float eye_y; // the height the body hangs from (p's eye, or the drawn view height)
	int intel;   // the variant of the intel p carries (0 team 1's, 1 team 2's), or -1
} HitPoser;

// The one pose of a player, for the hit test and the drawing alike: places
// every model of p (whose id is id; an id outside the table is nobody, as a
// menu's figure) from its look, velocity, crouch, stride and, for the local
// player, the walking bob, the dip after a block and the tool's swing, and
// returns the mask of the parts poser->part reported hit. Uses model_matrix,
// which must be current, and leaves it as it was. No GL.
int hit_pose(const Player* p, int id, const HitPoser* poser);
// The spade and arm swing of p's spade action, in degrees.
void hit_swing(const Player* p, int id, float* pitch, float* yaw);
// The hand offset of the local player's tool in first person.
void hit_tool_offset(const Player* p, int id, float out[3]);
// Whether the ray (origin x, y, z, direction x, y, z) passes through the box
// of the body part model placed by model_matrix; false for the models that
// are never hit.
bool hit_model_ray_test(int model, const float ray[6]);
// The mask of p's body parts that the ray (origin x, y, z, direction x, y, z)
// passes through, posed by hit_pose as drawn now (hung from its eye). The
// local player in first person has no body; a dead player has none to hit.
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
