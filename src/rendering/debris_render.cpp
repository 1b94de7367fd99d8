/*
 * Draws the active debris bodies as translucent meshes, one display list per slot. Each frame
 * debris_render drops a mesh whose body is gone or replaced, has debris_build make a missing one,
 * and draws it at the body's position and rotation. debris_mesh_serial ties the two together by
 * recording which body a mesh belongs to. The geometry is built once, relative to the pivot, so
 * motion changes only the matrix.
 */
#include "rendering/debris_render.h"

#include <GL/glew.h>
#include <cstdint>
#include <cstdlib>
#include <unordered_set>

#include "core/log.h"
#include "core/matrix.h"
#include "rendering/displaylist.h"
#include "rendering/matrix_upload.h"
#include "simulation/debris.h"

// Kept per slot for as long as the body it was built for is in the slot.
static DisplayList debris_meshes[DEBRIS_MAX];
// A new body in a reused slot is noticed by its different serial, so the serial of a live body
// must not be 0.
static uint32_t debris_mesh_serial[DEBRIS_MAX]; // 0: no mesh

// Faces in emission order: neighbour offset, shade factor, corners.
static const struct {
	int offset[3];
	float factor;
	int corners[4][3];
} debris_faces[6] = {
    {{0, -1, 0}, 0.5f, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}}, // bottom
    {{0, 1, 0}, 1.0f, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}},  // top
    {{0, 0, -1}, 0.7f, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}}, // -z
    {{0, 0, 1}, 0.6f, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}},  // +z
    {{-1, 0, 0}, 0.9f, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}}, // -x
    {{1, 0, 0}, 0.8f, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}},  // +x
};
// 204 of 255, which is 80 % opaque.
constexpr uint8_t DEBRIS_ALPHA = 204;

// Unique only for x and z in 0 … 511: a value outside would run into a neighbouring row's key. (1,
// 3, 2) gives 1 + 512 · (2 + 512 · 3) = 787457.
static inline uint32_t debris_key(int x, int y, int z) {
	return (uint32_t)x + 512u * ((uint32_t)z + 512u * (uint32_t)y);
}

static void debris_build(int slot, const Debris* d) {
	// A set of the body's cells makes the covered-face test constant time,
	// so big bodies do not cost the square of their size.
	std::unordered_set<uint32_t> cells;
	cells.reserve((size_t)d->count * 2);
	for(int i = 0; i < d->count; i++)
		cells.insert(debris_key(d->blocks[i].x, d->blocks[i].y, d->blocks[i].z));

	// Room for the worst case, a block with all 6 faces showing: 24 corners, so 72 floats and 96
	// colour bytes.
	float* vertices = (float*)malloc(sizeof(float) * 72 * (size_t)d->count);
	uint8_t* colors = (uint8_t*)malloc(96 * (size_t)d->count);
	CHECK_ALLOCATION_ERROR(vertices);
	CHECK_ALLOCATION_ERROR(colors);
	int n = 0;
	for(int i = 0; i < d->count; i++) {
		const DebrisBlock& b = d->blocks[i];
		uint8_t rgb[3] = {(uint8_t)(b.color & 0xFF), (uint8_t)(b.color >> 8 & 0xFF), (uint8_t)(b.color >> 16 & 0xFF)};
		for(const auto& f : debris_faces) {
			int nx = b.x + f.offset[0], ny = b.y + f.offset[1], nz = b.z + f.offset[2];
			// Cells outside the map cannot belong to the body.
			bool inside = nx >= 0 && ny >= 0 && nz >= 0 && nx < 512 && ny < 64 && nz < 512;
			// A face between two blocks is dropped from both: two touching blocks emit 10 faces,
			// 40 corners instead of 48.
			if(inside && cells.count(debris_key(nx, ny, nz)))
				continue;
			for(const auto& c : f.corners) {
				vertices[n * 3 + 0] = b.x + c[0] - d->pivot[0];
				vertices[n * 3 + 1] = b.y + c[1] - d->pivot[1];
				vertices[n * 3 + 2] = b.z + c[2] - d->pivot[2];
				for(int k = 0; k < 3; k++)
					colors[n * 4 + k] = (uint8_t)(rgb[k] * f.factor);
				colors[n * 4 + 3] = DEBRIS_ALPHA;
				n++;
			}
		}
	}
	if(!debris_mesh_serial[slot])
		displaylist_create(&debris_meshes[slot]);
	displaylist_update(&debris_meshes[slot], n, DISPLAYLIST_ENHANCED, colors, vertices, nullptr);
	free(vertices);
	free(colors);
	debris_mesh_serial[slot] = d->serial;
}

void debris_render(void) {
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	for(int i = 0; i < DEBRIS_MAX; i++) {
		const Debris* d = &debris[i];
		// Comes before the test for inactive slots, or a vanished body's list would stay
		// allocated.
		if(debris_mesh_serial[i] && (!d->active || d->serial != debris_mesh_serial[i])) {
			displaylist_destroy(&debris_meshes[i]);
			debris_mesh_serial[i] = 0;
		}
		if(!d->active)
			continue;
		if(!debris_mesh_serial[i])
			debris_build(i, d);
		matrix_save();
		matrix_set_identity();
		matrix_translate(d->position[0], d->position[1], d->position[2]);
		matrix_rotate(d->rotation[0], 1.0f, 0.0f, 0.0f);
		matrix_rotate(d->rotation[1], 0.0f, 1.0f, 0.0f);
		matrix_upload_modelview();
		displaylist_draw(&debris_meshes[i], DISPLAYLIST_ENHANCED);
		matrix_restore();
	}
	glDisable(GL_BLEND);
}

// Needs the GL context still current. With the serials at 0, a later debris_render rebuilds the
// meshes of bodies still active.
void debris_render_release(void) {
	for(int i = 0; i < DEBRIS_MAX; i++)
		if(debris_mesh_serial[i]) {
			displaylist_destroy(&debris_meshes[i]);
			debris_mesh_serial[i] = 0;
		}
}
