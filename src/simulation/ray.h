// Rays: the voxel ray walk through the map, for building, digging and picking
// a block (the camera's pick goes through camera_pick_block).
// Main thread only (map reads lock per column).
#pragma once

// The result of a voxel ray walk: the cell found and the cell the ray came
// from. One instance; every walk overwrites it.
typedef struct {
	int x, y, z;
	int prev_x, prev_y, prev_z;
} RayCell;

// Walks the map's cells from o towards o + 128 d. Mode 0 finds the empty cell
// in front of the first solid voxel (where a block is built; prev is zero);
// mode 1 the first solid voxel itself and the cell before it. Null when the
// ray leaves the map sideways or below, or reaches its end.
const RayCell* ray_voxels(int mode, float ox, float oy, float oz, float dx, float dy, float dz);
