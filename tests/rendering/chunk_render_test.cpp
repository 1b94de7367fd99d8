#include <algorithm>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <vector>

#include "core/config.h"
#include "core/matrix.h"
#include "rendering/chunk_render.h"
#include "rendering/displaylist.h"
#include "rendering/matrix_upload.h"
#include "rendering/texture.h"
#include "simulation/camera.h"
#include "world/chunk.h"
#include "world/chunk_test_util.h"
#include "world/map.h"

namespace {

// Workers without threads: the test plays the worker's part, so every step
// is deterministic.
constexpr int W = 320, H = 180;

struct ChunkCollect : testing::Test {
	GlContext ctx{W, H};
	float saved_distance = settings.render_distance;
	int saved_greedy = settings.greedy_meshing;
	std::chrono::microseconds saved_budget = chunk_upload_budget;
	ChunkWorker worker{};
	void SetUp() override {
		settings.greedy_meshing = 0;
		settings.render_distance = 128.0f;
		// Nothing an earlier test queued, handed out or uploaded.
		clear_map();
		chunk_render_forget_map();
		chunk_render_release();
		camera_pos_x = 0.0f;
		camera_pos_z = 0.0f;
		displaylist_use_buffers = 1;
	}
	void TearDown() override {
		chunk_render_forget_map();
		chunk_upload_budget = saved_budget;
		settings.render_distance = saved_distance;
		settings.greedy_meshing = saved_greedy;
	}
	// What a worker thread does with the next job; the chunk it meshed.
	int finish(void) {
		EXPECT_TRUE(chunk_worker_step(&worker));
		return worker.chunk;
	}
};

TEST_F(ChunkCollect, EveryQueuedChunkIsHandedOutAndUploadedNearestFirst) {
	REQUIRE_GL(ctx);
	chunk_upload_budget = std::chrono::microseconds(0); // one upload a frame
	put_block(1, 30, 1, 0x102030);
	put_block(20, 30, 1, 0x102030);
	chunk_mark_column(40, 0, 40); // chunk 66
	chunk_mark_column(20, 0, 0);  // chunk 1
	chunk_mark_column(1, 0, 1);   // chunk 0
	EXPECT_EQ(chunk_collect_finished(), 0);
	EXPECT_EQ(chunk_queue_length, 0) << "all handed out in one frame";
	EXPECT_EQ(chunk_jobs_unfinished(), 3);
	EXPECT_TRUE(chunks[0].created && chunks[1].created && chunks[66].created);
	EXPECT_FALSE(chunks[2].created);

	// Workers take the nearest job first, however the queue was ordered.
	EXPECT_EQ(finish(), 0);
	EXPECT_EQ(worker.chunk_x, 0);
	EXPECT_EQ(finish(), 1);
	EXPECT_EQ(worker.chunk_x, 16);
	EXPECT_EQ(finish(), 66);
	EXPECT_FALSE(chunk_worker_step(&worker)) << "nothing left";

	camera_pos_x = 40.0f; // now chunk 1 is nearest: it is uploaded first
	EXPECT_EQ(chunk_collect_finished(), 1);
	EXPECT_EQ(chunks[1].display_list.size, 24);
	EXPECT_EQ(chunks[0].display_list.size, 0);
	EXPECT_EQ(chunk_meshes_pending(), 2);
	EXPECT_EQ(chunk_collect_finished(), 1);
	EXPECT_EQ(chunks[0].display_list.size, 24);
	EXPECT_EQ(chunks[0].max_height, 31);
	EXPECT_EQ(chunk_collect_finished(), 1);
	EXPECT_EQ(chunks[66].display_list.size, 0) << "an air chunk is created and empty";
	EXPECT_EQ(chunk_meshes_pending(), 0);

	// With the budget, a frame uploads all that fits.
	chunk_upload_budget = saved_budget;
	for(int x = 0; x < 512; x += 16)
		chunk_mark_column(x, 0, 0);
	chunk_collect_finished();
	while(chunk_worker_step(&worker))
		;
	EXPECT_GT(chunk_collect_finished(), 1);
	EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ChunkCollect, MeshOfAnOlderHandOutIsDropped) {
	REQUIRE_GL(ctx);
	int handed[CHUNK_COUNT];
	chunk_mark_column(5, 0, 5);
	chunk_hand_out(0, 0, handed);
	finish();                    // meshed before the edit below: empty
	map_set(5, 10, 5, 0x445566); // queues chunk 0 again
	chunk_hand_out(0, 0, handed);
	finish();
	chunk_upload_budget = std::chrono::hours(1); // everything in one frame
	EXPECT_EQ(chunk_collect_finished(), 1) << "the older mesh is not uploaded";
	EXPECT_EQ(chunks[0].display_list.size, 24);
	EXPECT_EQ(chunk_meshes_pending(), 0);
}

TEST_F(ChunkCollect, ChunkQueuedAgainBeforeItsJobStartsIsMeshedOnce) {
	REQUIRE_GL(ctx);
	int handed[CHUNK_COUNT];
	chunk_mark_column(5, 0, 5);
	chunk_hand_out(0, 0, handed);
	map_set(5, 10, 5, 0x445566); // queues chunk 0 again before any worker took it
	EXPECT_EQ(chunk_hand_out(0, 0, handed), 1);
	EXPECT_EQ(chunk_jobs_unfinished(), 1);
	finish();
	EXPECT_FALSE(chunk_worker_step(&worker));
	EXPECT_EQ(chunk_collect_finished(), 1) << "its mesh counts as the latest";
	EXPECT_EQ(chunks[0].display_list.size, 24);
}

TEST_F(ChunkCollect, MesherSettingAppliesFromTheNextChunkOn) {
	REQUIRE_GL(ctx);
	put_block(3, 10, 3, 0x808080);
	put_block(4, 10, 3, 0x808080);
	chunk_mark_column(0, 0, 0);
	chunk_collect_finished();
	settings.greedy_meshing = 1; // after the hand-out, before the worker reads it
	finish();
	chunk_collect_finished();
	EXPECT_EQ(chunks[0].display_list.size, 6 * 4) << "merged";

	settings.greedy_meshing = 0;
	EXPECT_EQ(chunks[0].display_list.size, 6 * 4) << "a meshed chunk keeps its mesh";
	chunk_mark_column(0, 0, 0);
	chunk_collect_finished();
	finish();
	chunk_collect_finished();
	EXPECT_EQ(chunks[0].display_list.size, 10 * 4) << "one quad per face";
}

// Sets the frame's matrices for a camera at p looking along yaw, level.
void look_from(float x, float y, float z, float yaw) {
	camera_pos_x = x;
	camera_pos_y = y;
	camera_pos_z = z;
	matrix_use(projection_matrix);
	matrix_set_identity();
	matrix_perspective(70.0f, 1280.0f / 720.0f, 0.1f, settings.render_distance + 192.0f);
	matrix_use(view_matrix);
	matrix_set_identity();
	matrix_look_at(x, y, z, x + sinf(yaw), y, z + cosf(yaw), 0, 1, 0);
	matrix_use(model_matrix);
	matrix_set_identity();
	camera_frustum_update();
}

TEST(ChunkVisible, NearestFirstWithinTheViewIncludingWrappedCopies) {
	for(Chunk& c : chunks)
		c.max_height = 64;
	float saved = settings.render_distance;
	settings.render_distance = 128.0f;
	const float limit = 128.0f + 22.624f;
	static int visible[CHUNK_RENDER_MAX][2];

	const struct {
		const char* name;
		float x, z, yaw;
		bool wraps;
	} cases[] = {
	    {"map centre looking +z", 256, 256, 0.0f, false},
	    {"near the x = 0 edge looking -x", 10, 200, -1.5708f, true},
	    {"corner looking toward -x -z", 5, 5, 3.927f, true},
	};
	for(const auto& c : cases) {
		look_from(c.x, 40, c.z, c.yaw);
		int n = chunk_visible(visible, CHUNK_RENDER_MAX);
		ASSERT_GT(n, 20) << c.name;
		float previous = -1.0f;
		bool wrapped = false;
		std::set<std::pair<int, int>> seen;
		for(int i = 0; i < n; i++) {
			int cx = visible[i][0], cz = visible[i][1];
			float dx = (cx + 0.5f) * 16 - c.x, dz = (cz + 0.5f) * 16 - c.z;
			float d = dx * dx + dz * dz;
			EXPECT_LE(d, limit * limit) << c.name;
			EXPECT_GE(d, previous) << c.name << ": nearest first";
			previous = d;
			// Everything kept lies at least partly ahead of the camera.
			float ahead = dx * sinf(c.yaw) + dz * cosf(c.yaw);
			EXPECT_GT(ahead, -12.0f) << c.name << " chunk " << cx << ", " << cz;
			EXPECT_TRUE(seen.insert({cx, cz}).second) << c.name;
			EXPECT_TRUE(cx >= -9 && cx <= 40 && cz >= -9 && cz <= 40) << c.name;
			wrapped |= cx < 0 || cz < 0 || cx > 31 || cz > 31;
		}
		EXPECT_EQ(wrapped, c.wraps) << c.name;
	}
	settings.render_distance = saved;
	for(Chunk& c : chunks)
		c.max_height = 0;
}

// Loads the generated map through the upload path, with the test playing the
// workers' part, and draws one frame as the client does from its initial
// camera: the sky (the clear colour, which is the fog colour) at the top of
// the picture and terrain below.
TEST_F(ChunkCollect, GeneratedMapFrameShowsSkyAboveTerrain) {
	REQUIRE_GL(ctx);
	ASSERT_TRUE(load_generated_map());
	chunk_mark_all();
	for(int frames = 0; frames < 10000; frames++) {
		chunk_collect_finished();
		bool meshed = false;
		while(chunk_worker_step(&worker))
			meshed = true;
		if(!meshed && chunk_meshes_pending() == 0 && chunk_queue_length == 0)
			break;
	}
	int created = 0;
	for(const Chunk& c : chunks)
		created += c.created;
	EXPECT_EQ(created, CHUNK_COUNT);

	float saved_fog[4];
	memcpy(saved_fog, fog_color, sizeof(saved_fog));
	const float initial_fog[4] = {0.5f, 0.9098039f, 1.0f, 1.0f};
	memcpy(fog_color, initial_fog, sizeof(saved_fog));
	std::optional<FogRampTexture> fog_ramp(std::in_place);

	const float yaw = 2.04f, pitch = 1.79f; // the camera's initial view
	camera_pos_x = 256.0f;
	camera_pos_y = 60.0f;
	camera_pos_z = 256.0f;
	ASSERT_TRUE(map_is_empty(256, 60, 256));
	glViewport(0, 0, W, H);
	glEnable(GL_DEPTH_TEST);
	glDepthFunc(GL_LEQUAL);
	glEnable(GL_CULL_FACE);
	glCullFace(GL_BACK);
	glFrontFace(GL_CCW);
	glClearColor(fog_color[0], fog_color[1], fog_color[2], fog_color[3]);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	matrix_use(projection_matrix);
	matrix_set_identity();
	matrix_perspective(70.0f, (float)W / H, 0.1f, settings.render_distance + 192.0f);
	matrix_upload_projection();
	matrix_use(view_matrix);
	matrix_set_identity();
	camera_yaw = yaw;
	camera_pitch = pitch;
	float dx, dy, dz;
	camera_look_direction(&dx, &dy, &dz);
	matrix_look_at(256, 60, 256, 256 + dx, 60 + dy, 256 + dz, 0, 1, 0);
	matrix_use(model_matrix);
	matrix_set_identity();
	matrix_upload_modelview();
	camera_frustum_update();
	displaylist_fog_enable();
	glShadeModel(GL_FLAT);
	chunk_render();
	displaylist_fog_disable();
	glFinish();
	std::vector<uint8_t> p(W * H * 4);
	glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
	fog_ramp.reset();
	memcpy(fog_color, saved_fog, sizeof(saved_fog));
	EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

	// Rows counted from the bottom of the picture.
	auto sky_fraction = [&](int row) {
		int sky = 0;
		for(int x = 0; x < W; x++) {
			const uint8_t* px = &p[4 * (row * W + x)];
			sky += abs(px[0] - 128) <= 1 && abs(px[1] - 232) <= 1 && px[2] >= 254;
		}
		return (float)sky / W;
	};
	EXPECT_GT(sky_fraction(H - 1), 0.95f) << "top row";
	EXPECT_GT(sky_fraction(H - 10), 0.9f);
	EXPECT_LT(sky_fraction(0), 0.05f) << "bottom row";
	EXPECT_LT(sky_fraction(10), 0.05f);
	// Terrain has more than one colour.
	std::set<uint32_t> colours;
	for(int x = 0; x < W; x++)
		colours.insert(*(const uint32_t*)&p[4 * (5 * W + x)] & 0xFFFFFF);
	EXPECT_GT(colours.size(), 10u);
}

} // namespace
