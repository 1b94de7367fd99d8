// Matrix module: the model, view and projection matrices kept in memory, the
// fixed-function style operations on whichever is current and one shared stack
// of eight saved matrices; no GL (rendering/matrix_upload sends them). Renderers
// and the camera build transforms here so the same values serve for culling and
// screen projection on the CPU. Main thread only.
#pragma once

// 16 floats, column-major as OpenGL stores them: row r, column c at c * 4 + r.
typedef float Matrix[16];

constexpr int SAVED_MATRICES_MAX = 8;

extern Matrix model_matrix;
extern Matrix view_matrix;
extern Matrix projection_matrix;
// The matrix every operation below works on; starts as view_matrix.
extern float* active_matrix;
// One stack for all three matrices: a pop writes into whichever is current.
extern Matrix saved_matrices[SAVED_MATRICES_MAX];
extern int saved_matrix_count;

void matrix_use(float* matrix);
void matrix_set_identity(void);
void matrix_set(const float* matrix);
// current := m × current
void matrix_premultiply(const float* m);
// The operations below post-multiply (current := current × T), as the OpenGL
// 1.x calls of the same meaning do. Angles are degrees.
void matrix_translate(float x, float y, float z);
// An axis of length exactly 0 does nothing; other lengths are normalised.
void matrix_rotate(float angle, float x, float y, float z);
void matrix_scale_xyz(float x, float y, float z);
void matrix_scale_uniform(float s);
// Overflow and underflow log at FATAL and change nothing; drawing goes on.
void matrix_save(void);
void matrix_restore(void);
// v := current × v, then x, y, z divided by the new w; v[3] keeps the undivided w.
void matrix_transform_vector(float v[4]);
// Turns the current frame's x axis towards the direction (dx, dy, dz).
void matrix_orient_along(float dx, float dy, float dz);
void matrix_ortho(float left, float right, float bottom, float top, float near, float far);
void matrix_perspective(float fovy, float aspect, float near, float far);
void matrix_look_at(double eye_x, double eye_y, double eye_z, double center_x, double center_y, double center_z,
                    double up_x, double up_y, double up_z);
