// The world frame (y up) against the server's frame (z down, the water at
// depth 63): positions, directions, cells and game-mode objects.
#include "core/coords.h"

#include <gtest/gtest.h>

namespace {

// Exact: the conversions must give the same bits as the arithmetic they name.
template <typename Triple> void expect_same(Triple got, Triple want, const char* what) {
	EXPECT_EQ(got.x, want.x) << what;
	EXPECT_EQ(got.y, want.y) << what;
	EXPECT_EQ(got.z, want.z) << what;
}

TEST(Coords, PositionsAndDirectionsConvertBothWays) {
	const struct {
		const char* name;
		CoordsVec3 world, server;
	} positions[] = {
	    {"the bottom layer is the water level", {0, 0, 0}, {0, 0, 63}},
	    {"the top of the map is depth 0", {511, 63, 2}, {511, 2, 0}},
	    {"a point between cells", {10.5f, 20.25f, 30.75f}, {10.5f, 30.75f, 42.75f}},
	    {"above the map the depth is negative", {1, 70, 2}, {1, 2, -7}},
	};
	for(const auto& c : positions) {
		expect_same<CoordsVec3>(coords_position_to_server(c.world.x, c.world.y, c.world.z), c.server, c.name);
		expect_same<CoordsVec3>(coords_position_to_world(c.server.x, c.server.y, c.server.z), c.world, c.name);
		EXPECT_EQ(coords_depth_of_height(c.world.y), c.server.z) << c.name;
		EXPECT_EQ(coords_height_of_depth(c.server.z), c.world.y) << c.name;
	}

	// Directions only turn: up in the world is a negative depth.
	expect_same<CoordsVec3>(coords_direction_to_server(1, 2, 3), {1, 3, -2}, "direction to the server");
	expect_same<CoordsVec3>(coords_direction_to_world(1, 3, -2), {1, 2, 3}, "direction to the world");
}

TEST(Coords, CellsConvertBothWays) {
	const struct {
		const char* name;
		CoordsCell world, server;
	} cells[] = {
	    {"the bottom layer", {0, 0, 0}, {0, 0, 63}},
	    {"the top layer", {511, 63, 511}, {511, 511, 0}},
	    {"a cell in between", {5, 10, 7}, {5, 7, 53}},
	};
	for(const auto& c : cells) {
		expect_same<CoordsCell>(coords_cell_to_server(c.world.x, c.world.y, c.world.z), c.server, c.name);
		expect_same<CoordsCell>(coords_cell_to_world(c.server.x, c.server.y, c.server.z), c.world, c.name);
		EXPECT_EQ(coords_cell_depth(c.world.y), c.server.z) << c.name;
		EXPECT_EQ(coords_cell_height(c.server.z), c.world.y) << c.name;
	}
}

// A game-mode object named by the depth of the cell it stands on sits on that
// cell's top face, one above a plain position of the same depth.
TEST(Coords, ObjectsStandOnTheTopFaceOfTheirCell) {
	for(int depth : {0, 30, COORDS_WATER_DEPTH}) {
		CoordsVec3 at = coords_object_to_world(3.5f, 4.5f, (float)depth);
		expect_same<CoordsVec3>(at, {3.5f, (float)(coords_cell_height(depth) + 1), 4.5f}, "object");
		EXPECT_EQ(at.y, coords_position_to_world(3.5f, 4.5f, (float)depth).y + 1.0f) << depth;
	}
}

} // namespace
