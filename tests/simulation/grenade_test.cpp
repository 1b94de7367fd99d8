// Grenades: the solidity test, bounces, the fuse and the explosion.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

#include "app/main.h"
#include "platform/window.h"
#include "simulation/blast.h"
#include "simulation/grenade.h"
#include "simulation/particle.h"
#include "sound/sound.h"
#include "world/map.h"

namespace {

constexpr float FRAME = 1.0f / 60.0f;
const float INF = std::numeric_limits<float>::infinity();
const float NaN = std::numeric_limits<float>::quiet_NaN();

std::vector<const Sound*> heard;

class Grenades : public testing::Test {
  protected:
	void SetUp() override {
		map_alloc();
		memset(map_voxels, 0xFF, sizeof(uint32_t) * map_extent_x * map_extent_y * map_extent_z);
		main_reset_map();
		clock_fake = 50.0f;
		heard.clear();
		grenade_on_sound = [](const Sound* s) { heard.push_back(s); };
	}
	void TearDown() override {
		grenade_on_sound = nullptr;
		main_reset_map();
		clock_fake = -1.0f;
	}
	static int count(const Sound* s) {
		int n = 0;
		for(const Sound* h : heard)
			n += h == s;
		return n;
	}
	// A floor of solid cells at map height y around the map centre.
	static void floor_at(int y) {
		for(int x = 240; x < 272; x++)
			for(int z = 240; z < 272; z++)
				map_voxels[x + map_extent_x * (z + y * map_extent_z)] = 0x00336699;
	}
};

struct SolidCase {
	const char* name;
	float x, y, z; // server frame
	bool solid;
};

// Block at map (10, 20, 30) = server (10, 30, 43), and one at height 1.
const SolidCase solid_cases[] = {
    {"BlockCell", 10.5f, 30.5f, 43.5f, true},
    {"AirCell", 10.5f, 30.5f, 44.5f, false},
    {"AboveTheMapIsFree", 10.5f, 30.5f, -0.5f, false},
    {"HeightBelowTheMapIsSolid", 10.5f, 30.5f, 64.0f, true},
    {"FarBelowIsSolid", 10.5f, 30.5f, 1e30f, true},
    {"BottomLayerReadsHeight1", 7.5f, 8.5f, 63.5f, true},
    // Sideways the map wraps once: just beside an edge reads the far side
    // (blocks at map (511, 20, 30) and (10, 20, 511)), up to one map width out.
    {"JustBesideLowXWraps", -0.5f, 30.5f, 43.5f, true},
    {"JustBesideLowYWraps", 10.5f, -0.5f, 43.5f, true},
    {"JustBesideHighXWraps", 1023.5f, 30.5f, 43.5f, true},
    {"WrappedAirIsFree", -0.5f, 31.5f, 43.5f, false},
    // Further out is free: wrapping once put 1100 at 588, still outside, and
    // truncating 1e30 was undefined.
    {"MoreThanAWidthBelowIsFree", -512.5f, 30.5f, 43.5f, false},
    {"MoreThanAWidthAboveIsFree", 1535.5f, 30.5f, 43.5f, false},
    {"FarBesideIsFree", 1e30f, 30.5f, 43.5f, false},
    {"WrappedOnceStillOutsideIsFree", 1100.0f, 30.5f, 43.5f, false},
    {"InfinityIsFree", -INF, 30.5f, 43.5f, false},
    {"NotANumberIsFree", NaN, NaN, NaN, false},
};

class GrenadeSolidity : public testing::TestWithParam<SolidCase> {};

TEST_P(GrenadeSolidity, RangeIsCheckedBeforeTheCell) {
	map_alloc();
	memset(map_voxels, 0xFF, sizeof(uint32_t) * map_extent_x * map_extent_y * map_extent_z);
	map_set(10, 20, 30, 0x00112233);
	map_set(7, 1, 8, 0x00112233);
	map_set(511, 20, 30, 0x00112233);
	map_set(10, 20, 511, 0x00112233);
	const SolidCase& c = GetParam();
	EXPECT_EQ(grenade_blocked_at(c.x, c.y, c.z), c.solid);
}

INSTANTIATE_TEST_SUITE_P(Cells, GrenadeSolidity, testing::ValuesIn(solid_cases),
                         [](const testing::TestParamInfo<SolidCase>& info) { return info.param.name; });

// Dropped onto flat ground: only the vertical speed turns (damped to 0.36),
// it comes to rest within a few bounces, and only fast bounces are heard.
TEST_F(Grenades, DropOntoFloorBouncesStraightAndSettles) {
	floor_at(10);
	Grenade* g = grenade_spawn(3, 100.0f, 256.5f, 14.0f, 256.5f, 0.0f, 0.0f, 0.0f);
	int fast = 0, bounces = 0;
	float before = 0.0f;
	bool first = true;
	for(int i = 0; i < 600; i++) {
		before = g->velocity[1];
		int r = grenade_move(g, FRAME);
		if(r) {
			bounces++;
			fast += r == 2;
			if(first) {
				EXPECT_NEAR(g->velocity[1], -(before - FRAME) * 0.36f, 1e-6f);
				EXPECT_EQ(g->velocity[0], 0.0f);
				EXPECT_EQ(g->velocity[2], 0.0f);
				first = false;
			}
		}
	}
	EXPECT_GE(fast, 1);
	EXPECT_LE(fast, 4);
	EXPECT_GT(bounces, fast);
	// The server's frame puts a block's cell one unit under its drawn top:
	// a grenade on the floor at height 10 rests at y 10 (drawn raised).
	EXPECT_GE(g->pos[1], 10.0f);
	EXPECT_LT(g->pos[1], 10.5f);
	EXPECT_LT(fabsf(g->velocity[1]), 0.05f);
}

// Thrown sideways into a wall: the horizontal speed turns, the vertical one
// does not.
TEST_F(Grenades, WallTurnsTheHorizontalSpeed) {
	for(int y = 0; y < 40; y++)
		for(int z = 240; z < 272; z++)
			map_voxels[260 + map_extent_x * (z + y * map_extent_z)] = 0x00336699;
	Grenade* g = grenade_spawn(3, 100.0f, 259.5f, 30.5f, 256.5f, 1.0f, 0.0f, 0.0f);
	EXPECT_EQ(grenade_move(g, FRAME), 2);
	EXPECT_NEAR(g->velocity[0], -0.36f, 1e-6f);
	EXPECT_NEAR(g->velocity[1], -FRAME * 0.36f, 1e-6f);
	EXPECT_FLOAT_EQ(g->pos[0], 259.5f);
}

// Above the top of the map nothing is solid, whatever lies below.
TEST_F(Grenades, AboveTheMapNeverCollides) {
	floor_at(63);
	Grenade* g = grenade_spawn(3, 100.0f, 256.5f, 70.0f, 256.5f, 0.0f, 0.1f, 0.0f);
	for(int i = 0; i < 20; i++)
		EXPECT_EQ(grenade_move(g, FRAME), 0);
}

// A fuse of 0 goes off in the first update after it was made: the explosion
// sound, 64 grey debris particles raised 1.5 above it, a blast's flash and
// smoke where they start, and the slot is free.
TEST_F(Grenades, ZeroFuseExplodesAtTheFirstUpdate) {
	Grenade* g = grenade_spawn(3, 0.0f, 100.5f, 20.5f, 100.5f, 0.0f, 0.0f, 0.0f);
	clock_fake += FRAME;
	grenade_update(FRAME);
	EXPECT_FALSE(g->active);
	EXPECT_EQ(count(&sound_explode), 1);
	EXPECT_EQ(particle_count(), 64);
	for(const Particle& p : particles)
		if(p.alive) {
			EXPECT_EQ(p.color, 0x505050u);
			EXPECT_FLOAT_EQ(p.y, 22.0f);
		}
	ASSERT_EQ(blast_count(), 1);
	EXPECT_FLOAT_EQ(blasts[0].y, 22.0f);
	EXPECT_FLOAT_EQ(blast_flash_strength(&blasts[0], clock_now()), 1.0f);
}

// Below height 1 it is a water explosion with debris the colour of the water.
TEST_F(Grenades, UnderHeight1ExplodesInWaterColour) {
	map_set(100, 0, 100, 0x00A06020);
	grenade_spawn(3, 0.5f, 100.5f, 0.5f, 100.5f, 0.0f, 0.0f, 0.0f);
	clock_fake += 0.4f;
	grenade_update(FRAME);
	EXPECT_EQ(count(&sound_explode_water), 0);
	clock_fake += 0.2f;
	grenade_update(FRAME);
	EXPECT_EQ(count(&sound_explode_water), 1);
	EXPECT_EQ(count(&sound_explode), 0);
	for(const Particle& p : particles)
		if(p.alive) {
			EXPECT_EQ(p.color, 0x00A06020u);
		}
}

// With every slot taken a new grenade lands in the scratch record, which is
// never moved.
TEST_F(Grenades, FullPoolHandsOutTheScratchRecord) {
	for(int i = 0; i < GRENADES_MAX; i++)
		grenade_spawn(1, 10.0f, 100.5f, 30.5f, 100.5f, 0.0f, 0.0f, 0.0f);
	Grenade* extra = grenade_spawn(1, 10.0f, 100.5f, 30.5f, 100.5f, 0.0f, 0.0f, 0.0f);
	for(const Grenade& g : grenades)
		EXPECT_NE(&g, extra);
	grenade_update(FRAME);
	EXPECT_FLOAT_EQ(extra->pos[1], 30.5f);
}

} // namespace
