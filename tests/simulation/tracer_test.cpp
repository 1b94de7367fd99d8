/*
 * Checks how tracers fly and end, how their fixed pool fills and reuses slots, and how a shot's
 * velocity is built. The fixture resets the pool and steps tracer_update on a fake clock, while
 * impact sounds arrive through tracer_on_sound in a shared vector that SetUp empties.
 */
#include "simulation/tracer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

#include "simulation/map_fixture.h"

namespace {

std::vector<PlayedSound> impacts;

void record_impact(const Sound* sound, float x, float y, float z) {
	impacts.push_back({sound, SOUND_WORLD, x, y, z});
}

class Tracers : public MapFixture {
  protected:
	void SetUp() override {
		MapFixture::SetUp();
		tracer_init();
		impacts.clear();
		tracer_on_sound = record_impact;
		clock_fake = 50.0f;
	}
	void TearDown() override {
		tracer_on_sound = nullptr;
		clock_fake = -1.0f;
		MapFixture::TearDown();
	}
	static void run(float seconds) {
		run_on_fake_clock(seconds, tracer_update);
	}
};

TEST_F(Tracers, FlightEndsAtTheFirstBlockOrAfterHalfASecond) {
	const struct {
		const char* name;
		float dx, dy, dz;
		bool wall; // a wall of blocks at z = 140 across the path
		bool impact;
	} cases[] = {
	    {"straight along z into a wall", 0.0f, 0.0f, 8.0f, true, true},
	    {"slanting into the wall", 2.0f, 0.0f, 8.0f, true, true},
	    {"through open air", 0.0f, 0.0f, 8.0f, false, false},
	    // A tracer that does not move has no direction to scan along.
	    {"standing still", 0.0f, 0.0f, 0.0f, true, false},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// Each case starts over with a new map and pool; the open-air case needs the walls of the
		// two before it gone.
		SetUp();
		if(c.wall)
			for(int x = 80; x < 180; x++)
				for(int y = 10; y < 40; y++)
					block(x, y, 140);
		tracer_add(1, 100.5f, 20.5f, 100.5f, c.dx, c.dy, c.dz);
		ASSERT_EQ(tracer_count(), 1);
		const Tracer& t = tracers[0];
		EXPECT_FLOAT_EQ(t.z, 100.5f + c.dz * 0.25f); // a quarter step ahead of the muzzle
		run(0.45f);
		EXPECT_EQ(tracer_count(), c.impact ? 0 : 1);
		// 0.45 + 0.1 = 0.55 s, just past the half second after which a tracer ends even with
		// nothing hit.
		run(0.1f);
		EXPECT_EQ(tracer_count(), 0);
		ASSERT_EQ(impacts.size(), c.impact ? 1u : 0u);
		if(c.impact) {
			EXPECT_EQ(impacts[0].sound, &sound_impact);
			// Stopped before passing the wall.
			EXPECT_LE(impacts[0].z, 140.0f);
			EXPECT_GT(impacts[0].z, 130.0f);
		}
		// t is the pool slot itself, so it can be read after the tracer ended; normalising a zero
		// step would leave NaN here.
		EXPECT_TRUE(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z));
	}
}

TEST_F(Tracers, PoolKeepsItsLimitAndOldTypes) {
	for(int i = 0; i < TRACERS_MAX + 5; i++)
		tracer_add(i % 3, 10.0f, 30.0f, 10.0f, 1.0f, 0.0f, 0.0f);
	EXPECT_EQ(tracer_count(), TRACERS_MAX);
	EXPECT_EQ(tracers[4].type, 1);
	// The other slots are all in use, so the next tracer can only land in this one.
	tracers[4].active = 0;
	// A kind outside the three guns leaves the slot's old one.
	tracer_add(7, 10.0f, 30.0f, 10.0f, 1.0f, 0.0f, 0.0f);
	EXPECT_TRUE(tracers[4].active);
	EXPECT_EQ(tracers[4].type, 1);
}

TEST_F(Tracers, ShotVelocityAddsTheShootersOwn) {
	Player p = {};
	p.velocity = {0.5f, -0.25f, 0.0f};
	float v[3] = {0.0f, 0.6f, 0.8f};
	tracer_add_for_player(v, &p);
	EXPECT_FLOAT_EQ(v[0], 0.5f);
	// The direction is scaled by 8 before the player's velocity is added: 0.6 * 8 - 0.25 = 4.55.
	EXPECT_FLOAT_EQ(v[1], 4.55f);
	EXPECT_FLOAT_EQ(v[2], 6.4f);
}

} // namespace
