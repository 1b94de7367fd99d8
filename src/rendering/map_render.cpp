/*
 * Lays a translucent black cube over each damaged block, darker as the damage grows. The same walk
 * over block_damages marks entries dead whose block is now empty. Blending and polygon offset are
 * turned on for the pass and off again at its end.
 */
#include "rendering/map_render.h"

#include <GL/glew.h>
#include <cstdint>

#include "core/matrix.h"
#include "platform/window.h"
#include "rendering/matrix_upload.h"
#include "world/map.h"

// The 12 triangles of a unit cube, counter-clockwise seen from outside.
static const int8_t cube_triangles[36][3] = {
    {0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {1, 0, 0}, // -z
    {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 0, 1}, {1, 1, 1}, {0, 1, 1}, // +z
    {0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 0, 0}, {0, 1, 1}, {0, 1, 0}, // -x
    {1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 0}, {1, 1, 1}, {1, 0, 1}, // +x
    {0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {0, 1, 0}, {1, 1, 1}, {1, 1, 0}, // top
    {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 0}, {1, 0, 1}, {0, 0, 1}, // bottom
};

void map_damage_render(void) {
	float now = clock_now();

	// The vertices are already world coordinates, so the model matrix must be identity.
	matrix_set_identity();
	matrix_upload_modelview();
	// The cubes share their planes with the block faces; the offset pulls them towards the viewer
	// so that they pass the depth test.
	glPolygonOffset(0.0f, -100.0f);
	glEnable(GL_POLYGON_OFFSET_FILL);
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glEnableClientState(GL_VERTEX_ARRAY);
	glEnableClientState(GL_COLOR_ARRAY);

	float vertices[36 * 3];
	uint8_t colors[36 * 4];
	for(BlockDamage& entry : block_damages) {
		if(map_is_empty(entry.x, entry.y, entry.z)) {
			entry.timer = DAMAGE_DEAD;
			continue;
		}
		if(!map_damage_live(&entry, now))
			continue;
		// Damage 100 gives alpha 191, so the block keeps a quarter of its brightness.
		uint8_t alpha = (uint8_t)(entry.damage * 1.9125f);
		for(int i = 0; i < 36; i++) {
			vertices[i * 3 + 0] = (float)(entry.x + cube_triangles[i][0]);
			vertices[i * 3 + 1] = (float)(entry.y + cube_triangles[i][1]);
			vertices[i * 3 + 2] = (float)(entry.z + cube_triangles[i][2]);
			colors[i * 4 + 0] = 0;
			colors[i * 4 + 1] = 0;
			colors[i * 4 + 2] = 0;
			colors[i * 4 + 3] = alpha;
		}
		glVertexPointer(3, GL_FLOAT, 0, vertices);
		glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors);
		glDrawArrays(GL_TRIANGLES, 0, 36);
	}

	glDisableClientState(GL_COLOR_ARRAY);
	glDisableClientState(GL_VERTEX_ARRAY);
	glDisable(GL_BLEND);
	glPolygonOffset(0.0f, 0.0f);
	glDisable(GL_POLYGON_OFFSET_FILL);
}
