// KV6 voxel models: the model table loaded at start-up, lazily built meshes in
// two drawing styles (shaded cubes or distance-sized point sprites), team
// colours for pure black voxels and the tinted block. Drawn by the players,
// grenades, tracers, particles and the game-mode objects. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rendering/displaylist.h"

typedef struct {
	uint16_t x;       // file x
	uint16_t y;       // file y
	uint16_t z;       // height from the bottom
	uint8_t visfaces; // visible faces: 0x10 top, 0x20 bottom, 0x04/0x08 z, 0x01/0x02 x
	uint32_t color;   // blue in bits 0–7, green 8–15, red 16–23, normal index 24–31
} Kv6Voxel;

typedef struct {
	uint16_t xsiz, ysiz, zsiz;
	float xpiv, ypiv;
	float zpiv;            // measured from the bottom
	uint8_t built;         // meshes exist for the current style
	uint8_t tintable;      // arrays kept and recoloured at each draw
	DisplayList meshes[3]; // team variants 0, 1, 2
	Kv6Voxel* voxels;      // owned
	int voxel_count;
	float scale; // world units per voxel
	// Kept only for the tintable model: RGBA colours twice over (the second
	// half untinted), three floats and three signed bytes per vertex.
	uint8_t* colors;
	float* vertices;
	int8_t* normals;
	int vertex_count;
	float tint_r, tint_g, tint_b; // 0 … 1
} Kv6Model;

extern Kv6Model mdl_dead;
extern Kv6Model mdl_head;
extern Kv6Model mdl_torso;
extern Kv6Model mdl_torso_crouch;
extern Kv6Model mdl_arms;
extern Kv6Model mdl_leg;
extern Kv6Model mdl_leg_crouch;
extern Kv6Model mdl_intel;
extern Kv6Model mdl_base;
extern Kv6Model mdl_rifle;
extern Kv6Model mdl_smg;
extern Kv6Model mdl_shotgun;
extern Kv6Model mdl_spade;
extern Kv6Model mdl_block;
extern Kv6Model mdl_grenade;
extern Kv6Model mdl_rifle_tracer;
extern Kv6Model mdl_smg_tracer;
extern Kv6Model mdl_shotgun_tracer;
extern Kv6Model mdl_rifle_casing;
extern Kv6Model mdl_smg_casing;
extern Kv6Model mdl_shotgun_casing;

typedef struct {
	Kv6Model* model;
	const char* filename;
	float scale;
	bool team_colored; // rebuilt when the team colours change
} Kv6ModelFile;

constexpr int KV6_MODEL_COUNT = 21;
extern const Kv6ModelFile kv6_model_files[KV6_MODEL_COUNT];

// The model a pose places by its HIT_MODEL_* number (simulation/hit), or
// null for none.
Kv6Model* kv6_posed_model(int model);
// Loads the whole table (a file that cannot be read ends the program). Once, at
// start-up.
void kv6_load_all(void);
// Parses a KV6 image of length bytes into the model. A file whose tables
// reach past the data, or whose columns hold more voxels than it lists, is
// rejected with one WARN line naming it; the model is then left empty.
bool kv6_load(Kv6Model* model, const void* data, size_t length, const char* name);
// Frees the model's voxels and kept arrays (its meshes must be dropped first).
void kv6_free(Kv6Model* model);

// Normal table entry i as world axes (x, −z, y) in signed bytes.
void kv6_normal(int index, int8_t out[3]);
// Cube-style vertices for one voxel's visible faces (at most 24): positions
// (3 floats), RGBA colours and normals for the variant. Returns the count.
int kv6_voxel_quads(const Kv6Model* model, const Kv6Voxel* voxel, int variant, float* vertices, uint8_t* colors,
                    int8_t* normals);
// The voxel's colour in team variant 0, 1 or 2 as R, G, B, A.
void kv6_voxel_color(const Kv6Voxel* voxel, int variant, uint8_t out[4]);

// Draws with the current model_matrix and the GL modelview the caller
// uploaded; variant team % 3 (0 and 255: team 1's colours, 1: team 2's,
// 2: plain). Builds the meshes first when needed.
void kv6_render(Kv6Model* model, uint8_t team);
// Light 0's brightness for an object at the truncated world position; a
// negative coordinate gives the neutral 0.5.
void kv6_lighting(int x, int y, int z);
// Widens box (min x, y, z, max x, y, z) by the model's bounding box projected
// with projection × view × model; the z entries are not touched.
void kv6_screen_bounds(const Kv6Model* model, float box[6]);
// Whether the ray (origin x, y, z, direction x, y, z) hits the model's
// bounding box placed by the current matrix.
bool kv6_ray_hits_box(const Kv6Model* model, const float ray[6]);
// Drops one model's meshes and kept arrays; the next draw builds them again.
void kv6_drop_meshes(Kv6Model* model);
// Drops the meshes of the team-coloured models (new team colours).
void kv6_drop_team_meshes(void);
// Drops every model's meshes (the drawing style may have changed).
void kv6_drop_all_meshes(void);
// Forgets the point-style shader program, whose GL context is gone (tests
// run each case in a new context); the next point-style build makes another.
void kv6_forget_program(void);
// The GL context ends: every model's meshes and the point-sprite program are
// deleted (built again when next drawn).
void kv6_release(void);
