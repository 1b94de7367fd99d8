// Matrix uploads: sends the matrices core/matrix keeps in memory to OpenGL's
// fixed-function matrices before drawing. Called by every renderer; main
// thread (GL) only.
#pragma once

// GL modelview := view_matrix × model_matrix.
void matrix_upload_modelview(void);
// GL projection := projection_matrix.
void matrix_upload_projection(void);
