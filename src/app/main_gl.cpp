/*
 * Sets depth, culling and shading state in the current GL context.
 */
#include <GL/glew.h>

#include "app/main.h"

void main_gl_state(void) {
	glEnable(GL_DEPTH_TEST);
	glEnable(GL_CULL_FACE);
	glCullFace(GL_BACK);
	glFrontFace(GL_CCW);
	glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
	glClearDepth(1.0);
	// At equal depth the later draw wins.
	glDepthFunc(GL_LEQUAL);
	glShadeModel(GL_SMOOTH);
	glDisable(GL_FOG);
}
