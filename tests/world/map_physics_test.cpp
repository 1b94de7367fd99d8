// The floating-block search: which structures a block removal cuts off from
// the ground, on small hand-built scenes, and how much work it takes.
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "world/chunk.h"
#include "world/map.h"

namespace {

constexpr uint32_t ROCK = 0x00406080;

struct Released {
	std::vector<std::vector<PhysicsNode>> structures;
	bool accept = true;
};
Released* released = nullptr;

bool capture(const PhysicsNode* nodes, int count) {
	if(!released->accept)
		return false;
	released->structures.emplace_back(nodes, nodes + count);
	return true;
}

void put(int x, int y, int z) {
	map_set(x, y, z, ROCK);
}

void column(int x, int z, int from, int to) {
	for(int y = from; y <= to; y++)
		put(x, y, z);
}

// Removes a block as the network handler does.
void destroy(int x, int y, int z) {
	map_set(x, y, z, AIR);
	map_check_floating(x, y, z);
}

void bottom_layer() {
	for(int z = 0; z < map_extent_z; z++)
		for(int x = 0; x < map_extent_x; x++)
			map_voxels[x + map_extent_x * z] = ROCK;
}

// Two pillars at x = 10 and 20 with a span of nine blocks between their tops.
void bridge() {
	column(10, 10, 0, 5);
	column(20, 10, 0, 5);
	for(int x = 11; x < 20; x++)
		put(x, 5, 10);
}

struct FloatCase {
	const char* name;
	std::function<void()> build;     // the scene, then the removals that lead up to the tested one
	int x, y, z;                     // the tested removal
	std::vector<int> released_sizes; // structures released by it, in order
	long max_cells_examined;         // work bound of the tested removal
};

void PrintTo(const FloatCase& c, std::ostream* os) {
	*os << c.name;
}

const FloatCase float_cases[] = {
    // A two-block arm on a pillar: cutting the arm's root drops its tip.
    {"OverhangTipFalls",
     [] {
	     column(10, 10, 0, 5);
	     put(11, 5, 10);
	     put(12, 5, 10);
     },
     11,
     5,
     10,
     {1},
     100},
    // A bridge between two pillars cut in the middle: each half still hangs
    // on its pillar.
    {"BridgeCutInTheMiddleStays", bridge, 15, 5, 10, {}, 200},
    // Cut at both ends, the span between falls in one piece.
    {"BridgeCutAtBothEndsFalls",
     [] {
	     bridge();
	     destroy(11, 5, 10);
     },
     19,
     5,
     10,
     {7},
     200},
    // A tower whose foot is cut falls whole; the stump stays.
    {"CutOffTowerFalls", [] { column(30, 30, 0, 10); }, 30, 2, 30, {8}, 200},
    // A structure that two neighbours of the removed block share is released
    // once: the second neighbour is air by then.
    {"SharedStructureIsReleasedOnce",
     [] {
	     column(61, 60, 0, 9);
	     put(61, 10, 60);
	     put(60, 10, 60);
	     put(62, 10, 60);
	     for(int x = 60; x <= 62; x++)
		     put(x, 11, 60);
     },
     61,
     10,
     60,
     {5},
     200},
    // Anything solid below a block under height 3 is ground, even across a
    // gap in the bottom layer.
    {"BlockAtHeight2OnHeight1Stands",
     [] {
	     put(70, 1, 70);
	     column(70, 70, 2, 4);
	     put(71, 4, 70);
	     put(72, 4, 70);
     },
     72,
     4,
     70,
     {},
     100},
};

class FloatingBlocks : public testing::TestWithParam<FloatCase> {
  protected:
	Released capture_state;
	static void SetUpTestSuite() {
		map_alloc();
	}
	void SetUp() override {
		memset(map_voxels, 0xFF, sizeof(uint32_t) * map_extent_x * map_extent_y * map_extent_z);
		released = &capture_state;
		map_on_floating = capture;
	}
	void TearDown() override {
		map_on_floating = nullptr;
		released = nullptr;
		chunk_forget_jobs();
	}
};

TEST_P(FloatingBlocks, ReleasesWhatLostTheGround) {
	const FloatCase& c = GetParam();
	c.build();
	capture_state.structures.clear();
	destroy(c.x, c.y, c.z);
	std::vector<int> sizes;
	for(const auto& s : capture_state.structures) {
		sizes.push_back((int)s.size());
		for(const PhysicsNode& n : s)
			EXPECT_TRUE(map_is_empty(n.x, n.y, n.z)) << "released block left in the map";
	}
	EXPECT_EQ(sizes, c.released_sizes);
	EXPECT_LE(map_physics_cells_examined, c.max_cells_examined);
}

INSTANTIATE_TEST_SUITE_P(Scenes, FloatingBlocks, testing::ValuesIn(float_cases),
                         [](const testing::TestParamInfo<FloatCase>& info) { return info.param.name; });

using FloatingBlocksWork = FloatingBlocks;

// A block removed at height 1 starts a search on the bottom layer. Walking
// that layer cell by cell froze the client for minutes, and where nothing
// stood at height 1 it released the whole layer. The layer is ground.
TEST_F(FloatingBlocksWork, DestroyAtHeight1ExaminesOnlyItsNeighbours) {
	bottom_layer();
	put(256, 1, 256);
	destroy(256, 1, 256);
	EXPECT_TRUE(capture_state.structures.empty());
	EXPECT_LE(map_physics_cells_examined, 12);
	for(int z = 0; z < map_extent_z; z += 37)
		for(int x = 0; x < map_extent_x; x += 41)
			EXPECT_FALSE(map_is_empty(x, 0, z));
}

// The structure is found in the order the walk visits it, preferring to go
// down: the start, then straight down before sideways.
TEST_F(FloatingBlocksWork, StructureComesInWalkOrder) {
	column(100, 100, 0, 3);
	put(101, 3, 100);
	column(102, 100, 3, 6);
	destroy(101, 3, 100);
	ASSERT_EQ(capture_state.structures.size(), 1u);
	const auto& s = capture_state.structures[0];
	ASSERT_EQ(s.size(), 4u);
	EXPECT_EQ(s[0].y, 3); // the start, next to the removed block
	EXPECT_EQ(s[1].y, 4); // above it (nothing below)
	EXPECT_EQ(s[3].y, 6);
	for(const PhysicsNode& n : s)
		EXPECT_TRUE(n.visited);
}

// A 10,000-block bridge is still walked in work proportional to its size.
TEST_F(FloatingBlocksWork, LongBridgeCostsItsSize) {
	column(0, 200, 0, 40);
	for(int z = 0; z < 20; z++)
		for(int x = 1; x <= 500; x++)
			put(x, 40, 190 + z);
	destroy(0, 40, 200);
	ASSERT_EQ(capture_state.structures.size(), 1u);
	EXPECT_EQ(capture_state.structures[0].size(), 10000u);
	// Six neighbour reads per block, and the column under the removed block.
	EXPECT_LE(map_physics_cells_examined, 6 * 10000 + 6 * 41 + 6);
}

// With no room for another falling body the structure stays where it was.
TEST_F(FloatingBlocksWork, RefusedStructureStaysInTheMap) {
	column(10, 10, 0, 5);
	put(11, 5, 10);
	put(12, 5, 10);
	capture_state.accept = false;
	destroy(11, 5, 10);
	EXPECT_FALSE(map_is_empty(12, 5, 10));
	// The next search starts clean: a second attempt finds the same block.
	capture_state.accept = true;
	map_check_floating(11, 5, 10);
	ASSERT_EQ(capture_state.structures.size(), 1u);
	EXPECT_EQ(capture_state.structures[0][0].x, 12);
}

} // namespace
