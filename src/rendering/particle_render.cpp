/*
 * Draws the live particles in one pass over the list. A casing is drawn at once as a KV6 model,
 * while cubes are gathered in two shared arrays and go out together as one batch of quads
 * afterwards. A cube's positions and colours start at the same index in both arrays.
 */
#include "rendering/particle_render.h"

#include <GL/glew.h>
#include <cmath>
#include <cstdint>

#include "core/matrix.h"
#include "platform/window.h"
#include "rendering/kv6.h"
#include "rendering/matrix_upload.h"
#include "simulation/particle.h"

constexpr int CUBE_VERTICES = PARTICLE_CUBE_VERTICES;

float particle_cube_vertices[PARTICLES_MAX * CUBE_VERTICES * 3];
uint8_t particle_cube_colors[PARTICLES_MAX * CUBE_VERTICES * 3];

// Corner signs of the six faces: bottom, top, -x, +x, -z, +z, each counter-
// clockwise seen from outside.
static const int8_t cube_corners[CUBE_VERTICES][3] = {
    {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}, // bottom
    {-1, 1, -1},  {-1, 1, 1},  {1, 1, 1},  {1, 1, -1},  // top
    {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}, // -x
    {1, -1, -1},  {1, 1, -1},  {1, 1, 1},  {1, -1, 1},  // +x
    {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, // -z
    {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1},  // +z
};

static Kv6Model* const casing_models[3] = {&mdl_rifle_casing, &mdl_smg_casing, &mdl_shotgun_casing};

static void draw_casing(const Particle* p, float now) {
	// The type is also the index into casing_models, which has three entries.
	if(p->type > 2)
		return;
	// The case levels out within half a second of leaving the gun.
	float h = fmaxf(0.0f, 1.0f - (now - p->created) * 2.0f);
	matrix_save();
	matrix_translate(p->x, p->y, p->z);
	// h flattens just the vertical part of the direction: 0.25 seconds after creation it is 0.5,
	// from 0.5 seconds on 0.
	matrix_orient_along(p->ox, h * p->oy, p->oz);
	matrix_rotate(90.0f, 0.0f, 1.0f, 0.0f);
	matrix_upload_modelview();
	kv6_render(casing_models[p->type], 0);
	matrix_restore();
}

static void append_cube(const Particle* p, float s, int index) {
	float h = s * 0.5f;
	float* v = particle_cube_vertices + (size_t)index * CUBE_VERTICES * 3;
	uint8_t* c = particle_cube_colors + (size_t)index * CUBE_VERTICES * 3;
	// Red sits in the low byte here, the reverse of Kv6Voxel's color.
	uint8_t r = p->color & 0xFF, g = (p->color >> 8) & 0xFF, b = (p->color >> 16) & 0xFF;
	for(int k = 0; k < CUBE_VERTICES; k++) {
		v[k * 3 + 0] = p->x + cube_corners[k][0] * h;
		v[k * 3 + 1] = p->y + cube_corners[k][1] * h;
		v[k * 3 + 2] = p->z + cube_corners[k][2] * h;
		c[k * 3 + 0] = r;
		c[k * 3 + 1] = g;
		c[k * 3 + 2] = b;
	}
}

int particle_render(void) {
	float now = clock_now();
	int cubes = 0;
	for(const Particle& p : particles) {
		if(!p.alive)
			continue;
		if(p.type != PARTICLE_CUBE) {
			draw_casing(&p, now);
			continue;
		}
		float s = particle_current_size(&p, now);
		// Cubes of no size take no slot, so the arrays stay packed.
		if(s > 0.0f)
			append_cube(&p, s, cubes++);
	}
	if(cubes > 0) {
		// Each casing left its own modelview in GL; uploading again after matrix_restore places
		// the cubes by the caller's matrix.
		matrix_upload_projection();
		matrix_upload_modelview();
		glEnableClientState(GL_VERTEX_ARRAY);
		glEnableClientState(GL_COLOR_ARRAY);
		glVertexPointer(3, GL_FLOAT, 0, particle_cube_vertices);
		glColorPointer(3, GL_UNSIGNED_BYTE, 0, particle_cube_colors);
		glDrawArrays(GL_QUADS, 0, cubes * CUBE_VERTICES);
		glDisableClientState(GL_COLOR_ARRAY);
		glDisableClientState(GL_VERTEX_ARRAY);
	}
	return cubes;
}
