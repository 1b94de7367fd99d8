/*
 * Casts rays through a small voxel map and checks which cell ray_voxels returns, or that it
 * returns null when the ray leaves the map or starts beyond it. The fixture builds the same wall
 * and floating block before each test. The last test goes through the camera, whose position and
 * angles must be set before it picks a block.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "simulation/camera.h"
#include "simulation/ray.h"
#include "world/map.h"

namespace {

// An empty map with a wall of stone at x = 20 (y 0 … 30) and one block
// floating at (10, 40, 10).
struct RayWalk : testing::Test {
	void SetUp() override {
		map_alloc();
		// Filling the bytes with 0xFF makes each voxel 0xFFFFFFFF, which stands for air here.
		// map_alloc must run first, since this writes through map_voxels.
		memset(map_voxels, 0xFF, (size_t)map_extent_x * map_extent_y * map_extent_z * sizeof(uint32_t));
		for(int y = 0; y <= 30; y++)
			for(int z = 0; z < 40; z++)
				put(20, y, z);
		put(10, 40, 10);
	}
	static void put(int x, int y, int z) {
		// x runs fastest, then z, then y. The index isn't checked, so callers must stay inside the
		// map.
		map_voxels[x + map_extent_x * (z + y * map_extent_z)] = 0x00808080;
	}
};

TEST_F(RayWalk, FindsTheWallOrTheCellInFrontOfIt) {
	// In the slanted row x reaches 20 after 7.8 / 0.8 = 9.75 units, where y = 7.19 and z = 8.08,
	// hence cell (20, 7, 8). Mode 0 returns the air cell in front of the wall and leaves prev at
	// zero.
	const struct {
		const char* name;
		float o[3], d[3];
		int mode;
		bool hit;
		int cell[3], prev[3];
	} cases[] = {
	    {"straight at the wall", {10.5f, 5.5f, 5.5f}, {1, 0, 0}, 1, true, {20, 5, 5}, {19, 5, 5}},
	    {"place in front of the wall", {10.5f, 5.5f, 5.5f}, {1, 0, 0}, 0, true, {19, 5, 5}, {0, 0, 0}},
	    {"slanted", {12.2f, 10.7f, 3.4f}, {0.8f, -0.36f, 0.48f}, 1, true, {20, 7, 8}, {19, 7, 8}},
	    {"down onto the floating block", {10.5f, 50.5f, 10.5f}, {0, -1, 0}, 1, true, {10, 40, 10}, {10, 41, 10}},
	    {"away from everything", {10.5f, 5.5f, 5.5f}, {-1, 0, 0}, 1, false, {}, {}},
	    {"up out of the map", {30.5f, 5.5f, 5.5f}, {0, 1, 0}, 1, false, {}, {}},
	    {"over the wall's top", {10.5f, 31.5f, 5.5f}, {1, 0, 0}, 1, false, {}, {}},
	};
	for(const auto& c : cases) {
		const RayCell* r = ray_voxels(c.mode, c.o[0], c.o[1], c.o[2], c.d[0], c.d[1], c.d[2]);
		ASSERT_EQ(r != nullptr, c.hit) << c.name;
		if(!r)
			continue;
		EXPECT_EQ(r->x, c.cell[0]) << c.name;
		EXPECT_EQ(r->y, c.cell[1]) << c.name;
		EXPECT_EQ(r->z, c.cell[2]) << c.name;
		EXPECT_EQ(r->prev_x, c.prev[0]) << c.name;
		EXPECT_EQ(r->prev_y, c.prev[1]) << c.name;
		EXPECT_EQ(r->prev_z, c.prev[2]) << c.name;
	}
}

TEST_F(RayWalk, StartingInsideASolidVoxel) {
	// Mode 1 gives that voxel with itself as the cell before it; mode 0 needs
	// a solid voxel that follows an air cell.
	const RayCell* r = ray_voxels(1, 20.5f, 5.5f, 5.5f, 1, 0, 0);
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(r->x, 20);
	EXPECT_EQ(r->prev_x, 20);
	EXPECT_EQ(ray_voxels(0, 20.5f, 5.5f, 5.5f, 1, 0, 0), nullptr);
	r = ray_voxels(0, 20.5f, 5.5f, 5.5f, -1, 0, 0);
	EXPECT_EQ(r, nullptr) << "only air lies behind the wall's face on this side";
}

TEST_F(RayWalk, LeavingTheMapSidewaysFindsNothing) {
	EXPECT_EQ(ray_voxels(1, 1.5f, 5.5f, 5.5f, -1, 0, 0), nullptr);
	EXPECT_EQ(ray_voxels(1, 5.5f, 5.5f, 510.5f, 0, 0, 1), nullptr);
	EXPECT_EQ(ray_voxels(1, 5.5f, 0.5f, 5.5f, 0, -1, 0), nullptr);
}

// An origin far outside the map (a position a server sent) finds nothing;
// truncating it to a cell was undefined.
TEST_F(RayWalk, OriginBeyondAnyCellFindsNothing) {
	// 3e9 is past the largest 32-bit int, 2147483647, so it can't be converted to a cell number.
	const float origins[][3] = {{1e30f, 10.0f, 10.0f}, {10.0f, -1e30f, 10.0f}, {10.0f, 10.0f, 3e9f}};
	for(const auto& o : origins)
		for(int mode = 0; mode < 2; mode++)
			EXPECT_EQ(ray_voxels(mode, o[0], o[1], o[2], 1.0f, 0.0f, 0.0f), nullptr)
			    << o[0] << " " << o[1] << " " << o[2];
	// The wall stands straight ahead at x = 20, yet a direction this long gives no hit either.
	EXPECT_EQ(ray_voxels(1, 10.0f, 10.0f, 10.0f, 1e30f, 0.0f, 0.0f), nullptr);
}

TEST_F(RayWalk, CameraLooksAlongItsDirection) {
	camera_pos_x = 10.5f;
	camera_pos_y = 5.5f;
	camera_pos_z = 5.5f;
	camera_yaw = 1.5707964f; // towards +x
	// Pitch is measured from the vertical, so a quarter turn looks level.
	camera_pitch = 1.5707964f;
	const RayCell* r = camera_pick_block(1);
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(r->x, 20);
	EXPECT_EQ(r->y, 5);
	EXPECT_EQ(r->z, 5);
}

} // namespace
