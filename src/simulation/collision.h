// Collision boxes: the axis-aligned box and its overlap test against the
// voxel map, used by the corpse slide and the free and follow cameras.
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
// Whether any solid voxel touches the box (faces included); min_y is the
// lowest voxel row examined. Cells outside the map are never examined.
bool box_hits_map(const Aabb* box, int min_y);
