/*
 * Checks the voxel map's cell storage, the chunks an edit queues for meshing, the shading toward
 * the sun, the block line and the block damage table. The suites are one fixture under several
 * names and work on the same globals: the voxels, the chunk queue and the damage table. The
 * fixture resets these before each test, so a test starts from air, an empty queue and no damage.
 * Edits go in through the map functions; results are read back through queries or straight from
 * the globals. Only the last test draws.
 */
#include <GL/glew.h>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

#include "core/matrix.h"
#include "platform/window.h"
#include "rendering/map_render.h"
#include "rendering/matrix_upload.h"
#include "test_util.h"
#include "world/chunk.h"
#include "world/map.h"

namespace {

// The chunks waiting for meshing, by the columns' chunk coordinates.
std::set<std::pair<int, int>> queued_chunks() {
	// A set drops queue order and repeats, so comparisons see only which chunks are queued.
	std::set<std::pair<int, int>> out;
	for(int i = 0; i < chunk_queue_length; i++)
		out.insert({chunk_queue[i] % CHUNKS_PER_SIDE, chunk_queue[i] / CHUNKS_PER_SIDE});
	return out;
}

// Takes cell coordinates, not chunk numbers: 15 gives chunk 0, 16 gives 1 and 511 gives 31.
std::set<std::pair<int, int>> chunks_of(std::initializer_list<std::pair<int, int>> columns) {
	std::set<std::pair<int, int>> out;
	for(auto [x, z] : columns)
		out.insert({x / CHUNK_WIDTH, z / CHUNK_WIDTH});
	return out;
}

// Each alias below is a suite of its own to the test framework, so map_alloc runs once per alias
// and not once per process.
class MapTest : public testing::Test {
  protected:
	static void SetUpTestSuite() {
		map_alloc();
	}
	void SetUp() override {
		// Four 0xFF bytes make one AIR cell.
		memset(map_voxels, 0xFF, sizeof(uint32_t) * map_extent_x * map_extent_y * map_extent_z);
		chunk_forget_jobs();
		map_damage_clear();
	}
	void TearDown() override {
		chunk_forget_jobs();
	}
};

using MapStore = MapTest;
using ChunkMarking = MapTest;
using SunFactor = MapTest;
using BlockLine = MapTest;
using BlockDamageTable = MapTest;

TEST_F(MapStore, OutsideReadsAreAirAndOutsideWritesAreDropped) {
	// Without a bounds check, (512, 0, 0) would give flat index 512, which is cell (0, 0, 1), and
	// (0, 64, 0) would land just past the array.
	const int outside[][3] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {512, 0, 0}, {0, 64, 0}, {0, 0, 512}, {-1, 64, 512}};
	for(const auto& p : outside) {
		map_set(p[0], p[1], p[2], 0x123456);
		EXPECT_EQ(map_get(p[0], p[1], p[2]), AIR) << p[0] << " " << p[1] << " " << p[2];
		EXPECT_TRUE(map_is_empty(p[0], p[1], p[2]));
	}
	// An outside write must not land in another cell through the flat index.
	size_t cells = (size_t)map_extent_x * map_extent_y * map_extent_z;
	EXPECT_TRUE(std::all_of(map_voxels, map_voxels + cells, [](uint32_t c) { return c == AIR; }));
	EXPECT_EQ(chunk_queue_length, 0);
}

TEST_F(MapStore, CellsAreStoredLayerByLayer) {
	map_set(1, 2, 3, 0x00102030);
	// x runs fastest, then z, then y: 1 + 512 * (3 + 1024) = 525825.
	EXPECT_EQ(map_voxels[1 + 512 * (3 + 2 * 512)], 0x00102030u);
	EXPECT_EQ(map_get(1, 2, 3), 0x00102030u);
	EXPECT_FALSE(map_is_empty(1, 2, 3));
	map_set(1, 2, 3, AIR);
	EXPECT_TRUE(map_is_empty(1, 2, 3));
}

struct MarkCase {
	int x, z;
	std::set<std::pair<int, int>> chunks;
};

TEST_F(ChunkMarking, QueuesNeighbourDiagonalAndWrappedChunks) {
	// A cell on a chunk border also queues the chunk across it, and one at the map's edge the
	// chunk on the opposite side. The diagonal chunk is expected only when neither border is the
	// map's edge: (15, 15) gives four chunks, (0, 0) just three.
	const MarkCase cases[] = {
	    {5, 5, chunks_of({{5, 5}})},
	    {15, 15, chunks_of({{15, 15}, {16, 15}, {15, 16}, {16, 16}})},
	    {0, 0, chunks_of({{0, 0}, {511, 0}, {0, 511}})},
	    {16, 31, chunks_of({{16, 31}, {15, 31}, {16, 32}, {15, 32}})},
	    {31, 0, chunks_of({{31, 0}, {32, 0}, {31, 511}})},
	    {511, 511, chunks_of({{511, 511}, {0, 511}, {511, 0}})},
	    {0, 16, chunks_of({{0, 16}, {0, 15}, {511, 16}})},
	    {200, 511, chunks_of({{200, 511}, {200, 0}})},
	    {48, 15, chunks_of({{48, 15}, {47, 15}, {48, 16}, {47, 16}})},
	};
	for(const MarkCase& c : cases) {
		// Earlier cases' chunks would otherwise still be in the queue.
		chunk_forget_jobs();
		map_set(c.x, 10, c.z, 0x00FF00);
		EXPECT_EQ(queued_chunks(), c.chunks) << "cell " << c.x << ", " << c.z;
		// The cell's own chunk comes first.
		ASSERT_GT(chunk_queue_length, 0);
		EXPECT_EQ(chunk_queue[0], c.z / 16 * CHUNKS_PER_SIDE + c.x / 16);
	}
}

TEST_F(SunFactor, DependsOnTheDiagonalTowardTheSun) {
	EXPECT_FLOAT_EQ(map_sun_factor(100, 10, 100), 1.0f);
	EXPECT_FLOAT_EQ(map_sun_factor(100, 64, 100), 1.0f);

	// The nearest cell on the diagonal weighs most.
	map_set(100, 11, 99, 0xFFFFFF);
	// One block at the first step takes 18 off 127.
	EXPECT_FLOAT_EQ(map_sun_factor(100, 10, 100), 109 / 127.0f);
	// Cells straight above do not shade.
	map_set(100, 11, 99, AIR);
	map_set(100, 11, 100, 0xFFFFFF);
	EXPECT_FLOAT_EQ(map_sun_factor(100, 10, 100), 1.0f);

	// The diagonal climbs one layer and moves one cell toward lower z per step. All nine blocks
	// together take off 90, leaving 37.
	for(int i = 1; i <= 9; i++)
		map_set(100, 10 + i, 100 - i, 0xFFFFFF);
	EXPECT_FLOAT_EQ(map_sun_factor(100, 10, 100), 37 / 127.0f);
	// Only nine cells are looked at.
	map_set(100, 20, 90, 0xFFFFFF);
	EXPECT_FLOAT_EQ(map_sun_factor(100, 10, 100), 37 / 127.0f);
	// Beyond the map's edge there is nothing to shade.
	EXPECT_FLOAT_EQ(map_sun_factor(100, 10, 0), 1.0f);
	// From the top layer the first step already leaves the map.
	EXPECT_FLOAT_EQ(map_sun_factor(100, 63, 100), 1.0f);
}

TEST_F(BlockLine, ReachesTheEndInUnitSteps) {
	// Each line must need at most 64 cells, or the length cap would break the expected count; the
	// longest here has 58.
	const int lines[][6] = {
	    {7, 8, 9, 7, 8, 9},          {0, 5, 5, 9, 5, 5},          {20, 20, 30, 20, 20, 10}, {0, 0, 0, 3, 3, 3},
	    {100, 100, 40, 90, 107, 50}, {300, 200, 10, 340, 190, 3}, {5, 9, 0, 0, 0, 0},
	};
	for(const auto& l : lines) {
		int cells[MAP_BLOCK_LINE_MAX][3];
		int n = map_block_line(l[0], l[1], l[2], l[3], l[4], l[5], cells);
		// Only one axis changes per step, so (0, 0, 0) to (3, 3, 3) takes 9 steps and 10 cells.
		int expected = abs(l[3] - l[0]) + abs(l[4] - l[1]) + abs(l[5] - l[2]) + 1;
		ASSERT_EQ(n, expected) << l[0] << " " << l[1] << " " << l[2];
		// Passing null asks for the count alone.
		EXPECT_EQ(map_block_line(l[0], l[1], l[2], l[3], l[4], l[5], nullptr), n);
		EXPECT_EQ(cells[0][0], l[0]);
		EXPECT_EQ(cells[0][1], l[1]);
		EXPECT_EQ(cells[0][2], l[2]);
		EXPECT_EQ(cells[n - 1][0], l[3]);
		EXPECT_EQ(cells[n - 1][1], l[4]);
		EXPECT_EQ(cells[n - 1][2], l[5]);
		for(int i = 1; i < n; i++) {
			int moved = 0;
			for(int a = 0; a < 3; a++) {
				int step = cells[i][a] - cells[i - 1][a];
				EXPECT_TRUE(step == 0 || step == (l[3 + a] > l[a] ? 1 : -1));
				moved += abs(step);
			}
			EXPECT_EQ(moved, 1) << "step " << i;
		}
	}
}

TEST_F(BlockLine, StopsAfterSixtyFourCells) {
	int cells[MAP_BLOCK_LINE_MAX][3];
	EXPECT_EQ(map_block_line(0, 0, 0, 100, 0, 0, cells), 64);
	EXPECT_EQ(cells[63][0], 63);
	// The cap counts cells, not distance along one axis: this line would need 81.
	EXPECT_EQ(map_block_line(0, 0, 0, 40, 40, 0, nullptr), 64);
}

TEST_F(BlockLine, StopsAtTheLastCellInsideTheMap) {
	int cells[MAP_BLOCK_LINE_MAX][3];
	// z is the vertical axis in the network frame: 0 ... 63.
	int n = map_block_line(10, 10, 60, 10, 10, 70, cells);
	// Cells 60, 61, 62 and 63 remain; the part outside is cut off.
	ASSERT_EQ(n, 4);
	EXPECT_EQ(cells[3][2], 63);
	n = map_block_line(10, 10, 2, 10, 10, -5, cells);
	ASSERT_EQ(n, 3);
	EXPECT_EQ(cells[2][2], 0);
	n = map_block_line(509, 3, 30, 520, 3, 30, cells);
	ASSERT_EQ(n, 3);
	EXPECT_EQ(cells[2][0], 511);
}

TEST_F(BlockDamageTable, AccumulatesUpToOneHundred) {
	EXPECT_EQ(map_damage_block(3, 4, 5, 30), 30);
	EXPECT_EQ(map_block_damage(3, 4, 5), 30);
	// 30 + 80 is capped at 100, and the capped total is what gets returned.
	EXPECT_EQ(map_damage_block(3, 4, 5, 80), 100);
	EXPECT_EQ(map_block_damage(3, 4, 5), 100);
	EXPECT_EQ(map_block_damage(3, 4, 6), 0);
	// Damage is kept in a signed byte: a huge hit must not wrap around.
	EXPECT_EQ(map_damage_block(9, 9, 9, 200), 100);
	EXPECT_EQ(map_block_damage(9, 9, 9), 100);
}

TEST_F(BlockDamageTable, NinthBlockReplacesSlotZero) {
	// Right after start-up the clock is near 0; the empty table must still
	// offer all eight slots.
	for(int i = 0; i < BLOCK_DAMAGES_MAX; i++)
		map_damage_block(i, 1, 1, 10 + i);
	// The amounts differ per block, so a mixed-up or overwritten slot would show.
	for(int i = 0; i < BLOCK_DAMAGES_MAX; i++)
		EXPECT_EQ(map_block_damage(i, 1, 1), 10 + i);
	// The result is 5 and not 15: the new block doesn't inherit the damage of the one it
	// displaces.
	EXPECT_EQ(map_damage_block(50, 1, 1, 5), 5);
	EXPECT_EQ(block_damages[0].x, 50);
	EXPECT_EQ(map_block_damage(0, 1, 1), 0);
	EXPECT_EQ(map_block_damage(1, 1, 1), 11);
}

TEST_F(BlockDamageTable, ExpiredEntriesAreForgottenAndReused) {
	for(int i = 0; i < BLOCK_DAMAGES_MAX; i++)
		map_damage_block(i, 2, 2, 20);
	// Backdating the entry makes it expire without a wait.
	block_damages[3].timer = clock_now() - 10.5f;
	EXPECT_EQ(map_block_damage(3, 2, 2), 0);
	EXPECT_EQ(map_damage_block(3, 2, 2, 20), 20); // starts over
	EXPECT_EQ(block_damages[3].damage, 20);
	EXPECT_EQ(map_block_damage(0, 2, 2), 20);
}

TEST_F(BlockDamageTable, OverlayDarkensTheBlockUntilItIsRemoved) {
	GlContext ctx(32, 32);
	REQUIRE_GL(ctx);
	// Depth testing is off, so culling has to keep the block's far side out. Blended twice, the
	// white pixel would end near 16 instead of 64.
	glEnable(GL_CULL_FACE);
	glCullFace(GL_BACK);
	glFrontFace(GL_CCW);
	glDisable(GL_DEPTH_TEST);
	matrix_use(projection_matrix);
	matrix_set_identity();
	// The view lies inside the unit block at the origin, so the sampled centre pixel falls well
	// within its face.
	matrix_ortho(0.2f, 0.8f, 0.2f, 0.8f, -4.0f, 4.0f);
	matrix_upload_projection();
	matrix_use(view_matrix);
	matrix_set_identity();
	matrix_use(model_matrix);

	// Starts from white each time, so a red value below 255 can come only from the overlay.
	auto centre_after_render = [] {
		glClearColor(1, 1, 1, 1);
		glClear(GL_COLOR_BUFFER_BIT);
		map_damage_render();
		unsigned char pixel[4];
		glReadPixels(16, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
		return (int)pixel[0];
	};

	map_set(0, 0, 0, 0x808080);
	map_damage_block(0, 0, 0, 100);
	// Alpha 191 of black over white.
	EXPECT_NEAR(centre_after_render(), 64, 2);
	map_set(0, 0, 0, AIR);
	EXPECT_EQ(centre_after_render(), 255);
	// The entry died with its block: a new block there starts undamaged.
	map_set(0, 0, 0, 0x808080);
	EXPECT_EQ(map_block_damage(0, 0, 0), 0);
	EXPECT_EQ(centre_after_render(), 255);
}

} // namespace
