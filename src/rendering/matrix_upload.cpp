/*
 * Copies core/matrix's matrices into GL, each upload leaving its own matrix mode selected.
 */
#include "rendering/matrix_upload.h"

#include <GL/glew.h>

#include "core/matrix.h"

void matrix_upload_modelview(void) {
	glMatrixMode(GL_MODELVIEW);
	glLoadMatrixf(view_matrix);
	glMultMatrixf(model_matrix);
}

void matrix_upload_projection(void) {
	glMatrixMode(GL_PROJECTION);
	glLoadMatrixf(projection_matrix);
}
