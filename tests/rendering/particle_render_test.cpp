#include "rendering/particle_render.h"
#include "rendering/tracer_render.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include "core/matrix.h"
#include "platform/window.h"
#include "rendering/kv6.h"
#include "rendering/matrix_upload.h"
#include "simulation/particle.h"
#include "simulation/tracer.h"
#include "test_util.h"

namespace {

// Whether the pixel at (x, 32) of a 64 x 64 view is the particle's red.
bool red_at(int x) {
	uint8_t px[4];
	glReadPixels(x, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
	return px[0] > 200 && px[1] < 50 && px[2] < 50;
}

// Identity matrices: world coordinates are the view's, a cube of edge 0.5 at
// the origin covers the pixels 24 … 39.
TEST(ParticleDrawing, CubesAreDrawnAtTheirCurrentSize) {
	REQUIRE_DISPLAY();
	GlContext ctx(64, 64);
	REQUIRE_GL(ctx);
	glViewport(0, 0, 64, 64);
	glDisable(GL_CULL_FACE);
	for(float* mat : {model_matrix, view_matrix, projection_matrix}) {
		matrix_use(mat);
		matrix_set_identity();
	}
	matrix_use(model_matrix);
	particle_init();
	clock_fake = 3000.0f;
	ASSERT_EQ(particle_spawn(0x0000FF, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 3, 0.5f, 0.5f), 3);
	particles[1].alive = 0;

	// Before its first update a particle has no fade time yet: full size,
	// whatever the clock says.
	glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
	glClear(GL_COLOR_BUFFER_BIT);
	EXPECT_EQ(particle_render(), 2);
	EXPECT_TRUE(red_at(32));
	EXPECT_TRUE(red_at(38));
	EXPECT_FALSE(red_at(42));

	// One second into the shrinking it has half its edge.
	for(Particle& p : particles)
		p.fade = clock_fake;
	clock_fake += 1.0f;
	glClear(GL_COLOR_BUFFER_BIT);
	EXPECT_EQ(particle_render(), 2);
	EXPECT_TRUE(red_at(32));
	EXPECT_FALSE(red_at(38));
	clock_fake = -1.0f;
	particle_init();
}

// A tracer is its gun's bullet model pointed along its flight: 1.2 long and
// a tenth wide, here lying across the middle of the view.
TEST(TracerDrawing, BulletModelLiesAlongTheFlight) {
	REQUIRE_DISPLAY();
	TempDir dir(true);
	GlContext ctx(64, 64);
	REQUIRE_GL(ctx);
	kv6_load_all();
	glViewport(0, 0, 64, 64);
	for(float* mat : {model_matrix, view_matrix, projection_matrix}) {
		matrix_use(mat);
		matrix_set_identity();
	}
	matrix_use(model_matrix);
	kv6_lighting(-1, -1, -1);
	tracer_init();
	// Starts a quarter step ahead: back by that much to sit on the origin.
	tracer_add(0, -0.25f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
	auto lit = [](int x, int y) {
		uint8_t px[4];
		glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
		return px[0] + px[1] + px[2] > 60;
	};
	glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	tracer_render();
	EXPECT_TRUE(lit(32, 32));
	EXPECT_TRUE(lit(48, 32));  // along the flight
	EXPECT_FALSE(lit(32, 48)); // across it
	EXPECT_EQ(saved_matrix_count, 0);

	tracers[0].active = 0;
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	tracer_render();
	EXPECT_FALSE(lit(32, 32));
	for(const Kv6ModelFile& row : kv6_model_files) {
		kv6_drop_meshes(row.model);
		kv6_free(row.model);
	}
	kv6_forget_program();
}

} // namespace
