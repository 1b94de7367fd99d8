// The falling bodies' mesh under a real GL context: each face shaded by its
// side, every face translucent (alpha 204), and the faces two blocks of a
// body share left out. Seen straight along an axis through the middle of a
// body, a pixel shows the two faces across it, blended over black in the
// order they were built: the far one of the pair first.
#include "rendering/debris_render.h"

#include <GL/glew.h>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "app/main.h"
#include "core/matrix.h"
#include "rendering/matrix_upload.h"
#include "simulation/debris.h"
#include "test_util.h"
#include "world/map.h"

namespace {

constexpr int SIZE = 64;
constexpr float ALPHA = 204.0f / 255.0f;
constexpr uint32_t COLOR = 0x003264C8; // red 200, green 100, blue 50

class DebrisMesh : public testing::Test {
  protected:
	GlContext ctx{SIZE, SIZE};

	void SetUp() override {
		map_alloc();
		memset(map_voxels, 0xFF, sizeof(uint32_t) * map_extent_x * map_extent_y * map_extent_z);
		main_reset_map();
	}
	void TearDown() override {
		main_reset_map();
		if(ctx.ok())
			debris_render_release();
	}
	// Releases a body of the given cells in COLOR.
	static void release(const PhysicsNode* nodes, int count) {
		for(int i = 0; i < count; i++)
			map_set(nodes[i].x, nodes[i].y, nodes[i].z, COLOR);
		ASSERT_TRUE(debris_release(nodes, count));
		for(int i = 0; i < count; i++)
			map_set(nodes[i].x, nodes[i].y, nodes[i].z, AIR);
	}
	// Draws every body seen from `from` (a unit axis) towards the first one's
	// centre and reads the middle pixel.
	static void look(const float from[3], uint8_t out[4]) {
		const Debris& d = debris[0];
		glViewport(0, 0, SIZE, SIZE);
		glDisable(GL_DEPTH_TEST);
		glDisable(GL_CULL_FACE);
		glDisable(GL_LIGHTING);
		glDisable(GL_TEXTURE_2D);
		glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
		glClear(GL_COLOR_BUFFER_BIT);
		matrix_use(projection_matrix);
		matrix_set_identity();
		matrix_ortho(-2.0f, 2.0f, -2.0f, 2.0f, -50.0f, 50.0f);
		matrix_use(view_matrix);
		matrix_set_identity();
		bool vertical = from[1] != 0.0f;
		matrix_look_at(d.position[0] + from[0] * 10, d.position[1] + from[1] * 10, d.position[2] + from[2] * 10,
		               d.position[0], d.position[1], d.position[2], 0.0, vertical ? 0.0 : 1.0, vertical ? 1.0 : 0.0);
		matrix_use(model_matrix);
		matrix_set_identity();
		matrix_upload_projection();
		debris_render();
		glReadPixels(SIZE / 2, SIZE / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
	}
	// The pixel two faces of COLOR with these shades make, the first drawn
	// first, over black.
	static void blend(float first, float second, float out[3]) {
		const int rgb[3] = {200, 100, 50};
		for(int k = 0; k < 3; k++) {
			float a = (float)(int)(rgb[k] * first), b = (float)(int)(rgb[k] * second);
			out[k] = ALPHA * b + (1.0f - ALPHA) * ALPHA * a;
		}
	}
	// Looking from this side, the middle pixel is the two faces with these
	// shades, drawn in that order.
	void expect_faces(const float from[3], float first, float second) {
		uint8_t px[4];
		look(from, px);
		float expected[3];
		blend(first, second, expected);
		for(int k = 0; k < 3; k++)
			EXPECT_NEAR(px[k], expected[k], 2.0f) << "channel " << k;
	}
};

// One block seen along each axis: the pair of faces across it with the
// shades bottom 0.5, top 1.0, -z 0.7, +z 0.6, -x 0.9, +x 0.8.
TEST_F(DebrisMesh, FacesAreShadedBySideAndTranslucent) {
	REQUIRE_GL(ctx);
	const PhysicsNode block = {10, 10, 10, 1};
	release(&block, 1);
	const struct {
		const char* name;
		float from[3];
		float first, second; // the faces in the order they are built
	} rows[] = {
	    {"from above: bottom then top", {0, 1, 0}, 0.5f, 1.0f},
	    {"from +z: -z then +z", {0, 0, 1}, 0.7f, 0.6f},
	    {"from +x: -x then +x", {1, 0, 0}, 0.9f, 0.8f},
	};
	for(const auto& row : rows) {
		SCOPED_TRACE(row.name);
		expect_faces(row.from, row.first, row.second);
	}
	EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// Three blocks in a row seen along the row show what one block shows: the
// four faces the blocks share inside the body are not in the mesh.
TEST_F(DebrisMesh, FacesBetweenTheBodysBlocksAreLeftOut) {
	REQUIRE_GL(ctx);
	const struct {
		const char* name;
		PhysicsNode blocks[3];
		float from[3];
		float first, second;
	} rows[] = {
	    {"a row along z", {{10, 10, 9, 1}, {10, 10, 10, 1}, {10, 10, 11, 1}}, {0, 0, 1}, 0.7f, 0.6f},
	    {"a stack", {{10, 9, 10, 1}, {10, 10, 10, 1}, {10, 11, 10, 1}}, {0, 1, 0}, 0.5f, 1.0f},
	    {"a row along x", {{9, 10, 10, 1}, {10, 10, 10, 1}, {11, 10, 10, 1}}, {1, 0, 0}, 0.9f, 0.8f},
	};
	for(const auto& row : rows) {
		SCOPED_TRACE(row.name);
		main_reset_map();
		debris_render_release();
		release(row.blocks, 3);
		expect_faces(row.from, row.first, row.second);
	}
}

} // namespace
