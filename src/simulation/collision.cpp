#include "simulation/collision.h"

#include <cmath>

#include "simulation/camera.h"
#include "world/map.h"

void box_resize(Aabb* box, float sx, float sy, float sz) {
	box->max_x = box->min_x + sx;
	box->max_y = box->min_y + sy;
	box->max_z = box->min_z + sz;
}

void box_center_on(Aabb* box, float x, float y, float z) {
	float hx = (box->max_x - box->min_x) / 2.0f;
	float hy = (box->max_y - box->min_y) / 2.0f;
	float hz = (box->max_z - box->min_z) / 2.0f;
	box->min_x = x - hx;
	box->min_y = y - hy;
	box->min_z = z - hz;
	box->max_x = x + hx;
	box->max_y = y + hy;
	box->max_z = z + hz;
}

bool box_ray_test(const Aabb* box, const float ray[6]) {
	const float lo_corner[3] = {box->min_x, box->min_y, box->min_z};
	const float hi_corner[3] = {box->max_x, box->max_y, box->max_z};
	float t1[3], t2[3];
	for(int a = 0; a < 3; a++) {
		t1[a] = (hi_corner[a] - ray[a]) / ray[3 + a];
		t2[a] = (lo_corner[a] - ray[a]) / ray[3 + a];
	}
	float lo = fminf(t1[0], t2[0]);
	float hi = fmaxf(t1[0], t2[0]);
	for(int a = 1; a < 3; a++) {
		lo = fmaxf(lo, fminf(hi, fminf(t1[a], t2[a])));
		hi = fminf(hi, fmaxf(lo, fmaxf(t1[a], t2[a])));
	}
	return hi > fmaxf(lo, 0.0f);
}

// The clamping happens on floats so that a box far outside the map (or one
// with a NaN corner) never reaches an out-of-range integer conversion.
static int cell_bound(float v, int lo, int hi) {
	if(!(v > (float)lo))
		return lo;
	if(!(v < (float)hi))
		return hi;
	return (int)v;
}

// Only the cells the box touches (faces included) are visited: x from
// ceil(min_x) - 1 to floor(max_x), likewise y and z, within the map.
bool box_hits_map(const Aabb* box, int min_y) {
	int x0 = cell_bound(ceilf(box->min_x) - 1.0f, 0, map_extent_x);
	int x1 = cell_bound(floorf(box->max_x) + 1.0f, 0, map_extent_x);
	int z0 = cell_bound(ceilf(box->min_z) - 1.0f, 0, map_extent_z);
	int z1 = cell_bound(floorf(box->max_z) + 1.0f, 0, map_extent_z);
	int y0 = cell_bound(ceilf(box->min_y) - 1.0f, min_y, map_extent_y);
	int y1 = cell_bound(floorf(box->max_y) + 1.0f, 0, map_extent_y);

	for(int x = x0; x < x1; x++)
		for(int z = z0; z < z1; z++)
			for(int y = y0; y < y1; y++)
				if(!map_is_empty(x, y, z))
					return true;
	return false;
}

static RayCell ray_cell;

static int sign_of(int v) {
	return (v > 0) - (v < 0);
}

// A line walk with cross-multiplied error terms: each axis's error grows by
// the product of the other two extents per step, so the axis with the
// smallest error is the next boundary the line crosses.
const RayCell* ray_voxels(int mode, float ox, float oy, float oz, float dx, float dy, float dz) {
	float ex_ = ox + 128.0f * dx, ey_ = oy + 128.0f * dy, ez_ = oz + 128.0f * dz;
	int sx = (int)floorf(ox), sy = (int)floorf(oy), sz = (int)floorf(oz);
	int fx = (int)floorf(ex_), fy = (int)floorf(ey_), fz = (int)floorf(ez_);
	float lx = ex_ - ox, ly = ey_ - oy, lz = ez_ - oz;
	if(lx == 0.0f)
		lx = 1.0f;
	if(ly == 0.0f)
		ly = 1.0f;
	if(lz == 0.0f)
		lz = 1.0f;
	int step_x = sign_of(fx - sx), step_y = sign_of(fy - sy), step_z = sign_of(fz - sz);

	float err_x = ly * lz * ((float)sx + (sx < fx ? 1.0f : 0.0f) - ox);
	float err_y = lx * lz * ((float)sy + (sy < fy ? 1.0f : 0.0f) - oy);
	float err_z = lx * ly * ((float)sz + (sz < fz ? 1.0f : 0.0f) - oz);
	float inc_x = ly * lz * (float)step_x;
	float inc_y = lx * lz * (float)step_y;
	float inc_z = lx * ly * (float)step_z;

	int cx = sx, cy = sy, cz = sz;
	int px = sx, py = sy, pz = sz;
	// At most every cell of the line: a bound that also holds for rays whose
	// error terms are not finite.
	int steps = abs(fx - sx) + abs(fy - sy) + abs(fz - sz) + 1;
	for(int i = 0; i <= steps; i++) {
		if(cx >= map_extent_x || cx < 0 || cy < 0 || cz >= map_extent_z || cz < 0)
			return nullptr;
		bool solid = !map_is_empty(cx, cy, cz);
		if(mode == 0 && solid && map_is_empty(px, py, pz)) {
			ray_cell = {px, py, pz, 0, 0, 0};
			return &ray_cell;
		}
		if(mode == 1 && solid) {
			ray_cell = {cx, cy, cz, px, py, pz};
			return &ray_cell;
		}
		px = cx, py = cy, pz = cz;
		if(cx == fx && cy == fy && cz == fz)
			return nullptr;

		long ax = labs((long)floorf(err_x)), ay = labs((long)floorf(err_y)), az = labs((long)floorf(err_z));
		if(step_x != 0 && (step_y == 0 || ax < ay) && (step_z == 0 || ax < az)) {
			cx += step_x;
			err_x += inc_x;
		} else if(step_y == 0 || (step_z != 0 && ay >= az)) {
			if(step_z == 0)
				return nullptr; // nowhere left to go
			cz += step_z;
			err_z += inc_z;
		} else {
			cy += step_y;
			err_y += inc_y;
		}
	}
	return nullptr;
}

const RayCell* camera_pick_block(int mode) {
	float dx, dy, dz;
	camera_look_direction(&dx, &dy, &dz);
	return ray_voxels(mode, camera_pos_x, camera_pos_y, camera_pos_z, dx, dy, dz);
}
