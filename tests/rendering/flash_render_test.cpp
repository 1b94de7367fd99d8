// The blasts' flash and smoke read from the pixels: a bright flash at the
// blast that is gone after its 0.15 s while the grey smoke still shows, and
// nothing at all once the smoke has faded.
#include "rendering/flash_render.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <vector>

#include "core/config.h"
#include "core/matrix.h"
#include "platform/window.h"
#include "rendering/matrix_upload.h"
#include "simulation/blast.h"
#include "simulation/camera.h"
#include "test_util.h"

namespace {

constexpr int SIZE = 128;

TEST(BlastDrawing, FlashThenSmokeThenNothing) {
	GlContext ctx(SIZE, SIZE);
	REQUIRE_GL(ctx);
	settings_defaults(&settings);
	blast_clear();
	clock_fake = 30.0f;
	// Looking along +z at the blast 10 units ahead.
	camera_pos_x = 10.0f;
	camera_pos_y = 20.0f;
	camera_pos_z = 0.0f;
	glViewport(0, 0, SIZE, SIZE);
	matrix_use(projection_matrix);
	matrix_set_identity();
	matrix_perspective(60.0f, 1.0f, 0.1f, 100.0f);
	matrix_use(view_matrix);
	matrix_set_identity();
	matrix_look_at(10.0, 20.0, 0.0, 10.0, 20.0, 10.0, 0.0, 1.0, 0.0);
	matrix_use(model_matrix);
	matrix_set_identity();
	matrix_upload_projection();
	blast_add(10.0f, 20.0f, 10.0f, false);

	// Bright: the flash's light; changed: anything off the dark background.
	auto draw = [](int* bright, int* changed) {
		glEnable(GL_DEPTH_TEST);
		glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		flash_render_blasts();
		std::vector<uint8_t> px(SIZE * SIZE * 4);
		glReadPixels(0, 0, SIZE, SIZE, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
		*bright = *changed = 0;
		for(size_t i = 0; i < px.size(); i += 4) {
			*bright += px[i] > 220 && px[i + 1] > 190;
			*changed += abs(px[i] - 51) > 12 || abs(px[i + 1] - 51) > 12 || abs(px[i + 2] - 51) > 12;
		}
	};
	const struct {
		float at;
		bool flash, smoke;
	} times[] = {{0.0f, true, true}, {0.1f, true, true}, {0.16f, false, true}, {1.05f, false, false}};
	for(const auto& t : times) {
		SCOPED_TRACE(t.at);
		clock_fake = 30.0f + t.at;
		blast_update(0.0f);
		int bright, changed;
		draw(&bright, &changed);
		if(t.flash)
			EXPECT_GT(bright, 50);
		else
			EXPECT_EQ(bright, 0);
		if(t.smoke)
			EXPECT_GT(changed, 200);
		else
			EXPECT_EQ(changed, 0);
	}
	blast_clear();
	clock_fake = -1.0f;
}

} // namespace
