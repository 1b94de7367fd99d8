/*
 * Checks box collision against the cells of the map, and the ray test against a single box. The
 * map cases place blocks through the fixture, build a cube around a centre with box_at and compare
 * the answer of box_hits_map; the ray cases use one fixed box and need no map.
 */
#include "simulation/box.h"

#include <cmath>
#include <gtest/gtest.h>

#include "simulation/map_fixture.h"

namespace {

class Collision : public MapFixture {};

// The size is set before centring, because the corners can be placed evenly around the centre once
// the extents are known.
Aabb box_at(float x, float y, float z, float size) {
	Aabb box = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
	box_resize(&box, size, size, size);
	box_center_on(&box, x, y, z);
	return box;
}

TEST_F(Collision, BoxTouchingABlockHitsIt) {
	block(100, 20, 100);
	block(0, 5, 0);
	block(511, 5, 511);
	// The block in row 20 ends at y 21. A 0.4 cube centred at 21.2 has its bottom at 21.0 and
	// counts as touching; centred at 21.25 its bottom is at 21.05 and it misses.
	const struct {
		const char* name;
		float x, y, z, size;
		bool hits;
	} cases[] = {
	    {"inside the block", 100.5f, 20.5f, 100.5f, 0.4f, true},
	    {"resting on its top face", 100.5f, 21.2f, 100.5f, 0.4f, true},
	    {"a little above", 100.5f, 21.25f, 100.5f, 0.4f, false},
	    {"beside it", 101.3f, 20.5f, 100.5f, 0.4f, false},
	    {"overlapping a corner", 101.1f, 21.1f, 101.1f, 0.4f, true},
	    {"half outside the map, touching a corner block", -0.1f, 5.5f, -0.1f, 0.8f, true},
	    {"half outside the far corner", 512.1f, 5.5f, 512.1f, 0.8f, true},
	    {"wholly outside the map", -5.0f, 5.5f, -5.0f, 0.8f, false},
	    {"far above the map", 100.5f, 500.0f, 100.5f, 0.8f, false},
	    {"a NaN centre", NAN, 20.5f, 100.5f, 0.4f, false},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		Aabb box = box_at(c.x, c.y, c.z, c.size);
		EXPECT_EQ(box_hits_map(&box, 0), c.hits);
	}
}

TEST_F(Collision, LowestExaminedRowIsRespected) {
	block(50, 0, 50);
	Aabb box = box_at(50.5f, 0.5f, 50.5f, 0.4f);
	EXPECT_TRUE(box_hits_map(&box, 0));
	// The cube spans y 0.3 to 0.7, wholly inside row 0, so a search that starts at row 1 passes
	// over the block.
	EXPECT_FALSE(box_hits_map(&box, 1));
}

TEST(BoxRay, HitsOnlyInFrontOfTheOrigin) {
	Aabb box = {1.0f, 1.0f, 1.0f, 2.0f, 2.0f, 2.0f};
	const struct {
		const char* name;
		// Origin in the first three values, direction in the last three.
		float ray[6];
		bool hits;
	} cases[] = {
	    {"straight at it", {1.5f, 1.5f, -5.0f, 0.0f, 0.0f, 1.0f}, true},
	    {"diagonally at it", {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f}, true},
	    {"unnormalised direction", {1.5f, 1.5f, -5.0f, 0.0f, 0.0f, 7.0f}, true},
	    {"from inside", {1.5f, 1.5f, 1.5f, 1.0f, 0.0f, 0.0f}, true},
	    {"pointing away", {1.5f, 1.5f, -5.0f, 0.0f, 0.0f, -1.0f}, false},
	    {"passing beside it", {3.0f, 1.5f, -5.0f, 0.0f, 0.0f, 1.0f}, false},
	    {"passing over it", {0.0f, 3.0f, 0.0f, 1.0f, 0.0f, 1.0f}, false},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(box_ray_test(&box, c.ray), c.hits);
	}
}

} // namespace
