#include "simulation/particle.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

#include "simulation/map_fixture.h"

namespace {

constexpr float FRAME = 1.0f / 60.0f;

class Particles : public MapFixture {
  protected:
	void SetUp() override {
		MapFixture::SetUp();
		particle_init();
		clock_fake = 100.0f;
		srand(1);
	}
	void TearDown() override {
		clock_fake = -1.0f;
		MapFixture::TearDown();
	}
	// Steps the pool frame by frame on the fake clock for the given time.
	static void run(float seconds) {
		run_on_fake_clock(seconds, particle_update);
	}
};

TEST_F(Particles, BurstsShrinkAwayWithinTwoSeconds) {
	const struct {
		const char* name;
		int amount;
		float min_size, max_size;
		float alive_until, gone_by;
	} cases[] = {
	    // A 0.25 cube dies once its edge falls below 0.01: after 1.92 s.
	    {"one large cube", 1, 0.25f, 0.25f, 1.90f, 1.95f},
	    {"block debris", 8, 0.1f, 0.25f, 0.0f, 2.0f},
	    {"an explosion", 64, 0.1f, 0.5f, 0.0f, 2.0f},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		particle_init();
		// High in the air over an empty map: nothing holds them up.
		ASSERT_EQ(particle_spawn(0x0000FF, 256.5f, 60.0f, 256.5f, 2.5f, 1.0f, c.amount, c.min_size, c.max_size),
		          c.amount);
		EXPECT_EQ(particle_count(), c.amount);
		run(c.alive_until);
		EXPECT_EQ(particle_count(), c.amount);
		run(c.gone_by - c.alive_until);
		EXPECT_EQ(particle_count(), 0);
	}
}

TEST_F(Particles, SizesAndSpeedsStayInsideTheirRanges) {
	// The C library's generator goes far beyond 32767 here; dividing by that
	// made cubes tens of thousands of blocks wide.
	ASSERT_GT(RAND_MAX, 32767);
	ASSERT_EQ(particle_spawn(0x505050, 256.5f, 40.0f, 256.5f, 20.0f, 1.5f, PARTICLES_MAX, 0.1f, 0.5f), PARTICLES_MAX);
	float smallest = 1.0f, largest = 0.0f;
	for(const Particle& p : particles) {
		smallest = fminf(smallest, p.size);
		largest = fmaxf(largest, p.size);
		float horizontal = sqrtf(p.vx * p.vx + p.vz * p.vz);
		EXPECT_LE(horizontal, 20.0f + 1e-3f);
		EXPECT_LE(fabsf(p.vy), 20.0f * 1.5f + 1e-3f);
		EXPECT_EQ(p.type, PARTICLE_CUBE);
	}
	EXPECT_GE(smallest, 0.1f);
	EXPECT_LE(largest, 0.5f);
	// Spread over the whole range, not bunched at one end.
	EXPECT_LT(smallest, 0.11f);
	EXPECT_GT(largest, 0.49f);
}

TEST_F(Particles, FullPoolMakesNoMore) {
	ASSERT_EQ(particle_spawn(0xFFFFFF, 256.5f, 40.0f, 256.5f, 2.5f, 1.0f, PARTICLES_MAX - 2, 0.1f, 0.25f),
	          PARTICLES_MAX - 2);
	// A burst stops early where the slots run out.
	EXPECT_EQ(particle_spawn(0xFFFFFF, 256.5f, 40.0f, 256.5f, 2.5f, 1.0f, 8, 0.1f, 0.25f), 2);
	EXPECT_EQ(particle_spawn(0x505050, 256.5f, 40.0f, 256.5f, 20.0f, 1.5f, 64, 0.1f, 0.5f), 0);
	Player shooter = {};
	particle_spawn_casing(&shooter);
	EXPECT_EQ(particle_count(), PARTICLES_MAX);
	// Freed slots are used again.
	particles[100].alive = 0;
	EXPECT_EQ(particle_spawn(0xFFFFFF, 256.5f, 40.0f, 256.5f, 2.5f, 1.0f, 8, 0.1f, 0.25f), 1);
	EXPECT_TRUE(particles[100].alive);
}

TEST_F(Particles, NotYetUpdatedParticleHasItsFullSize) {
	ASSERT_EQ(particle_spawn(0xFFFFFF, 256.5f, 40.0f, 256.5f, 2.5f, 1.0f, 1, 0.2f, 0.2f), 1);
	// Drawn before the first update (fade 0), whatever the clock says.
	clock_fake = 5000.0f;
	EXPECT_FLOAT_EQ(particle_current_size(&particles[0], clock_now()), 0.2f);
	particle_update(FRAME);
	EXPECT_FLOAT_EQ(particle_current_size(&particles[0], clock_now()), 0.2f);
	clock_fake += 1.0f;
	EXPECT_NEAR(particle_current_size(&particles[0], clock_now()), 0.1f, 1e-5f);
}

TEST_F(Particles, FallingCubeComesToRestOnTheGround) {
	ground();
	ASSERT_EQ(particle_spawn(0xFFFFFF, 100.5f, 12.0f, 100.5f, 2.5f, 1.0f, 1, 0.25f, 0.25f), 1);
	Particle& p = particles[0];
	// A few bounces, each lower than the one before.
	run(1.2f);
	ASSERT_TRUE(p.alive);
	// Lying on the top face (y = 11) without sinking into it.
	float s = particle_current_size(&p, clock_now());
	EXPECT_GE(p.y - s / 2.0f, 10.99f);
	EXPECT_LT(p.y, 11.5f);
	EXPECT_EQ(p.vx, 0.0f);
	EXPECT_EQ(p.vy, 0.0f);
	EXPECT_EQ(p.vz, 0.0f);
	float x = p.x, y = p.y, z = p.z;
	run(0.5f);
	EXPECT_EQ(p.x, x);
	EXPECT_EQ(p.z, z);
	// It only settles by as much as it shrinks, still lying on the face.
	float later = particle_current_size(&p, clock_now());
	EXPECT_LT(later, s);
	EXPECT_LE(y - p.y, (s - later) / 2.0f + 0.02f);
	EXPECT_GE(p.y - later / 2.0f, 10.99f);
}

TEST_F(Particles, CasingLeavesTheMuzzleAlongTheGun) {
	Player shooter = {};
	shooter.gun = 2;
	shooter.gun_tip = {10.0f, 30.0f, 20.0f};
	shooter.gun_dir = {0.0f, 0.0f, 1.0f};
	shooter.look = {1.0f, 0.0f, 0.0f};
	particle_spawn_casing(&shooter);
	const Particle& p = particles[0];
	ASSERT_TRUE(p.alive);
	EXPECT_EQ(p.type, 2);
	EXPECT_FLOAT_EQ(p.x, 10.0f);
	EXPECT_FLOAT_EQ(p.vz, 3.5f);
	EXPECT_FLOAT_EQ(p.ox, 1.0f);
	EXPECT_FLOAT_EQ(p.size, 0.1f);
	EXPECT_EQ(p.color, 0x00FFFFu);
}

} // namespace
