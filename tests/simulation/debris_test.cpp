// Falling bodies: released structures fall, bounce with 70 % of their speed,
// burst into particles when a bounce leaves them slow, and never hold a slot
// for ever.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "app/main.h"
#include "core/matrix.h"
#include "platform/window.h"
#include "simulation/debris.h"
#include "simulation/map_fixture.h"
#include "simulation/particle.h"
#include "world/chunk.h"
#include "world/map.h"

namespace {

constexpr float FRAME = 1.0f / 60.0f;

class FallingBodies : public testing::Test {
  protected:
	void SetUp() override {
		map_alloc();
		memset(map_voxels, 0xFF, sizeof(uint32_t) * map_extent_x * map_extent_y * map_extent_z);
		main_reset_map();
		clock_fake = 100.0f;
		map_on_floating = debris_release;
	}
	void TearDown() override {
		map_on_floating = nullptr;
		main_reset_map();
		clock_fake = -1.0f;
	}
	// Steps every body for up to seconds, one frame at a time.
	void run(float seconds) {
		run_on_fake_clock(seconds, debris_update);
	}
	// A square floor of size × size cells at height y from the map's corner.
	static void floor(int size, int y, uint32_t color) {
		for(int x = 0; x < size; x++)
			for(int z = 0; z < size; z++)
				map_set(x, y, z, color);
	}
	static int active() {
		int n = 0;
		for(const Debris& d : debris)
			n += d.active;
		return n;
	}
};

// A one-block overhang cut from its pillar over a floor: it leaves the map at
// once, falls, bounces and finally bursts into particles of its colour.
TEST_F(FallingBodies, OverhangFallsBouncesAndBursts) {
	floor(40, 0, 0x00101010);
	for(int y = 1; y <= 20; y++)
		map_set(20, y, 20, 0x00101010);
	map_set(21, 20, 20, 0x00A0B0C0);
	map_set(22, 20, 20, 0x00A0B0C0);
	map_set(21, 20, 20, AIR);
	map_check_floating(21, 20, 20);
	EXPECT_TRUE(map_is_empty(22, 20, 20));
	ASSERT_EQ(active(), 1);
	const Debris& d = debris[0];
	EXPECT_FLOAT_EQ(d.pivot[0], 22.5f);
	EXPECT_FLOAT_EQ(d.pivot[1], 20.5f);
	EXPECT_EQ(d.blocks[0].color, 0x00A0B0C0u);

	// Falling until the first bounce: the vertical speed turns and keeps 70 %.
	float before = 0.0f;
	for(int i = 0; i < 600 && d.velocity[1] <= 0.0f; i++) {
		before = d.velocity[1];
		clock_fake += FRAME;
		debris_update(FRAME);
	}
	ASSERT_GT(d.velocity[1], 0.0f);
	EXPECT_NEAR(d.velocity[1], -0.7f * (before - FRAME), 1e-5f);
	EXPECT_NE(d.rotation[0], 0.0f);

	run(10.0f);
	EXPECT_EQ(active(), 0);
	EXPECT_EQ(particle_count(), 2);
	for(const Particle& p : particles)
		if(p.alive) {
			EXPECT_EQ(p.color, 0x00A0B0C0u);
			EXPECT_LT(p.y, 3.0f);
		}
}

// Bodies that must come down on the map and burst: one falling just beside
// the map's low edge (a probe in (-1, 0) names cell 0, truncated toward
// zero), and one falling faster than a block per frame onto the bottom layer,
// which stepped over it and was retired without its burst.
TEST_F(FallingBodies, BodiesAtTheFloorAndEdgesLandAndBurst) {
	floor(8, 0, 0x00A06020);
	const struct {
		const char* name;
		float position[3];
		float velocity_y; // blocks per 1/32 s, downwards negative
		float step;       // seconds
	} rows[] = {
	    {"beside the low x edge", {-0.5f, 6.5f, 4.5f}, 0.0f, FRAME},
	    {"beside the low z edge", {4.5f, 6.5f, -0.5f}, 0.0f, FRAME},
	    {"from the top of the map", {4.5f, 63.5f, 4.5f}, 0.0f, FRAME},
	    {"over two blocks a step", {4.5f, 1.5f, 4.5f}, -1.6f, 1.0f / 20.0f},
	};
	for(const auto& row : rows) {
		SCOPED_TRACE(row.name);
		main_reset_map();
		PhysicsNode node = {4, 6, 4, 1};
		ASSERT_TRUE(debris_release(&node, 1));
		Debris& d = debris[0];
		memcpy(d.position, row.position, sizeof(d.position));
		d.velocity[1] = row.velocity_y;
		bool bounced = false;
		for(float t = 0.0f; t < DEBRIS_LIFETIME && d.active; t += row.step) {
			clock_fake += row.step;
			debris_update(row.step);
			bounced |= d.active && d.velocity[1] > 0.0f;
		}
		EXPECT_TRUE(bounced);
		EXPECT_EQ(active(), 0);
		EXPECT_EQ(particle_count(), 2);
	}
}

// A turned body of several blocks bursts where its blocks are drawn: each
// block's centre carried by the drawing's own matrix (translate to the
// position, turn about x, then about y). An L of three blocks, with a block
// off the pivot along every axis, shows a turn's sign and order.
TEST_F(FallingBodies, TurnedBodyBurstsWhereItsBlocksAreDrawn) {
	floor(20, 4, 0x00101010);
	const struct {
		const char* name;
		float rotation[2]; // degrees about x and y when it bursts
	} rows[] = {
	    {"a quarter about y", {0.0f, 90.0f}},
	    {"a quarter about x", {90.0f, 0.0f}},
	    {"about both", {30.0f, -120.0f}},
	};
	const PhysicsNode nodes[3] = {{10, 6, 10, 1}, {11, 6, 10, 1}, {11, 7, 11, 1}};
	for(const auto& row : rows) {
		SCOPED_TRACE(row.name);
		main_reset_map();
		for(const PhysicsNode& n : nodes)
			map_set(n.x, n.y, n.z, 0x00405060);
		ASSERT_TRUE(debris_release(nodes, 3));
		Debris& d = debris[0];
		float pivot[3] = {d.pivot[0], d.pivot[1], d.pivot[2]};
		// Just above the floor and slow: the next bounce brings it to rest.
		// That bounce turns both spins negative before the step turns it.
		d.position[1] = 5.02f;
		d.velocity[1] = -0.05f;
		d.rotation_dir = 3;
		float turn = FRAME * 75.0f;
		d.rotation[0] = row.rotation[0] + turn;
		d.rotation[1] = row.rotation[1] + turn;
		float position[3] = {d.position[0], d.position[1], d.position[2]};
		clock_fake += FRAME;
		debris_update(FRAME);
		ASSERT_EQ(active(), 0);
		ASSERT_EQ(particle_count(), 6);

		float* before = active_matrix;
		matrix_use(model_matrix);
		matrix_save();
		matrix_set_identity();
		matrix_translate(position[0], position[1], position[2]);
		matrix_rotate(row.rotation[0], 1.0f, 0.0f, 0.0f);
		matrix_rotate(row.rotation[1], 0.0f, 1.0f, 0.0f);
		for(const PhysicsNode& n : nodes) {
			float c[4] = {n.x + 0.5f - pivot[0], n.y + 0.5f - pivot[1], n.z + 0.5f - pivot[2], 1.0f};
			matrix_transform_vector(c);
			int at = 0;
			for(const Particle& p : particles)
				at += p.alive && fabsf(p.x - c[0]) < 1e-3f && fabsf(p.y - c[1]) < 1e-3f && fabsf(p.z - c[2]) < 1e-3f;
			EXPECT_EQ(at, 2) << "block " << n.x << ", " << n.y << ", " << n.z;
		}
		matrix_restore();
		matrix_use(before);
	}
}

// Released over nothing, or drifting off the side of the map where nothing
// stops it: the body fell for ever and kept its slot. Below the bottom of the
// map it is retired, without a burst.
TEST_F(FallingBodies, BodyBelowTheMapIsRetired) {
	PhysicsNode over_hole = {300, 30, 300, 1};
	PhysicsNode at_edge = {511, 30, 5, 1};
	ASSERT_TRUE(debris_release(&over_hole, 1));
	ASSERT_TRUE(debris_release(&at_edge, 1));
	debris[1].velocity[0] = 2.0f;
	run(5.0f);
	EXPECT_EQ(active(), 0);
	EXPECT_EQ(particle_count(), 0);
}

// A body thrown far above the map would take minutes to come down; after the
// time limit it is retired.
TEST_F(FallingBodies, BodyOutlivingTheTimeLimitIsRetired) {
	PhysicsNode node = {200, 60, 200, 1};
	ASSERT_TRUE(debris_release(&node, 1));
	debris[0].velocity[1] = 100.0f;
	run(DEBRIS_LIFETIME - 1.0f);
	ASSERT_EQ(active(), 1);
	run(2.0f);
	EXPECT_EQ(active(), 0);
}

// With every slot busy a new structure is refused and stays in the map.
TEST_F(FallingBodies, FullTableLeavesTheStructureStanding) {
	PhysicsNode node = {10, 50, 10, 1};
	for(int i = 0; i < DEBRIS_MAX; i++)
		ASSERT_TRUE(debris_release(&node, 1));
	map_set(100, 30, 100, 0x00A0B0C0);
	map_set(101, 30, 100, 0x00A0B0C0);
	map_set(100, 30, 100, AIR);
	map_check_floating(100, 30, 100);
	EXPECT_FALSE(map_is_empty(101, 30, 100));
	EXPECT_EQ(active(), DEBRIS_MAX);
}

} // namespace
