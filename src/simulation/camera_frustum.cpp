// The view frustum: planes taken from the three matrices each frame, and the
// box test that culls chunks and players against them.
#include <cmath>
#include <cstring>

#include "core/matrix.h"
#include "simulation/camera.h"

float camera_frustum[6][4];

void camera_frustum_update(void) {
	// Combined without the matrix stack, so that a caller deep in a nest of
	// saves can neither overflow it nor get a wrong matrix back.
	float combined[16];
	float* previous = active_matrix;
	memcpy(combined, model_matrix, sizeof(combined));
	matrix_use(combined);
	matrix_premultiply(view_matrix);
	matrix_premultiply(projection_matrix);
	matrix_use(previous);

	// Row k of the combined matrix: combined[k], combined[4 + k], ...
	static const struct {
		int row;
		float sign;
	} planes[6] = {{0, -1.0f}, {0, 1.0f}, {1, 1.0f}, {1, -1.0f}, {2, -1.0f}, {2, 1.0f}};
	for(int p = 0; p < 6; p++) {
		float* plane = camera_frustum[p];
		for(int c = 0; c < 4; c++)
			plane[c] = combined[c * 4 + 3] + planes[p].sign * combined[c * 4 + planes[p].row];
		float length = sqrtf(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
		for(int c = 0; c < 4; c++)
			plane[c] /= length;
	}
}

int camera_frustum_test_box(float x, float y, float z, float r, float h) {
	const float xs[2] = {x - r, x + r};
	const float ys[2] = {y - r, y + h};
	const float zs[2] = {z - r, z + r};
	int planes_passed = 0;
	for(const float* plane : camera_frustum) {
		int inside = 0;
		for(int corner = 0; corner < 8; corner++) {
			float px = xs[corner & 1], py = ys[(corner >> 1) & 1], pz = zs[corner >> 2];
			if(plane[0] * px + plane[1] * py + plane[2] * pz + plane[3] > 0.0f)
				inside++;
		}
		if(inside == 0)
			return 0;
		if(inside == 8)
			planes_passed++;
	}
	return planes_passed == 6 ? 2 : 1;
}
