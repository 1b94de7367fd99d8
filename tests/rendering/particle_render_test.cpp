#include "rendering/particle_render.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include "core/matrix.h"
#include "platform/window.h"
#include "rendering/matrix_upload.h"
#include "simulation/particle.h"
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

} // namespace
