// Camera: the view's position and angles, the four camera modes, and the
// view frustum used to cull chunks and models. Main thread only.
#pragma once

// --- View frustum (camera_frustum.cpp) ---
// Six planes (a, b, c, d) with (a, b, c) of length 1, in the order right, left,
// bottom, top, far, near; a point is inside when a·x + b·y + c·z + d > 0.
extern float camera_frustum[6][4];
// Recomputes the planes from projection × view × model; changes no matrix.
void camera_frustum_update(void);
// The box x ± r, y − r … y + h, z ± r against the planes: 0 outside, 1 partly
// inside (conservative at the frustum's corners), 2 wholly inside.
int camera_frustum_test_box(float x, float y, float z, float r, float h);
