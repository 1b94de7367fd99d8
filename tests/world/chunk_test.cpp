/*
 * Checks the worker count rule, the chunk queue, both meshers and the overview picture, all
 * without threads. The mesh tests put blocks into the global map, have a TestWorker mesh one chunk
 * and examine the quads it returns; quad_shape turns a quad back into its face, cell and size. The
 * naive mesher makes one quad per exposed block face and applies sunlight, while the greedy one
 * merges equal neighbours, leaves sunlight out and uses other face factors. Map and queue are
 * global, so the tests set them up anew before use.
 */
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

#include "world/chunk.h"
#include "world/chunk_test_util.h"
#include "world/map.h"

namespace {

// Red sits in the low byte, so channel k of a colour is color >> (8 * k) & 0xFF throughout these
// tests.
constexpr uint32_t rgb(int r, int g, int b) {
	return (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16;
}

constexpr uint32_t STONE = rgb(120, 110, 100);
constexpr uint32_t GRASS = rgb(40, 160, 30);

TEST(ChunkWorkers, CountFollowsTheProcessors) {
	// Half the processors, rounded down, but at least 1 and at most 16: 3 give 1, 15 give 7, 64
	// give 16.
	const int cases[][2] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {8, 4}, {15, 7}, {31, 15}, {32, 16}, {64, 16}};
	for(const auto& c : cases)
		EXPECT_EQ(chunk_worker_count_for(c[0]), c[1]) << c[0] << " processors";
}

// Empties the queue on both sides of a test, since a chunk still queued is not queued again and
// would upset the expected order.
struct ChunkQueue : testing::Test {
	void SetUp() override {
		chunk_forget_jobs();
	}
	void TearDown() override {
		chunk_forget_jobs();
	}
	std::vector<int> queue() {
		return std::vector<int>(chunk_queue, chunk_queue + chunk_queue_length);
	}
};

TEST_F(ChunkQueue, MarkingQueuesEachChunkOnceInOrder) {
	chunk_mark_column(20, 5, 40);  // chunk 2 * 32 + 1
	chunk_mark_column(5, 0, 5);    // chunk 0
	chunk_mark_column(31, 63, 47); // chunk 65 again
	chunk_mark_column(0, 0, 0);    // chunk 0 again
	chunk_mark_column(511, 0, 511);
	EXPECT_EQ(queue(), (std::vector<int>{65, 0, 1023}));
	// Columns outside the map name no chunk.
	for(auto [x, z] : {std::pair{-1, 0}, {0, -1}, {512, 0}, {0, 512}})
		chunk_mark_column(x, 0, z);
	EXPECT_EQ(chunk_queue_length, 3);
}

TEST_F(ChunkQueue, MarkAllReplacesTheQueueAndItNeverGrowsPastAllChunks) {
	// This queues chunk 6 * 32 + 6 = 198 first; after chunk_mark_all it must stand at place 198
	// only, not in front as well.
	chunk_mark_column(100, 0, 100);
	chunk_mark_all();
	ASSERT_EQ(chunk_queue_length, CHUNK_COUNT);
	for(int i = 0; i < CHUNK_COUNT; i++)
		ASSERT_EQ(chunk_queue[i], i);
	for(int x = 0; x < 512; x += 7)
		for(int z = 0; z < 512; z += 7)
			chunk_mark_column(x, 0, z);
	EXPECT_EQ(chunk_queue_length, CHUNK_COUNT);
}

struct ChunkMesh : testing::Test {
	TestWorker worker;
	void SetUp() override {
		clear_map();
	}
	int count(int cx, int cz, bool greedy) {
		return (int)worker.mesh(cx, cz, greedy).size();
	}
};

TEST_F(ChunkMesh, FaceCountsOfSmallShapes) {
	struct Block {
		int x, y, z;
		uint32_t color;
	};
	// Naive counts are 6 per block, less each face against a neighbour or at the bottom of the
	// map: two touching blocks give 12 - 2 = 10, the slab 24 - 8 = 16. Greedy counts are what
	// merging leaves, so the slab becomes one box of 6. Neighbours are looked up around the map
	// edge, which is why x = 0 and x = 511 hide each other's face.
	const struct {
		const char* name;
		std::vector<Block> blocks;
		int cx, cz;
		int naive, greedy;
	} cases[] = {
	    {"lone block", {{5, 10, 5, STONE}}, 0, 0, 6, 6},
	    {"two equal blocks merge", {{5, 10, 5, STONE}, {6, 10, 5, STONE}}, 0, 0, 10, 6},
	    {"two colours do not merge", {{5, 10, 5, STONE}, {6, 10, 5, GRASS}}, 0, 0, 10, 10},
	    {"top layer has a top face", {{5, 63, 5, STONE}}, 0, 0, 6, 6},
	    {"bottom layer has no bottom face", {{5, 0, 5, STONE}}, 0, 0, 5, 5},
	    {"full column", {}, 0, 0, 4 * 64 + 1, 5},
	    {"2 x 2 slab", {{3, 7, 3, GRASS}, {4, 7, 3, GRASS}, {3, 7, 4, GRASS}, {4, 7, 4, GRASS}}, 0, 0, 16, 6},
	    {"x = 0 against x = 511", {{0, 10, 5, STONE}, {511, 10, 5, STONE}}, 0, 0, 5, 5},
	    {"x = 511 against x = 0", {{0, 10, 5, STONE}, {511, 10, 5, STONE}}, 31, 0, 5, 5},
	    {"z = 0 against z = 511", {{5, 10, 0, STONE}, {5, 10, 511, STONE}}, 0, 0, 5, 5},
	    {"neighbour in the next chunk hides a face", {{15, 10, 5, STONE}, {16, 10, 5, GRASS}}, 0, 0, 5, 5},
	    {"blocks of other chunks only", {{40, 10, 40, STONE}}, 0, 0, 0, 0},
	};
	for(const auto& c : cases) {
		clear_map();
		for(const Block& b : c.blocks)
			put_block(b.x, b.y, b.z, b.color);
		if(!strcmp(c.name, "full column"))
			for(int y = 0; y < 64; y++)
				put_block(8, y, 8, STONE);
		EXPECT_EQ(count(c.cx, c.cz, false), c.naive) << c.name << " (naive)";
		EXPECT_EQ(count(c.cx, c.cz, true), c.greedy) << c.name << " (greedy)";
	}
}

// The six faces of a box of one colour, 17 … 17 + length in x, in the
// meshers' order: corners and shaded colours.
TEST_F(ChunkMesh, QuadsFollowTheFaceTableAndGreedyOnesSpanTheMergedRectangle) {
	// Corners are compared in order, so a changed winding or starting corner fails too. Colours
	// are 200, 100, 40 times the face factor, rounded to nearest: 100 * 0.875 = 87.5 gives 88.
	const struct {
		const char* name;
		int length; // blocks in a row along +x
		bool greedy;
		Quad expected[6];
	} cases[] = {
	    {"naive, one block",
	     1,
	     false,
	     {
	         {{{17, 10, 33}, {17, 11, 33}, {18, 11, 33}, {18, 10, 33}}, {175, 88, 35}},  // -z, 0.875
	         {{{17, 10, 34}, {18, 10, 34}, {18, 11, 34}, {17, 11, 34}}, {125, 63, 25}},  // +z, 0.625
	         {{{17, 10, 33}, {17, 10, 34}, {17, 11, 34}, {17, 11, 33}}, {150, 75, 30}},  // -x, 0.75
	         {{{18, 10, 33}, {18, 11, 33}, {18, 11, 34}, {18, 10, 34}}, {150, 75, 30}},  // +x, 0.75
	         {{{17, 11, 33}, {17, 11, 34}, {18, 11, 34}, {18, 11, 33}}, {200, 100, 40}}, // top
	         {{{17, 10, 33}, {18, 10, 33}, {18, 10, 34}, {17, 10, 34}}, {100, 50, 20}},  // bottom, 0.5
	     }},
	    {"greedy, two blocks merged",
	     2,
	     true,
	     {
	         {{{17, 10, 33}, {17, 11, 33}, {19, 11, 33}, {19, 10, 33}}, {140, 70, 28}},  // -z, 0.7
	         {{{17, 10, 34}, {19, 10, 34}, {19, 11, 34}, {17, 11, 34}}, {120, 60, 24}},  // +z, 0.6
	         {{{17, 10, 33}, {17, 10, 34}, {17, 11, 34}, {17, 11, 33}}, {180, 90, 36}},  // -x, 0.9
	         {{{19, 10, 33}, {19, 11, 33}, {19, 11, 34}, {19, 10, 34}}, {160, 80, 32}},  // +x, 0.8
	         {{{17, 11, 33}, {17, 11, 34}, {19, 11, 34}, {19, 11, 33}}, {200, 100, 40}}, // top
	         {{{17, 10, 33}, {19, 10, 33}, {19, 10, 34}, {17, 10, 34}}, {100, 50, 20}},  // bottom, 0.5
	     }},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		clear_map();
		// x = 17 and z = 33 lie one block inside chunk (1, 2), which starts at 16, 32, so quads in
		// chunk-local coordinates would not match.
		for(int x = 17; x < 17 + c.length; x++)
			put_block(x, 10, 33, rgb(200, 100, 40));
		std::vector<Quad> quads = worker.mesh(1, 2, c.greedy);
		ASSERT_EQ(quads.size(), 6u);
		for(int q = 0; q < 6; q++) {
			for(int v = 0; v < 4; v++)
				for(int k = 0; k < 3; k++)
					EXPECT_EQ(quads[q].v[v][k], c.expected[q].v[v][k]) << "quad " << q << " vertex " << v;
			for(int k = 0; k < 3; k++)
				EXPECT_EQ(quads[q].rgb[k], c.expected[q].rgb[k]) << "quad " << q << " channel " << k;
		}
		EXPECT_EQ(worker.w.max_height, 11);
	}
}

TEST_F(ChunkMesh, NaiveShadingMatchesTheMapsSunlight) {
	// Shadow casters up and toward -z, some of them beyond the -z edge (the
	// sunlight diagonal does not wrap; face neighbours do).
	srand(7);
	// z runs over 500 to 511 and 0 to 11: about half the picks fall into the chunk and half across
	// the -z edge, where they may hide faces but cast no shadow.
	for(int i = 0; i < 3000; i++)
		put_block(rand() % 16, rand() % 64, (rand() % 24 + 500) % 512, rgb(rand() % 256, rand() % 256, 200));
	std::vector<Quad> quads = worker.mesh(0, 0, false);
	ASSERT_GT(quads.size(), 1000u);
	static const float factors[6] = {0.875f, 0.625f, 0.75f, 0.75f, 1.0f, 0.5f};
	for(const Quad& q : quads) {
		QuadShape s = quad_shape(q);
		ASSERT_GE(s.face, 0);
		uint32_t color = map_get(s.cell[0], s.cell[1], s.cell[2]);
		ASSERT_NE(color, AIR);
		float sun = map_sun_factor(s.cell[0], s.cell[1], s.cell[2]);
		for(int k = 0; k < 3; k++) {
			// Rounding happens twice, after the sunlight and after the face factor. 200 at 109/127
			// is 171.65, so 172, and 172 * 0.875 = 150.5 gives 151; rounding once would give 150.
			float base = (float)(int)((color >> (8 * k) & 0xFF) * sun + 0.5f);
			ASSERT_EQ(q.rgb[k], (int)(base * factors[s.face] + 0.5f))
			    << "cell " << s.cell[0] << ", " << s.cell[1] << ", " << s.cell[2] << " face " << s.face;
		}
	}
	// A cell with two casters on its diagonal: 127 - 18 - 16 of 127.
	clear_map();
	put_block(5, 10, 1, rgb(200, 200, 200));
	put_block(5, 11, 0, STONE);
	put_block(5, 12, 511, STONE); // past the edge: casts no shadow
	quads = worker.mesh(0, 0, false);
	int shaded = 0;
	for(const Quad& q : quads) {
		QuadShape s = quad_shape(q);
		if(s.face == TOP && s.cell[1] == 10) {
			// The caster one step up the diagonal takes 18 from 127: 200 * 109 / 127 = 171.65, so
			// 172. If the diagonal wrapped, the block at z = 511 would darken it further.
			EXPECT_EQ(q.rgb[0], (int)(200 * 109.0f / 127 + 0.5f));
			shaded++;
		}
	}
	EXPECT_EQ(shaded, 1);
}

TEST_F(ChunkMesh, AirChunkHasNoVertices) {
	put_block(100, 20, 100, STONE);
	for(bool greedy : {false, true}) {
		EXPECT_EQ(count(0, 0, greedy), 0);
		EXPECT_EQ(worker.w.vertex_count, 0);
		EXPECT_EQ(worker.w.max_height, 1);
	}
}

TEST_F(ChunkMesh, NaiveArraysGrowInSteps) {
	// A checkerboard in 16 layers exposes every face: 6 × 2048 quads.
	for(int y = 0; y < 16; y++)
		for(int x = 0; x < 16; x++)
			for(int z = 0; z < 16; z++)
				if((x + y + z) % 2 == 0)
					put_block(x, y + 1, z, STONE);
	// Half of the 16 * 16 * 16 cells make 2048 blocks, no two sharing a face. The layers start at
	// y = 1, so the lowest blocks keep their bottom faces.
	EXPECT_EQ(count(0, 0, false), 6 * 2048);
	EXPECT_EQ(worker.w.quad_capacity, 6 * 2048);
	// Blocks in one plane touch only at their edges, so even with a single colour there is nothing
	// to merge.
	EXPECT_EQ(count(0, 0, true), 6 * 2048);
	EXPECT_EQ(worker.w.max_height, 17);
}

TEST(ChunkGreedy, CoversExactlyTheNaiveFacesOfTheGeneratedMap) {
	if(!load_generated_map())
		return;
	TestWorker worker;
	std::vector<uint32_t> naive_faces, greedy_faces;
	size_t naive_quads = 0, greedy_quads = 0;
	static const float factors[6] = {0.7f, 0.6f, 0.9f, 0.8f, 1.0f, 0.5f};
	for(int cz = 0; cz < CHUNKS_PER_SIDE; cz++)
		for(int cx = 0; cx < CHUNKS_PER_SIDE; cx++) {
			std::vector<Quad> naive = worker.mesh(cx, cz, false);
			int naive_height = worker.w.max_height;
			naive_quads += naive.size();
			for(const Quad& q : naive) {
				QuadShape s = quad_shape(q);
				ASSERT_GE(s.face, 0);
				naive_faces.push_back(face_key(s.face, s.cell[0], s.cell[1], s.cell[2]));
			}
			std::vector<Quad> greedy = worker.mesh(cx, cz, true);
			ASSERT_EQ(worker.w.max_height, naive_height);
			greedy_quads += greedy.size();
			for(const Quad& q : greedy) {
				QuadShape s = quad_shape(q);
				ASSERT_GE(s.face, 0) << "chunk " << cx << ", " << cz;
				// Splits the rectangle into unit cells and checks the quad's colour against each,
				// so a merge of blocks that shade differently fails.
				for(int x = s.cell[0]; x < s.cell[0] + s.size[0]; x++)
					for(int y = s.cell[1]; y < s.cell[1] + s.size[1]; y++)
						for(int z = s.cell[2]; z < s.cell[2] + s.size[2]; z++) {
							uint32_t color = map_get(x, y, z);
							for(int k = 0; k < 3; k++)
								ASSERT_EQ(q.rgb[k], (int)((color >> (8 * k) & 0xFF) * factors[s.face] + 0.5f))
								    << "cell " << x << ", " << y << ", " << z << " face " << s.face;
							greedy_faces.push_back(face_key(s.face, x, y, z));
						}
			}
		}
	// Sorting makes the lists comparable whatever order the meshers use, and puts a face covered
	// twice next to its double.
	std::sort(naive_faces.begin(), naive_faces.end());
	std::sort(greedy_faces.begin(), greedy_faces.end());
	EXPECT_EQ(std::adjacent_find(greedy_faces.begin(), greedy_faces.end()), greedy_faces.end()) << "overlapping quads";
	EXPECT_TRUE(naive_faces == greedy_faces)
	    << naive_faces.size() << " naive faces, " << greedy_faces.size() << " covered by greedy quads";
	EXPECT_LT(greedy_quads, naive_quads);
	RecordProperty("naive_quads", (int)naive_quads);
	RecordProperty("greedy_quads", (int)greedy_quads);
}

TEST(ChunkOverview, TopColoursExceptOnTheGridColumns) {
	clear_map();
	// Chunk (4, 4): x and z from 64 to 79; x = 64 and z = 64 are grid columns.
	for(int x = 64; x < 80; x++)
		for(int z = 64; z < 80; z++)
			put_block(x, 20, z, GRASS);
	put_block(71, 5, 71, STONE);
	put_block(71, 40, 71, STONE);
	put_block(71, 60, 72, rgb(1, 2, 3));
	for(int y = 0; y < 64; y++)
		put_block(75, y, 75, AIR);
	// A colour that no block here has, with an alpha of 99, so that a write to any checked pixel
	// shows.
	const uint8_t blank[4] = {230, 230, 230, 99};
	for(int i = 0; i < 512 * 512; i++)
		memcpy(map_overview_image + 4 * i, blank, 4);

	TestWorker worker;
	// chunk_x and chunk_z are in blocks, not chunks: chunk 4 starts at 4 * 16 = 64.
	worker.w.chunk_x = 64;
	worker.w.chunk_z = 64;
	chunk_update_overview(&worker.w);
	auto pixel = [](int x, int z) {
		const uint8_t* p = map_overview_image + 4 * (z * 512 + x);
		return std::vector<int>{p[0], p[1], p[2], p[3]};
	};
	const std::vector<int> untouched = {230, 230, 230, 99};
	EXPECT_EQ(pixel(64, 70), untouched) << "grid column x = 64";
	EXPECT_EQ(pixel(70, 64), untouched) << "grid column z = 64";
	EXPECT_EQ(pixel(75, 75), untouched) << "column without blocks";
	EXPECT_EQ(pixel(80, 70), untouched) << "next chunk";
	EXPECT_EQ(pixel(70, 70), (std::vector<int>{40, 160, 30, 99})) << "alpha is not written";
	EXPECT_EQ(pixel(71, 71), (std::vector<int>{120, 110, 100, 99})) << "highest block";
	EXPECT_EQ(pixel(71, 72), (std::vector<int>{1, 2, 3, 99}));
}

} // namespace
