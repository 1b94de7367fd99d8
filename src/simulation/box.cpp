/*
 * Box arithmetic, a slab test for rays and an overlap test against the voxels. A placed model box
 * is first reduced to its world bounds and then takes the plain ray test; the map test turns a box
 * into cell ranges and stops at the first solid cell.
 */
#include "simulation/box.h"

#include <cmath>

#include "core/matrix.h"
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
	// Each axis narrows the stretch lo … hi of the ray. A zero direction component divides to
	// infinities: strictly between the faces the stretch stays as it is, outside them lo ends up
	// equal to hi, which the strict comparison below counts as a miss.
	for(int a = 1; a < 3; a++) {
		lo = fmaxf(lo, fminf(hi, fminf(t1[a], t2[a])));
		hi = fminf(hi, fmaxf(lo, fmaxf(t1[a], t2[a])));
	}
	return hi > fmaxf(lo, 0.0f);
}

bool box_ray_test_placed(const float lo[3], const float hi[3], const float ray[6]) {
	// Starts inside out so that the first corner sets every bound. The bits of i pick the corner:
	// 5 takes hi x, lo y, hi z.
	Aabb box = {INFINITY, INFINITY, INFINITY, -INFINITY, -INFINITY, -INFINITY};
	for(int i = 0; i < 8; i++) {
		float v[4] = {i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2], 1.0f};
		matrix_transform_vector(v);
		box.min_x = fminf(box.min_x, v[0]);
		box.min_y = fminf(box.min_y, v[1]);
		box.min_z = fminf(box.min_z, v[2]);
		box.max_x = fmaxf(box.max_x, v[0]);
		box.max_y = fmaxf(box.max_y, v[1]);
		box.max_z = fmaxf(box.max_z, v[2]);
	}
	return box_ray_test(&box, ray);
}

// The clamping happens on floats so that a box far outside the map (or one
// with a NaN corner) never reaches an out-of-range integer conversion.
static int cell_bound(float v, int lo, int hi) {
	// Negated so that a NaN, which fails the comparison, returns lo.
	if(!(v > (float)lo))
		return lo;
	if(!(v < (float)hi))
		return hi;
	return (int)v;
}

// Only the cells the box touches (faces included) are visited: x from
// ceil(min_x) - 1 to floor(max_x), likewise y and z, within the map.
bool box_hits_map(const Aabb* box, int min_y) {
	// The upper bounds are exclusive: x from 2.0 to 3.0 gives 1 and 4, so cells 1 to 3, the outer
	// two sharing only a face.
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
