// Boxes: the axis-aligned box, its ray test (model hit tests) and its overlap
// test against the voxel map (the corpse slide, the free and follow cameras).
// Main thread only (map reads lock per column).
#pragma once

// World coordinates, y up.
typedef struct {
	float min_x, min_y, min_z;
	float max_x, max_y, max_z;
} Aabb;

// max = min + (sx, sy, sz).
void box_resize(Aabb* box, float sx, float sy, float sz);
// Keeps the size and moves the box so that its centre is (x, y, z).
void box_center_on(Aabb* box, float x, float y, float z);
// Whether the ray (origin x, y, z, direction x, y, z; the direction need not be
// unit length) passes through the box in front of its origin.
bool box_ray_test(const Aabb* box, const float ray[6]);
// The ray test against the world bounds of the box lo … hi of a model,
// placed by the current matrix (the model hit tests).
bool box_ray_test_placed(const float lo[3], const float hi[3], const float ray[6]);
// Whether any solid voxel touches the box (faces included); min_y is the
// lowest voxel row examined. Cells outside the map are never examined.
bool box_hits_map(const Aabb* box, int min_y);
