// Camera: the view's position and angles, the four camera modes, and the
// view frustum used to cull chunks and models. Main thread only.
#pragma once

#include "simulation/ray.h"

// --- Modes and controllers (camera.cpp) ---
// The frame calls camera_view_update once per frame with view_matrix current
// and set to the identity; the mode's controller moves the camera and leaves
// the view transform there. Only other modules change the mode.

enum {
	CAMERA_OVERVIEW = 0,     // straight down on the map centre
	CAMERA_FIRST_PERSON = 1, // the local player's eyes; turns input into its keys
	CAMERA_FREE = 2,         // free flight with collision
	CAMERA_FOLLOW = 3,       // behind a followed player
};

extern unsigned char camera_mode;
extern float camera_pos_x, camera_pos_y, camera_pos_z;
extern float camera_yaw;   // radians, kept in [0, 6.283)
extern float camera_pitch; // radians from straight up, kept in [0.005, 3.14]
extern float camera_fov;   // degrees
// Velocity handed to the sound listener.
extern float camera_vel_x, camera_vel_y, camera_vel_z;
// Displacement per frame of the free camera; it glides out when no key is held.
extern float camera_free_velocity[3];
extern int camera_follow_id;
// Current distance of the follow camera behind the target (along the swing
// of the look, from a point above his head); negative: in front of him. 0
// marks a new target (a death, a switch): the next frame turns the view to
// look the way he looks.
extern float camera_follow_distance;

void camera_view_update(float dt, bool typing);
// Degrees: narrower while aiming a gun in first person without sprinting.
float camera_current_fov(void);
// Clamps the pitch and wraps the yaw.
void camera_limit_angles(void);
// The unit look direction of the current yaw and pitch.
void camera_look_direction(float* x, float* y, float* z);
// Mouse look from a cursor position in pixels; turns by the whole-pixel change
// since the previous call (in every mode).
void camera_on_mouse_move(double x, double y);
// The next cursor position only becomes the reference, without turning (the
// cursor has just been captured and may be anywhere).
void camera_mouse_reset(void);
// Follow-target choice: the previous or next followable id, or the nearest
// followable live player other than the current one. An unchanged id when
// nobody qualifies.
void camera_follow_previous(void);
void camera_follow_next(void);
void camera_follow_nearest(void);

// --- View frustum (camera_frustum.cpp) ---
// Six planes (a, b, c, d) with (a, b, c) of length 1, in the order right, left,
// bottom, top, far, near; a point is inside when a·x + b·y + c·z + d > 0.
extern float camera_frustum[6][4];
// Recomputes the planes from projection × view × model; changes no matrix.
void camera_frustum_update(void);
// The box x ± r, y − r … y + h, z ± r against the planes: 0 outside, 1 partly
// inside (conservative at the frustum's corners), 2 wholly inside.
int camera_frustum_test_box(float x, float y, float z, float r, float h);
// ray_voxels from the camera along its look direction.
const RayCell* camera_pick_block(int mode);
