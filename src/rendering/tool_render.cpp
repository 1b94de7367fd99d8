/*
 * Draws the block tool's outline as line cubes from client-side vertex arrays. tool_outline
 * supplies the cells and their colour; each becomes 24 vertices under one shared GL state, after
 * which depth testing, depth writes and white are put back.
 */
#include "rendering/tool_render.h"

#include <GL/glew.h>
#include <cstdint>

#include "rendering/matrix_upload.h"
#include "simulation/tool.h"

// The 12 edges of a unit cube as 24 line ends.
static const int8_t cube_edges[24][3] = {
    {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 0}, // bottom
    {0, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 1}, {1, 1, 1}, {0, 1, 1}, {0, 1, 1}, {0, 1, 0}, // top
    {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 1, 1}, {0, 0, 1}, {0, 1, 1}, // uprights
};

static void draw_cube(const ToolOutline& o) {
	int16_t v[24 * 3];
	for(int i = 0; i < 24; i++) {
		v[i * 3 + 0] = (int16_t)(o.x + cube_edges[i][0]);
		v[i * 3 + 1] = (int16_t)(o.y + cube_edges[i][1]);
		v[i * 3 + 2] = (int16_t)(o.z + cube_edges[i][2]);
	}
	if(o.white)
		glColor3f(1.0f, 1.0f, 1.0f);
	else
		glColor3f(1.0f, 0.0f, 0.0f);
	// GL keeps only the pointer to v, which is enough because glDrawArrays reads the vertices
	// before this function returns. The caller must have enabled GL_VERTEX_ARRAY.
	glVertexPointer(3, GL_SHORT, 0, v);
	glDrawArrays(GL_LINES, 0, 24);
}

void tool_outline_render(bool drag, const int drag_start[3]) {
	ToolOutline outlines[MAP_BLOCK_LINE_MAX];
	int n = tool_outline(drag, drag_start, outlines);
	if(n == 0)
		return;
	matrix_upload_modelview();
	glLineWidth(1.0f);
	// Without the depth test the lines also show through blocks in front.
	glDisable(GL_DEPTH_TEST);
	glDepthMask(GL_FALSE);
	glEnableClientState(GL_VERTEX_ARRAY);
	for(int i = 0; i < n; i++)
		draw_cube(outlines[i]);
	glDisableClientState(GL_VERTEX_ARRAY);
	glColor3f(1.0f, 1.0f, 1.0f);
	glDepthMask(GL_TRUE);
	glEnable(GL_DEPTH_TEST);
}
