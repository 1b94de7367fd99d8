/*
 * Checks how finished chunk meshes reach their display lists and which chunks get drawn. The first
 * two tests queue chunks through chunk_mark_column or map_set, let chunk_collect_finished hand
 * them to the workers, and play the worker's part themselves, so one collect call stands for one
 * frame. They work on the global worker, chunk and queue state, which the fixture sets up before
 * and clears away after. The last test needs no GL context: it points the camera with look_from
 * and checks the list that chunk_visible fills.
 */
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <vector>

#include "core/config.h"
#include "rendering/displaylist.h"
#include "rendering/matrix.h"
#include "simulation/camera.h"
#include "world/chunk.h"
#include "world/chunk_test_util.h"
#include "world/map.h"

namespace {

// Workers without threads: the test plays the worker's part, so every step
// is deterministic.
struct ChunkCollect : testing::Test {
	GlContext ctx;
	int saved_count = chunk_worker_count;
	void SetUp() override {
		clear_map();
		chunk_worker_count = 2;
		for(int i = 0; i < 2; i++) {
			chunk_workers[i].state = CHUNK_WORKER_READY;
			chunk_workers[i].vertex_count = 0;
		}
		// Forgets the created flags and display lists of an earlier test, whose GL names went with
		// its context.
		for(Chunk& c : chunks)
			c = Chunk{};
		camera_pos_x = 0.0f;
		camera_pos_z = 0.0f;
		displaylist_use_buffers = 1;
	}
	void TearDown() override {
		for(int i = 0; i < 2; i++) {
			free(chunk_workers[i].vertices);
			free(chunk_workers[i].colors);
			// Pointers and capacity are cleared together; a capacity left behind would claim room
			// in freed arrays.
			chunk_workers[i].vertices = nullptr;
			chunk_workers[i].colors = nullptr;
			chunk_workers[i].quad_capacity = 0;
		}
		chunk_worker_count = saved_count;
		chunk_queue_length = 0;
	}
	// What the worker thread does with a chunk.
	void finish(int i) {
		chunk_update_overview(&chunk_workers[i]);
		chunk_generate_naive(&chunk_workers[i]);
		// The state changes last, since DONE tells chunk_collect_finished that the mesh is
		// complete.
		chunk_workers[i].state = CHUNK_WORKER_DONE;
	}
};

TEST_F(ChunkCollect, EachWorkerUploadsOnceAndTakesOneNearChunkPerFrame) {
	REQUIRE_GL(ctx);
	put_block(1, 30, 1, 0x102030);
	chunk_mark_column(40, 0, 40); // chunk 66
	chunk_mark_column(1, 0, 1);   // chunk 0
	chunk_mark_column(20, 0, 0);  // chunk 1
	chunk_collect_finished();
	EXPECT_EQ(chunk_workers[0].state, CHUNK_WORKER_BUSY);
	EXPECT_EQ(chunk_workers[0].chunk, 0) << "nearest to the camera first";
	EXPECT_EQ(chunk_workers[1].chunk, 1);
	EXPECT_EQ(chunk_workers[1].chunk_x, 16);
	// Three chunks were marked and two workers took one each, so chunk 66 waits.
	EXPECT_EQ(chunk_queue_length, 1);
	EXPECT_TRUE(chunks[0].created && chunks[1].created);
	EXPECT_FALSE(chunks[66].created) << "created when handed out, not before";

	chunk_collect_finished(); // nobody is done: nothing changes
	EXPECT_EQ(chunk_queue_length, 1);

	finish(0);
	chunk_collect_finished();
	// One lone block: the height is one above y = 30, and 6 faces of 4 vertices make 24.
	EXPECT_EQ(chunks[0].max_height, 31);
	EXPECT_EQ(chunks[0].display_list.size, 24);
	EXPECT_EQ(chunk_workers[0].state, CHUNK_WORKER_BUSY) << "refilled in the same frame";
	EXPECT_EQ(chunk_workers[0].chunk, 66);
	EXPECT_EQ(chunk_workers[1].state, CHUNK_WORKER_BUSY);
	EXPECT_EQ(chunk_queue_length, 0);

	finish(0);
	finish(1);
	chunk_collect_finished();
	EXPECT_TRUE(chunks[66].created);
	EXPECT_EQ(chunks[66].display_list.size, 0) << "an air chunk is created and empty";
	EXPECT_EQ(chunk_workers[0].state, CHUNK_WORKER_READY);
	EXPECT_EQ(chunk_workers[1].state, CHUNK_WORKER_READY);
	EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ChunkCollect, LateOlderMeshDoesNotReplaceANewerOne) {
	REQUIRE_GL(ctx);
	chunk_worker_count = 1;
	chunk_mark_column(5, 0, 5);
	chunk_collect_finished();
	// Called directly instead of through finish, so worker 0 holds an empty mesh but stays BUSY
	// over the next collects.
	chunk_generate_naive(&chunk_workers[0]); // meshed before the edit below
	chunk_worker_count = 2;

	map_set(5, 10, 5, 0x445566); // queues chunk 0 again
	chunk_collect_finished();
	ASSERT_EQ(chunk_workers[1].chunk, 0) << "the second worker takes the same chunk";
	finish(1);
	chunk_collect_finished();
	EXPECT_EQ(chunks[0].display_list.size, 24);

	chunk_workers[0].state = CHUNK_WORKER_DONE; // the stale mesh arrives last
	chunk_collect_finished();
	// Worker 0 meshed the empty map, so uploading its result would bring the size down to 0.
	EXPECT_EQ(chunks[0].display_list.size, 24) << "the newer mesh stays";
	EXPECT_EQ(chunk_workers[0].state, CHUNK_WORKER_READY);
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
	// The target is one unit ahead at the same height: yaw 0 looks toward +z, -1.5708 toward -x.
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
			// A chunk's centre may lie behind the camera while a corner is still ahead: half the
			// diagonal of 16 x 16 is 11.3, and 12 leaves a little slack.
			EXPECT_GT(ahead, -12.0f) << c.name << " chunk " << cx << ", " << cz;
			EXPECT_TRUE(seen.insert({cx, cz}).second) << c.name;
			// Copies keep their unwrapped indices. From x = 5 a centre can lie no lower than 5 -
			// 150.6 = -145.6, which makes -9 the lowest chunk; 40 is the matching bound past the
			// far edge.
			EXPECT_TRUE(cx >= -9 && cx <= 40 && cz >= -9 && cz <= 40) << c.name;
			wrapped |= cx < 0 || cz < 0 || cx > 31 || cz > 31;
		}
		EXPECT_EQ(wrapped, c.wraps) << c.name;
	}
	settings.render_distance = saved;
	for(Chunk& c : chunks)
		c.max_height = 0;
}

} // namespace
