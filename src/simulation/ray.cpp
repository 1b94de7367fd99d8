#include "simulation/ray.h"

#include <cmath>

#include "world/map.h"

static RayCell ray_cell;

static int sign_of(int v) {
	return (v > 0) - (v < 0);
}

// A line walk with cross-multiplied error terms: each axis's error grows by
// the product of the other two extents per step, so the axis with the
// smallest error is the next boundary the line crosses.
const RayCell* ray_voxels(int mode, float ox, float oy, float oz, float dx, float dy, float dz) {
	float ex_ = ox + 128.0f * dx, ey_ = oy + 128.0f * dy, ez_ = oz + 128.0f * dz;
	// A walk from far outside the map (a position a server sent) finds
	// nothing, and its cells would not fit an int; the negated test keeps NaN
	// out as well.
	const float far = 1048576.0f;
	if(!(fabsf(ox) < far && fabsf(oy) < far && fabsf(oz) < far && fabsf(ex_) < far && fabsf(ey_) < far &&
	     fabsf(ez_) < far))
		return nullptr;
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
