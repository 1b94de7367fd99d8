#include "rendering/flash_render.h"

#include <GL/glew.h>
#include <cmath>

#include "core/config.h"
#include "core/matrix.h"
#include "platform/window.h"
#include "rendering/displaylist.h"
#include "rendering/matrix_upload.h"
#include "simulation/blast.h"
#include "simulation/camera.h"

constexpr int DISC_SEGMENTS = 12;
constexpr float TAU = 6.2831853f;
// The muzzle flash: a disc across the barrel, seen from behind the gun, and
// two crossed tongues along it, seen from the side.
constexpr float MUZZLE_RADIUS = 0.14f;
constexpr float TONGUE_LENGTH = 0.45f;
constexpr float TONGUE_WIDTH = 0.1f;
constexpr float SMOKE_GREY = 0.6f;
constexpr float SMOKE_ALPHA = 0.8f;

namespace {

// Glowing things add their light, smoke is laid over what is behind it;
// neither hides anything nor is fogged by the fog texture (a flash is light,
// and fades with distance itself).
struct Glow {
	bool fogged = fog_enabled;
	GLint shading = GL_FLAT;
	bool culling = glIsEnabled(GL_CULL_FACE);
	explicit Glow(bool additive) {
		glGetIntegerv(GL_SHADE_MODEL, &shading);
		if(fogged)
			displaylist_fog_disable();
		glDisable(GL_TEXTURE_2D);
		glDisable(GL_CULL_FACE);
		glDepthMask(GL_FALSE);
		glEnable(GL_BLEND);
		glBlendFunc(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
		glShadeModel(GL_SMOOTH);
	}
	~Glow() {
		glDisable(GL_BLEND);
		glDepthMask(GL_TRUE);
		if(culling)
			glEnable(GL_CULL_FACE);
		glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
		glShadeModel((GLenum)shading);
		if(fogged)
			displaylist_fog_enable();
	}
	Glow(const Glow&) = delete;
	Glow& operator=(const Glow&) = delete;
};

// count vertices of x, y, z with their colours of r, g, b, a.
void draw_coloured(GLenum mode, const float* vertices, const float* colors, int count) {
	glEnableClientState(GL_VERTEX_ARRAY);
	glEnableClientState(GL_COLOR_ARRAY);
	glVertexPointer(3, GL_FLOAT, 0, vertices);
	glColorPointer(4, GL_FLOAT, 0, colors);
	glDrawArrays(mode, 0, count);
	glDisableClientState(GL_COLOR_ARRAY);
	glDisableClientState(GL_VERTEX_ARRAY);
}

struct Fan {
	float vertices[(DISC_SEGMENTS + 2) * 3];
	float colors[(DISC_SEGMENTS + 2) * 4];
};

// A disc around c spanned by the unit vectors u and v: its middle in the
// colour inner, fading to outer (alpha included) at the rim.
void disc(const float c[3], const float u[3], const float v[3], float radius, const float inner[4],
          const float outer[4]) {
	Fan f;
	for(int k = 0; k < 3; k++)
		f.vertices[k] = c[k];
	for(int k = 0; k < 4; k++)
		f.colors[k] = inner[k];
	for(int i = 0; i <= DISC_SEGMENTS; i++) {
		float a = TAU * i / DISC_SEGMENTS, ca = cosf(a) * radius, sa = sinf(a) * radius;
		for(int k = 0; k < 3; k++)
			f.vertices[(i + 1) * 3 + k] = c[k] + u[k] * ca + v[k] * sa;
		for(int k = 0; k < 4; k++)
			f.colors[(i + 1) * 4 + k] = outer[k];
	}
	draw_coloured(GL_TRIANGLE_FAN, f.vertices, f.colors, DISC_SEGMENTS + 2);
}

// A tongue of flame from the muzzle along z, in the plane of z and the unit
// vector side: widest a little ahead of the muzzle, pointed at its end.
void tongue(float x, float y, float z, const float side[3], const float inner[4], const float outer[4]) {
	// (along the barrel, across it) of the root, one side, the point, the
	// other side.
	const float corners[4][2] = {{0.0f, 0.0f}, {0.25f, 1.0f}, {1.0f, 0.0f}, {0.25f, -1.0f}};
	float vertices[12];
	for(int i = 0; i < 4; i++) {
		float across = corners[i][1] * TONGUE_WIDTH;
		vertices[i * 3 + 0] = x + side[0] * across;
		vertices[i * 3 + 1] = y + side[1] * across;
		vertices[i * 3 + 2] = z + corners[i][0] * TONGUE_LENGTH;
	}
	float colors[16];
	for(int k = 0; k < 4; k++) {
		colors[k] = inner[k];
		colors[4 + k] = outer[k];
		colors[8 + k] = outer[k];
		colors[12 + k] = outer[k];
	}
	draw_coloured(GL_QUADS, vertices, colors, 4);
}

// The camera's right and up in the world, from the rows of the view.
void camera_axes(float right[3], float up[3]) {
	for(int k = 0; k < 3; k++) {
		right[k] = view_matrix[k * 4 + 0];
		up[k] = view_matrix[k * 4 + 1];
	}
}

// Light from further off than the render distance is lost in the fog.
float distance_fade(float x, float y, float z) {
	float dx = x - camera_pos_x, dy = y - camera_pos_y, dz = z - camera_pos_z;
	float d = sqrtf(dx * dx + dy * dy + dz * dz) / settings.render_distance;
	return d < 1.0f ? 1.0f - d * d : 0.0f;
}

} // namespace

bool flash_muzzle_due(float shot, float now) {
	return shot > 0.0f && now >= shot && now - shot < FLASH_MUZZLE_SECONDS;
}

void flash_render_muzzle(float x, float y, float z) {
	Glow glow(true);
	matrix_upload_modelview();
	const float inner[4] = {1.0f, 0.95f, 0.7f, 1.0f};
	const float outer[4] = {1.0f, 0.55f, 0.1f, 0.0f};
	const float across_x[3] = {1.0f, 0.0f, 0.0f}, across_y[3] = {0.0f, 1.0f, 0.0f};
	const float c[3] = {x, y, z + 0.03f};
	disc(c, across_x, across_y, MUZZLE_RADIUS, inner, outer);
	tongue(x, y, z, across_x, inner, outer);
	tongue(x, y, z, across_y, inner, outer);
}

void flash_render_blasts(void) {
	float now = clock_now();
	float right[3], up[3];
	camera_axes(right, up);
	matrix_save();
	matrix_set_identity();
	matrix_upload_modelview();
	{
		// The smoke first, so that a flash inside it still glows.
		Glow glow(false);
		for(const Blast& b : blasts) {
			if(!b.active)
				continue;
			float a = blast_smoke_opacity(&b, now) * SMOKE_ALPHA;
			float grow = blast_smoke_growth(&b, now);
			if(a <= 0.0f)
				continue;
			for(const BlastPuff& p : b.puffs) {
				const float inner[4] = {SMOKE_GREY, SMOKE_GREY, SMOKE_GREY, a};
				const float outer[4] = {SMOKE_GREY, SMOKE_GREY, SMOKE_GREY, 0.0f};
				const float c[3] = {p.x, p.y, p.z};
				disc(c, right, up, p.size * grow * 0.5f, inner, outer);
			}
		}
	}
	{
		Glow glow(true);
		for(const Blast& b : blasts) {
			if(!b.active)
				continue;
			float s = blast_flash_strength(&b, now) * distance_fade(b.x, b.y, b.z);
			if(s <= 0.0f)
				continue;
			const float inner[4] = {1.0f, 0.95f, 0.75f, s};
			const float outer[4] = {1.0f, 0.5f, 0.1f, 0.0f};
			const float c[3] = {b.x, b.y, b.z};
			disc(c, right, up, b.flash_size * 0.5f * (1.5f - 0.5f * s), inner, outer);
		}
	}
	matrix_restore();
	matrix_upload_modelview();
}
