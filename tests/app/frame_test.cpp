// The frame's update against hitches: however long a frame took, the world
// moves in the steps a frame at 60 per second would take, and nothing passes
// through a block because the process stopped for a while.
#include <cstring>
#include <gtest/gtest.h>

#include "app/main.h"
#include "interface/hud.h"
#include "platform/window.h"
#include "simulation/camera.h"
#include "simulation/grenade.h"
#include "simulation/map_fixture.h"
#include "simulation/player.h"

namespace {

class BoundedSteps : public MapFixture {
  protected:
	// A screen that shows the world and does nothing else.
	Hud world = [] {
		Hud hud = {};
		hud.render_world = 1;
		return hud;
	}();
	Hud* saved_current = hud_current;

	void SetUp() override {
		MapFixture::SetUp();
		clock_fake = 1000.0f;
		ground();
		hud_current = &world;
		camera_mode = CAMERA_FIRST_PERSON;
	}
	void TearDown() override {
		memset(action_states, 0, sizeof(action_states));
		hud_current = saved_current;
		clock_fake = -1.0f;
		MapFixture::TearDown();
	}
	// The local player standing still on the ground layer.
	Player* stand(float x, float z) {
		Player* p = spawn(0, x, ABOVE_GROUND + 1.0f, z);
		settle(p, 0);
		return p;
	}
};

TEST_F(BoundedSteps, OneBlockFloorHoldsThroughALongFrame) {
	for(float frame : {0.25f, 0.5f, 2.0f, 60.0f}) {
		SCOPED_TRACE(frame);
		Player* p = stand(100.5f, 100.5f);
		float before = p->position.y;
		main_update(frame);
		EXPECT_NEAR(p->position.y, before, 0.05f);
		EXPECT_FALSE(p->airborne);
	}
}

TEST_F(BoundedSteps, SprintIntoAOneBlockWallStopsAtIt) {
	// A wall one block thick across the way, a block ahead of the player's
	// front, higher than a climb.
	constexpr int WALL_Z = 102;
	for(int x = 90; x < 110; x++)
		for(int y = GROUND_Y + 1; y <= GROUND_Y + 4; y++)
			block(x, y, WALL_Z);
	camera_yaw = 0.0f; // looking along +z
	camera_pitch = 1.5707964f;
	for(float frame : {0.25f, 0.5f}) {
		SCOPED_TRACE(frame);
		Player* p = stand(100.5f, 100.5f);
		p->look = p->look_smooth = {0.0f, 0.0f, 1.0f};
		p->velocity = {0.0f, 0.0f, 0.325f}; // a sprint at full speed
		action_states[ACTION_MOVE_FORWARD] = 1;
		action_states[ACTION_SPRINT] = 1;
		main_update(frame);
		EXPECT_LT(p->position.z, (float)WALL_Z) << "went through the wall";
		EXPECT_GT(p->position.z, WALL_Z - 1.0f) << "did not reach it";
		action_states[ACTION_MOVE_FORWARD] = action_states[ACTION_SPRINT] = 0;
	}
}

TEST_F(BoundedSteps, GrenadeFlightOverALongFrameIsTheFlightInSixtiethSteps) {
	// Thrown across the ground so that it lands and bounces on the way.
	auto throw_one = [] {
		grenade_clear();
		return grenade_spawn(0, 100.0f, 120.5f, 16.0f, 120.5f, 0.4f, 0.3f, 0.2f);
	};
	for(float frame : {0.25f, 0.5f, 2.0f}) {
		SCOPED_TRACE(frame);
		Grenade reference = *throw_one();
		// A frame counts for a quarter second at most: 15 steps of 1/60 s.
		for(int i = 0; i < 15; i++)
			grenade_move(&reference, 1.0f / 60.0f);
		Grenade* g = throw_one();
		main_update(frame);
		for(int k = 0; k < 3; k++) {
			EXPECT_FLOAT_EQ(g->pos[k], reference.pos[k]) << k;
			EXPECT_FLOAT_EQ(g->velocity[k], reference.velocity[k]) << k;
		}
	}
	grenade_clear();
}

} // namespace
