/*
 * Builds 4×4 transforms on the CPU by changing whichever matrix active_matrix points at. A caller
 * picks the target with matrix_use, usually resets it with matrix_set_identity or matrix_set, then
 * chains operations, so the last one called is the first to act on a vector. The projection and
 * view builders also multiply into the current contents instead of replacing them. Saving and
 * restoring copies values and leaves active_matrix pointing where it was.
 */
#include "core/matrix.h"

#include <cmath>
#include <cstring>

#include "core/log.h"

// Degrees to radians with the single-precision pi every caller's angles assume.
static constexpr float DEG_TO_RAD = 3.1415927f / 180.0f;
static constexpr float RAD_TO_DEG = 180.0f / 3.1415927f;

Matrix model_matrix;
Matrix view_matrix;
Matrix projection_matrix;
float* active_matrix = view_matrix;
Matrix saved_matrices[SAVED_MATRICES_MAX];
int saved_matrix_count = 0;

// out := a × b; out may alias either operand.
static void multiply(float* out, const float* a, const float* b) {
	// The product is built apart because post_multiply and matrix_premultiply pass the active
	// matrix as both operand and output.
	float result[16];
	for(int c = 0; c < 4; c++)
		for(int r = 0; r < 4; r++) {
			float sum = 0.0f;
			for(int k = 0; k < 4; k++)
				sum += a[k * 4 + r] * b[c * 4 + k];
			result[c * 4 + r] = sum;
		}
	memcpy(out, result, sizeof(result));
}

static void post_multiply(const float* t) {
	multiply(active_matrix, active_matrix, t);
}

void matrix_use(float* matrix) {
	active_matrix = matrix;
}

void matrix_set_identity(void) {
	// Indices 0, 5, 10 and 15 are the diagonal.
	for(int i = 0; i < 16; i++)
		active_matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void matrix_set(const float* matrix) {
	memmove(active_matrix, matrix, sizeof(Matrix));
}

void matrix_premultiply(const float* m) {
	multiply(active_matrix, m, active_matrix);
}

void matrix_translate(float x, float y, float z) {
	float* m = active_matrix;
	// Multiplying by a translation changes only column 3, so the full product is skipped. From
	// identity, (2, 3, 4) leaves 2, 3, 4 in m[12] to m[14].
	for(int r = 0; r < 4; r++)
		m[12 + r] += x * m[r] + y * m[4 + r] + z * m[8 + r];
}

void matrix_rotate(float angle, float x, float y, float z) {
	float length = sqrtf(x * x + y * y + z * z);
	if(length == 0.0f)
		return;
	if(length != 1.0f) {
		x /= length;
		y /= length;
		z /= length;
	}
	float radians = angle * DEG_TO_RAD;
	float c = cosf(radians);
	float s = sinf(radians);
	float t = 1.0f - c;
	const float rotation[16] = {
	    x * x * t + c,
	    y * x * t + z * s,
	    x * z * t - y * s,
	    0.0f, // column 0
	    x * y * t - z * s,
	    y * y * t + c,
	    y * z * t + x * s,
	    0.0f, // column 1
	    x * z * t + y * s,
	    y * z * t - x * s,
	    z * z * t + c,
	    0.0f, // column 2
	    0.0f,
	    0.0f,
	    0.0f,
	    1.0f,
	};
	// Only the first three columns take part; the translation column stays.
	float* m = active_matrix;
	// Each new column reads all three old ones, so none may be overwritten before the loop ends.
	float result[12];
	for(int col = 0; col < 3; col++)
		for(int r = 0; r < 4; r++)
			result[col * 4 + r] =
			    m[r] * rotation[col * 4] + m[4 + r] * rotation[col * 4 + 1] + m[8 + r] * rotation[col * 4 + 2];
	memcpy(m, result, sizeof(result));
}

void matrix_scale_xyz(float x, float y, float z) {
	float* m = active_matrix;
	for(int r = 0; r < 4; r++) {
		m[r] *= x;
		m[4 + r] *= y;
		m[8 + r] *= z;
	}
}

void matrix_scale_uniform(float s) {
	matrix_scale_xyz(s, s, s);
}

void matrix_save(void) {
	// The count is also the next free slot: at 7 the last slot is filled, at 8 the save is
	// refused.
	if(saved_matrix_count > SAVED_MATRICES_MAX - 1) {
		log_fatal("Matrix stack overflow!");
		return;
	}
	memcpy(saved_matrices[saved_matrix_count++], active_matrix, sizeof(Matrix));
}

void matrix_restore(void) {
	if(saved_matrix_count < 1) {
		log_fatal("Matrix stack underflow!");
		return;
	}
	memcpy(active_matrix, saved_matrices[--saved_matrix_count], sizeof(Matrix));
}

void matrix_transform_vector(float v[4]) {
	const float* m = active_matrix;
	// Each output row reads all of v, so v is written only afterwards.
	float out[4];
	for(int r = 0; r < 4; r++)
		out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
	v[0] = out[0] / out[3];
	v[1] = out[1] / out[3];
	v[2] = out[2] / out[3];
	v[3] = out[3];
}

void matrix_orient_along(float dx, float dy, float dz) {
	float length = sqrtf(dx * dx + dy * dy + dz * dz);
	if(length != 0.0f) {
		dx /= length;
		dy /= length;
		dz /= length;
	}
	// Yaw about y comes first, then pitch about the already turned z axis. For (0, 0, 1) the yaw
	// is -90 degrees, which takes x to +z. A zero direction gives zero angles and no turn.
	matrix_rotate(-atan2f(dz, dx) * RAD_TO_DEG, 0.0f, 1.0f, 0.0f);
	if(dy != 0.0f)
		matrix_rotate(asinf(dy) * RAD_TO_DEG, 0.0f, 0.0f, 1.0f);
}

void matrix_ortho(float left, float right, float bottom, float top, float near, float far) {
	const float ortho[16] = {
	    2.0f / (right - left),
	    0.0f,
	    0.0f,
	    0.0f,
	    0.0f,
	    2.0f / (top - bottom),
	    0.0f,
	    0.0f,
	    0.0f,
	    0.0f,
	    -2.0f / (far - near),
	    0.0f,
	    -(right + left) / (right - left),
	    -(top + bottom) / (top - bottom),
	    -(far + near) / (far - near),
	    1.0f,
	};
	post_multiply(ortho);
}

void matrix_perspective(float fovy, float aspect, float near, float far) {
	// fovy is the full vertical angle: 90 degrees gives f = 1.
	float f = 1.0f / tanf(fovy * DEG_TO_RAD / 2.0f);
	float* m = active_matrix;
	for(int r = 0; r < 4; r++) {
		// Columns 2 and 3 each need the other's old value, so column 2 is kept here and column 3
		// is written last. With near 1 and far 3 the factors are -2 and -3, taking z = -1 to depth
		// -1 and z = -3 to 1.
		float column2 = m[8 + r];
		m[r] *= f / aspect;
		m[4 + r] *= f;
		m[8 + r] = column2 * (far + near) / (near - far) - m[12 + r];
		m[12 + r] = column2 * 2.0f * far * near / (near - far);
	}
}

static void normalize(double v[3]) {
	double length = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
	if(length == 0.0)
		return;
	v[0] /= length;
	v[1] /= length;
	v[2] /= length;
}

static void cross(double out[3], const double a[3], const double b[3]) {
	out[0] = a[1] * b[2] - a[2] * b[1];
	out[1] = a[2] * b[0] - a[0] * b[2];
	out[2] = a[0] * b[1] - a[1] * b[0];
}

void matrix_look_at(double eye_x, double eye_y, double eye_z, double center_x, double center_y, double center_z,
                    double up_x, double up_y, double up_z) {
	double f[3] = {center_x - eye_x, center_y - eye_y, center_z - eye_z};
	double up[3] = {up_x, up_y, up_z};
	normalize(f);
	normalize(up);
	double s[3];
	cross(s, f, up);
	normalize(s);
	double u[3];
	// s and f are perpendicular unit vectors, so u needs no normalising. An up parallel to f would
	// leave both s and u zero.
	cross(u, s, f);
	// Rows s, u and -f; stored column by column.
	const float view[16] = {
	    (float)s[0], (float)u[0], (float)-f[0], 0.0f, // column 0
	    (float)s[1], (float)u[1], (float)-f[1], 0.0f, // column 1
	    (float)s[2], (float)u[2], (float)-f[2], 0.0f, // column 2
	    0.0f,        0.0f,        0.0f,         1.0f,
	};
	post_multiply(view);
	// Post-multiplied after the rotation, so points are moved by -eye before they are turned.
	matrix_translate((float)-eye_x, (float)-eye_y, (float)-eye_z);
}
