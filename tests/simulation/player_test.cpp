/*
 * Places players on a small built map, sets keys, look, velocity and timers by hand, runs one
 * movement step and compares position, speed, eye height and sounds with worked-out figures. Most
 * tests walk a table of rows. Order matters within a row: the map is built first, then the player
 * is spawned and usually settled, and the values under test are written last so that settling
 * can't disturb them. Where a plain step is the yardstick, a twin player takes it and the
 * difference is checked.
 */
#include "simulation/player.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

#include "simulation/map_fixture.h"

namespace {

constexpr float FRAME = 1.0f / 60.0f;
constexpr int REMOTE = 1; // an id other than own_id

// World y of a standing player whose feet are just above the bottom of a pool.
constexpr float ABOVE_POOL_FLOOR = 1.26f;

class PlayerMove : public MapFixture {
  protected:
	// A fresh map, flat ground with a pool at x, z 100 … 104, and a player
	// either in the middle of the pool, feet at pool_y, or on dry ground.
	Player* spawn_in_pool_or_on_ground(bool in_pool, float pool_y = ABOVE_POOL_FLOOR) {
		// The framework has already called SetUp once before the test body. Calling it again gives
		// this table row its own world, and the checks on played_sounds.size() rely on no sound
		// being left over from the row before.
		SetUp();
		ground();
		pool(100, 100, 105, 105);
		return in_pool ? spawn(REMOTE, 102.5f, pool_y, 102.5f) : spawn(REMOTE, 250.5f, ABOVE_GROUND, 250.5f);
	}
};

float horizontal_speed(const Player* p) {
	return sqrtf(p->velocity.x * p->velocity.x + p->velocity.z * p->velocity.z);
}

// Sounds are told apart by address. A step may use one of four recordings, so the check accepts
// any of them and doesn't depend on which was picked.
bool is_footstep(const Sound* s) {
	return s == &sound_footstep1 || s == &sound_footstep2 || s == &sound_footstep3 || s == &sound_footstep4;
}

bool is_wade(const Sound* s) {
	return s == &sound_wade1 || s == &sound_wade2 || s == &sound_wade3 || s == &sound_wade4;
}

// --- Climbing one-block steps -------------------------------------------

struct ClimbCase {
	const char* name;
	unsigned char keys;
	PlayerVec3 look;
	// The step's top is at GROUND_Y + 1, so a block at GROUND_Y + 4 leaves two free cells over it.
	// A standing player needs three.
	bool ceiling; // a block over the step at head height
	bool climbs;
};

TEST_F(PlayerMove, OneBlockStepIsClimbedOnlyStandingWalkingAndLookingAhead) {
	// The two downward looks bracket the limit for climbing: a look with y = -0.49 still climbs,
	// one with y = -0.6 doesn't.
	const ClimbCase cases[] = {
	    {"standing, level", 0, {1.0f, 0.0f, 0.0f}, false, true},
	    {"looking slightly down", 0, {0.87f, -0.49f, 0.0f}, false, true},
	    {"crouching", KEY_CROUCH, {1.0f, 0.0f, 0.0f}, false, false},
	    {"sprinting", KEY_SPRINT, {1.0f, 0.0f, 0.0f}, false, false},
	    {"looking down steeply", 0, {0.8f, -0.6f, 0.0f}, false, false},
	    {"no head room over the step", 0, {1.0f, 0.0f, 0.0f}, true, false},
	};
	for(const ClimbCase& c : cases) {
		SCOPED_TRACE(c.name);
		SetUp();
		ground();
		// A ledge one block high from x = 201 on, only in the rows z 240 … 259.
		for(int z = 240; z < 260; z++)
			for(int x = 201; x < 210; x++) {
				block(x, GROUND_Y + 1, z);
				if(c.ceiling)
					block(x, GROUND_Y + 4, z);
			}

		float start_y = (c.keys & KEY_CROUCH) ? ABOVE_GROUND_CROUCHED : ABOVE_GROUND;
		Player* p = spawn(REMOTE, 200.5f, start_y, 250.5f);
		// The twin's z of 230.5 lies outside the ledge's rows, so nothing stops him. He shows how
		// far and how fast the same step goes without a climb.
		Player* twin = spawn(REMOTE + 1, 200.5f, start_y, 230.5f); // same walk on flat ground
		for(Player* q : {p, twin}) {
			q->keys = c.keys;
			q->look = c.look;
			settle(q, q == p ? REMOTE : REMOTE + 1);
			// Set after settle, so that the measured step starts from exactly 0.25 whatever
			// settling did to the velocity.
			q->velocity.x = 0.25f;
		}
		float before_x = p->position.x;
		float before_y = p->position.y;

		player_move(p, FRAME, REMOTE);
		player_move(twin, FRAME, REMOTE + 1);

		if(c.climbs) {
			EXPECT_NEAR(p->position.y, before_y + 1.0f, 1e-4f);
			// The climbing step covers the full horizontal distance. Only the speed left for later
			// steps is cut.
			EXPECT_FLOAT_EQ(p->position.x, twin->position.x);
			// With ground friction the twin keeps 0.25 / (4 / 60 + 1) = 0.2344, so the climber is
			// left with 0.1172.
			EXPECT_NEAR(p->velocity.x, twin->velocity.x / 2.0f, 1e-6f);
			EXPECT_TRUE(p->airborne);
			// The view starts where it was and rises over the next 0.25 s.
			EXPECT_NEAR(p->eye.y, p->position.y - 1.0f, 1e-3f);
		} else {
			// A refused climb is a plain collision: the player stays exactly where he was and
			// loses his speed along x, rather than sliding up to the ledge.
			EXPECT_FLOAT_EQ(p->position.x, before_x);
			EXPECT_FLOAT_EQ(p->position.y, before_y);
			EXPECT_EQ(p->velocity.x, 0.0f);
			EXPECT_FALSE(p->airborne);
		}
	}
}

TEST_F(PlayerMove, ViewCatchesUpWithinAQuarterSecondAfterAClimb) {
	ground();
	Player* p = spawn(REMOTE, 200.5f, ABOVE_GROUND, 250.5f);
	settle(p, REMOTE);
	// The lag shrinks linearly from one block to none in 0.25 s, as 1 - 4 * since_climb: 0.0625 s
	// gives 0.75 and 0.2 s gives 0.2. The row at 1.0 s checks that it stops at zero and the eye
	// doesn't rise above the position.
	const struct {
		float since_climb;
		float eye_below;
	} cases[] = {{0.0f, 1.0f}, {0.0625f, 0.75f}, {0.125f, 0.5f}, {0.2f, 0.2f}, {0.25f, 0.0f}, {1.0f, 0.0f}};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.since_climb);
		// Moving the climb into the past has the same effect as letting time run, without further
		// movement steps in between.
		p->climb_time = clock_now() - c.since_climb;
		player_move(p, 0.0f, REMOTE); // a step of no time only recomputes the eye
		EXPECT_NEAR(p->position.y - p->eye.y, c.eye_below, 1e-3f);
	}
	// A crouching player's view never lags.
	p->keys = KEY_CROUCH;
	p->climb_time = clock_now();
	player_move(p, 0.0f, REMOTE);
	EXPECT_FLOAT_EQ(p->eye.y, p->position.y);
}

// --- Falling and landing --------------------------------------------------

struct LandingCase {
	const char* name;
	float fall_speed; // downward, blocks per 1/32 s
	bool pool;
	const Sound* sound; // null: silent landing
	// Applies to the horizontal speed; the vertical speed is zero after each of these landings.
	bool halves_speed;
};

TEST_F(PlayerMove, LandingSpeedDecidesSoundAndBraking) {
	// The rows bracket two limits: braking starts between 0.2 and 0.3, and the hurt sound between
	// 0.3 and 0.6. In water the hurt sound replaces the splash, so a single sound is expected
	// there too.
	const LandingCase cases[] = {
	    {"soft", 0.2f, false, nullptr, false},
	    {"firm", 0.3f, false, &sound_land, true},
	    {"hard", 0.6f, false, &sound_hurt_fall, true},
	    {"into water", 0.3f, true, &sound_land_water, true},
	    {"hard into water", 0.6f, true, &sound_hurt_fall, true},
	};
	for(const LandingCase& c : cases) {
		SCOPED_TRACE(c.name);
		Player* p = spawn_in_pool_or_on_ground(c.pool);
		// The player already hangs just above the floor. Marking him airborne by hand makes this
		// one step a landing instead of a walk.
		p->airborne = 1;
		p->velocity = {0.1f, -c.fall_speed, 0.0f};

		player_move(p, FRAME, REMOTE);

		EXPECT_FALSE(p->airborne);
		EXPECT_EQ(p->velocity.y, 0.0f);
		EXPECT_EQ(p->wading, c.pool);
		// He was airborne when the step began, so the weaker friction of 1 per second applies: 0.1
		// / 1.01667 = 0.0984, or 0.0492 where the landing halves it.
		float kept = 0.1f / (FRAME + 1.0f); // air friction only
		EXPECT_NEAR(p->velocity.x, c.halves_speed ? kept / 2.0f : kept, 1e-6f);
		if(c.sound) {
			// ASSERT rather than EXPECT, because the next lines read element 0. It leaves the
			// whole test on failure, so later rows don't run.
			ASSERT_EQ(played_sounds.size(), 1u);
			EXPECT_EQ(played_sounds[0].sound, c.sound);
			EXPECT_EQ(played_sounds[0].kind, SOUND_WORLD);
			// The sound comes from where the player ended up, not from where he was before the
			// fall.
			EXPECT_NEAR(played_sounds[0].y, p->position.y, 1e-4f);
		} else {
			EXPECT_TRUE(played_sounds.empty());
		}
	}
}

TEST_F(PlayerMove, JumpStartsOnlyOnRequestWithTheSoundOfTheGround) {
	const struct {
		const char* name;
		bool request;
		bool pool;
		const Sound* sound;
	} cases[] = {
	    {"no request", false, false, nullptr},
	    {"on ground", true, false, &sound_jump},
	    {"in water", true, true, &sound_jump_water},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		Player* p = spawn_in_pool_or_on_ground(c.pool);
		// A jump has to start from a resting player, and the wading flag that selects the water
		// sound must be up to date before the step.
		settle(p, REMOTE);
		ASSERT_EQ(p->wading, c.pool);
		float before_y = p->position.y;
		p->jump_request = c.request;

		player_move(p, FRAME, REMOTE);

		// The step uses the request up. If it stayed set, one key press could cause another jump
		// later.
		EXPECT_FALSE(p->jump_request);
		if(c.request) {
			// The jump sets an upward speed of 0.36, and the same step then takes off gravity and
			// air friction: (0.36 - 0.0167) / 1.0167 = 0.3377.
			EXPECT_NEAR(p->velocity.y, (0.36f - FRAME) / (FRAME + 1.0f), 1e-6f);
			EXPECT_GT(p->position.y, before_y);
			EXPECT_TRUE(p->airborne);
			ASSERT_EQ(played_sounds.size(), 1u);
			EXPECT_EQ(played_sounds[0].sound, c.sound);
		} else {
			EXPECT_FLOAT_EQ(p->position.y, before_y);
			EXPECT_TRUE(played_sounds.empty());
		}
	}
}

// --- Walking ---------------------------------------------------------------

TEST_F(PlayerMove, WadingBelowHeightTwoBrakesHarder) {
	// Being inside the pool isn't enough to wade: a block on its floor lifts the player out of the
	// water's reach, and crouching on that block doesn't bring him back in.
	const struct {
		const char* name;
		bool pool;
		bool crouch;
		bool on_block; // standing on a block laid on the pool's floor
		bool wading;
		float friction; // per second
	} cases[] = {
	    {"on ground", false, false, false, false, 4.0f},
	    {"in the water", true, false, false, true, 6.0f},
	    {"crouching in the water", true, true, false, true, 6.0f},
	    {"on a block in the water", true, false, true, false, 4.0f},
	    {"crouching on a block in the water", true, true, true, false, 4.0f},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// Starting at 5.0 leaves room to lay the block under him afterwards; settle then brings
		// him down onto the block or the pool's floor.
		Player* p = spawn_in_pool_or_on_ground(c.pool, 5.0f);
		if(c.on_block)
			block(102, 1, 102);
		p->keys = c.crouch ? KEY_CROUCH : 0;
		settle(p, REMOTE);
		EXPECT_EQ(p->wading, c.wading);
		p->velocity.x = 0.2f;

		player_move(p, FRAME, REMOTE);

		// No movement key is held, so friction alone changes the speed: 0.2 / 1.1 = 0.1818 when
		// wading and 0.2 / 1.0667 = 0.1875 otherwise.
		EXPECT_NEAR(p->velocity.x, 0.2f / (c.friction * FRAME + 1.0f), 1e-6f);
	}
}

TEST_F(PlayerMove, DiagonalIntoACornerClimbsOneAxisAtATime) {
	ground();
	// An inner corner of a ledge: one block higher for x >= 201 or z >= 251.
	for(int z = 240; z < 260; z++)
		for(int x = 195; x < 210; x++)
			if(x >= 201 || z >= 251)
				block(x, GROUND_Y + 1, z);
	Player* p = spawn(REMOTE, 200.5f, ABOVE_GROUND, 250.5f);
	settle(p, REMOTE);
	// Equal speeds along x and z make the player meet both sides of the corner in the same step.
	// Climbing on both axes at once would be the mistake to catch here.
	p->velocity = {0.25f, 0.0f, 0.25f};
	float before_y = p->position.y;

	player_move(p, FRAME, REMOTE);

	// Up along x; z waits for the next step but keeps its (halved) speed.
	EXPECT_NEAR(p->position.y, before_y + 1.0f, 1e-4f);
	EXPECT_GT(p->position.x, 200.5f);
	// Exactly the starting z: the blocked axis doesn't move at all in this step.
	EXPECT_FLOAT_EQ(p->position.z, 250.5f);
	EXPECT_NEAR(p->velocity.z, p->velocity.x, 1e-6f);
	EXPECT_GT(p->velocity.z, 0.0f);
}

TEST_F(PlayerMove, DiagonalWalkIsNoFasterThanStraight) {
	const struct {
		const char* name;
		unsigned char keys;
		int x_sign, z_sign; // looking along +x, left is -z
	} cases[] = {
	    {"forward", KEY_FORWARD, 1, 0},
	    {"backward", KEY_BACKWARD, -1, 0},
	    {"left", KEY_LEFT, 0, -1},
	    {"right", KEY_RIGHT, 0, 1},
	    {"forward left", KEY_FORWARD | KEY_LEFT, 1, -1},
	    {"forward right", KEY_FORWARD | KEY_RIGHT, 1, 1},
	    {"backward left", KEY_BACKWARD | KEY_LEFT, -1, -1},
	    {"backward right", KEY_BACKWARD | KEY_RIGHT, -1, 1},
	};
	ground();
	// Zero means not measured yet. The first row fills it in, so that row has to be a single
	// direction, not a diagonal.
	float straight = 0.0f;
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		Player* p = spawn(REMOTE, 250.5f, ABOVE_GROUND, 250.5f);
		settle(p, REMOTE);
		// Puts x and z back to the middle of the cell and keeps the height that settling found.
		p->position = {250.5f, p->position.y, 250.5f};
		p->keys = c.keys;

		player_move(p, FRAME, REMOTE);

		float speed = horizontal_speed(p);
		if(straight == 0.0f)
			straight = speed;
		EXPECT_GT(speed, 0.0f);
		// On a diagonal each axis therefore gets about 0.71 of the straight speed, not the whole
		// of it.
		EXPECT_NEAR(speed, straight, 1e-6f);
		// Turning the look into a sideways direction can leave a tiny rounding rest on the other
		// axis, so values within 1e-7 count as zero.
		auto sign = [](float v) { return v > 1e-7f ? 1 : (v < -1e-7f ? -1 : 0); };
		EXPECT_EQ(sign(p->velocity.x), c.x_sign);
		EXPECT_EQ(sign(p->velocity.z), c.z_sign);
	}
}

TEST_F(PlayerMove, FootstepsFollowTheStrideInterval) {
	// A walking stride takes between 0.45 and 0.6 s, while 0.45 s is enough when sprinting. The
	// speed needed lies between 0.1 and 0.2, and a movement key must be held as well.
	const struct {
		const char* name;
		unsigned char keys;
		bool pool;
		float since_step;
		float speed;
		bool airborne;
		bool own;   // the local player seen from its own eyes
		int expect; // 0 none, 1 footstep, 2 wade
	} cases[] = {
	    {"walking", KEY_FORWARD, false, 0.6f, 0.2f, false, false, 1},
	    {"walking, too soon", KEY_FORWARD, false, 0.45f, 0.2f, false, false, 0},
	    {"sprinting", KEY_FORWARD | KEY_SPRINT, false, 0.45f, 0.2f, false, false, 1},
	    {"too slow", KEY_FORWARD, false, 0.6f, 0.1f, false, false, 0},
	    {"drifting without keys", 0, false, 0.6f, 0.2f, false, false, 0},
	    {"in the air", KEY_FORWARD, false, 0.6f, 0.2f, true, false, 0},
	    {"wading", KEY_FORWARD, true, 0.6f, 0.2f, false, false, 2},
	    {"own steps", KEY_FORWARD, false, 0.6f, 0.2f, false, true, 1},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		SetUp();
		ground();
		pool(100, 100, 105, 105);
		int id = c.own ? own_id : REMOTE;
		// The camera matters for the sound's kind: own steps are local only in the row that views
		// the player from his own eyes.
		camera_mode = c.own ? CAMERA_FIRST_PERSON : CAMERA_FREE;
		float x = c.pool ? 102.5f : 250.5f;
		Player* p = spawn(id, x, c.pool ? ABOVE_POOL_FLOOR : ABOVE_GROUND, x);
		// Settling would put him on the ground, so the airborne row lifts him to 30 instead, high
		// enough to be still falling after the step.
		if(c.airborne)
			p->position.y = 30.0f;
		else
			settle(p, id);
		p->keys = c.keys;
		p->velocity.x = c.speed;
		p->step_time = clock_now() - c.since_step;

		player_move(p, FRAME, id);

		if(c.expect == 0) {
			EXPECT_TRUE(played_sounds.empty());
			continue;
		}
		ASSERT_EQ(played_sounds.size(), 1u);
		EXPECT_TRUE(c.expect == 1 ? is_footstep(played_sounds[0].sound) : is_wade(played_sounds[0].sound));
		EXPECT_EQ(played_sounds[0].kind, c.own ? SOUND_LOCAL : SOUND_WORLD);
		// A step that sounds restarts the interval: step_time jumps from 0.6 or 0.45 s ago to the
		// present.
		EXPECT_NEAR(p->step_time, clock_now(), 0.05f);
	}
}

TEST_F(PlayerMove, MapEdgeBlocksWalkingOut) {
	// These are the centres of the outermost cells. A step moves the centre by about 0.125, for
	// example from 0.5 to 0.375, which is still inside the map, so it is the side of the body that
	// must be stopped.
	const struct {
		float x, z, vx, vz;
	} cases[] = {
	    {0.5f, 250.5f, -0.25f, 0.0f},
	    {511.5f, 250.5f, 0.25f, 0.0f},
	    {250.5f, 0.5f, 0.0f, -0.25f},
	    {250.5f, 511.5f, 0.0f, 0.25f},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
		SetUp();
		ground();
		Player* p = spawn(REMOTE, c.x, ABOVE_GROUND, c.z);
		// Four times 0.25 gives a level look of length 1 straight at the edge, which is the look
		// that would allow a climb.
		p->look = {c.vx * 4.0f, 0.0f, c.vz * 4.0f};
		settle(p, REMOTE);
		p->velocity = {c.vx, 0.0f, c.vz};
		float before_y = p->position.y;

		player_move(p, FRAME, REMOTE);

		EXPECT_FLOAT_EQ(p->position.x, c.x);
		EXPECT_FLOAT_EQ(p->position.z, c.z);
		EXPECT_EQ(p->velocity.x, 0.0f);
		EXPECT_EQ(p->velocity.z, 0.0f);
		EXPECT_FLOAT_EQ(p->position.y, before_y); // no climb onto the edge either
	}
}

// Flattened to the horizontal, this look has length zero. Dividing by that length would turn the
// velocity into NaN, which the comparisons below would fail on.
TEST_F(PlayerMove, StrafingWithAVerticalLookKeepsTheDrift) {
	ground();
	Player* p = spawn(REMOTE, 250.5f, ABOVE_GROUND, 250.5f);
	settle(p, REMOTE);
	p->look = {0.0f, -1.0f, 0.0f}; // remote look data can point straight down
	p->keys = KEY_LEFT;
	p->velocity.x = 0.2f;

	player_move(p, FRAME, REMOTE);

	// There is no sideways direction to add; the drift goes on as without keys.
	EXPECT_NEAR(p->velocity.x, 0.2f / (4.0f * FRAME + 1.0f), 1e-6f);
	EXPECT_EQ(p->velocity.z, 0.0f);
	EXPECT_GT(p->position.x, 250.5f);
}

// --- Crouching ---------------------------------------------------------------

TEST_F(PlayerMove, UncrouchNeedsRoomAboveOrBelow) {
	// Standing up needs 0.9 more height. On the ground it is taken above; in the air it is taken
	// below, so the position stays, unless the ground is too close, as at 11.8. With neither free
	// he stays crouched.
	const struct {
		const char* name;
		float x, y;
		bool airborne;
		int ceiling_y; // -1: none
		bool stands;
		float rises;
	} cases[] = {
	    {"open sky", 250.5f, ABOVE_GROUND_CROUCHED, false, -1, true, 0.9f},
	    {"ceiling right over the head", 250.5f, ABOVE_GROUND_CROUCHED, false, GROUND_Y + 3, false, 0.0f},
	    {"ceiling a block higher", 250.5f, ABOVE_GROUND_CROUCHED, false, GROUND_Y + 4, true, 0.9f},
	    {"in the air, free below", 250.5f, 30.0f, true, -1, true, 0.0f},
	    {"in the air, ground below the feet", 250.5f, 11.8f, true, -1, true, 0.9f},
	    {"in the air, ground below and ceiling", 250.5f, 11.8f, true, GROUND_Y + 4, false, 0.0f},
	    {"at the map edge", 0.3f, ABOVE_GROUND_CROUCHED, false, -1, false, 0.0f},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		SetUp();
		ground();
		if(c.ceiling_y >= 0)
			for(int z = 245; z < 255; z++)
				for(int x = 245; x < 255; x++)
					block(x, c.ceiling_y, z);
		Player* p = spawn(REMOTE, c.x, c.y, 250.5f);
		p->keys = KEY_CROUCH;
		if(!c.airborne)
			settle(p, REMOTE);
		// Set by hand in each row, because this flag decides whether the legs may stretch
		// downwards.
		p->airborne = c.airborne;
		float before = p->position.y;
		float eye_before = p->eye.y;

		EXPECT_EQ(player_try_uncrouch(p), c.stands);
		// A refused attempt must leave the position untouched. The eye moves by the same amount as
		// the body, with no lag.
		EXPECT_NEAR(p->position.y - before, c.rises, 1e-5f);
		EXPECT_NEAR(p->eye.y - eye_before, c.rises, 1e-5f);
	}
}

TEST_F(PlayerMove, CrouchStartDropsTheStandingPlayerAtOnce) {
	const struct {
		const char* name;
		unsigned char mode;
		bool chat;
		bool already_crouching;
		bool airborne;
		bool drops;
	} cases[] = {
	    {"first person", CAMERA_FIRST_PERSON, false, false, false, true},
	    {"other camera", CAMERA_FREE, false, false, false, false},
	    {"typing in chat", CAMERA_FIRST_PERSON, true, false, false, false},
	    {"already crouching", CAMERA_FIRST_PERSON, false, true, false, false},
	    {"in the air", CAMERA_FIRST_PERSON, false, false, true, false},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		SetUp();
		ground();
		Player* p = spawn(own_id, 250.5f, c.already_crouching ? ABOVE_GROUND_CROUCHED : ABOVE_GROUND, 250.5f);
		if(c.already_crouching)
			p->keys = KEY_CROUCH;
		settle(p, own_id);
		if(c.airborne) {
			p->position.y = 30.0f;
			p->airborne = 1;
		}
		camera_mode = c.mode;
		chat_typing = c.chat;
		action_states[ACTION_CROUCH] = 1;
		// Copied after the whole setup and before the real player moves. The twin takes the
		// ordinary step, so what differs afterwards is the drop alone.
		Player twin = *p;
		player_move(&twin, FRAME, own_id);

		player_move_own(FRAME, chat_typing != 0);

		// 0.9 is the difference between standing and crouched height. It is taken off in the same
		// step, so the feet stay on the ground.
		float drop = c.drops ? 0.9f : 0.0f;
		EXPECT_NEAR(twin.position.y - p->position.y, drop, 1e-5f);
		EXPECT_NEAR(twin.eye.y - p->eye.y, drop, 1e-5f);
		// The view height leads the eye against the vertical speed: falling at 0.0164 puts it 0.4
		// * 0.0164 = 0.0066 above the eye. At rest the two are equal.
		EXPECT_NEAR(own_view_height, twin.eye.y - 0.4f * twin.velocity.y - drop, 1e-5f);
	}
}

// --- Corpses -----------------------------------------------------------------

TEST_F(PlayerMove, CorpseSlidesAndBouncesOffTheGround) {
	ground();
	Player* p = &players[REMOTE];
	p->is_connected = 1;
	p->is_alive = 0;
	// Velocities are in blocks per 1/32 s, so one frame moves a body by 32 / 60 = 0.533 times its
	// velocity.
	const float s = FRAME * 32.0f;

	// In the air it falls freely.
	p->position = {250.5f, 30.0f, 250.5f};
	p->velocity = {0.1f, 0.0f, 0.2f};
	player_move(p, FRAME, REMOTE);
	// A corpse has no air friction, unlike a living player. Gravity is added before the move, so
	// even this first step falls by 0.0167 * 0.533 = 0.0089.
	EXPECT_FLOAT_EQ(p->velocity.y, -FRAME);
	EXPECT_FLOAT_EQ(p->position.x, 250.5f + 0.1f * s);
	EXPECT_FLOAT_EQ(p->position.y, 30.0f - FRAME * s);
	EXPECT_FLOAT_EQ(p->position.z, 250.5f + 0.2f * s);

	// Touching the ground it stays put and bounces with 0.36 of its speed.
	p->position = {250.5f, 11.1f, 250.5f};
	p->velocity = {0.1f, -0.2f, 0.2f};
	player_move(p, FRAME, REMOTE);
	EXPECT_FLOAT_EQ(p->position.y, 11.1f);
	EXPECT_FLOAT_EQ(p->position.x, 250.5f);
	EXPECT_FLOAT_EQ(p->velocity.x, 0.1f * 0.36f);
	// Gravity counts before the bounce: (0.2 + 0.0167) * 0.36 = 0.078, now upwards. The horizontal
	// speeds shrink by the same factor but keep their direction.
	EXPECT_FLOAT_EQ(p->velocity.y, (0.2f + FRAME) * 0.36f);
	EXPECT_FLOAT_EQ(p->velocity.z, 0.2f * 0.36f);
	EXPECT_TRUE(played_sounds.empty());
}

// --- Records -------------------------------------------------------------------

TEST_F(PlayerMove, FollowRulesDependOnTheLocalTeam) {
	// A spectator may follow players of either team but no other spectator. A team player may
	// follow his own team only, and a player who isn't connected can't be followed.
	const struct {
		unsigned char own_team;
		unsigned char other_team;
		bool connected;
		bool follows;
	} cases[] = {
	    {TEAM_SPECTATOR, 0, true, true},
	    {TEAM_SPECTATOR, 1, true, true},
	    {TEAM_SPECTATOR, TEAM_SPECTATOR, true, false},
	    {0, 0, true, true},
	    {0, 1, true, false},
	    {1, TEAM_SPECTATOR, true, false},
	    {TEAM_SPECTATOR, 0, false, false},
	    {0, 0, false, false},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << int(c.own_team) << " watching " << int(c.other_team));
		players[own_id].team = c.own_team;
		players[REMOTE].team = c.other_team;
		players[REMOTE].is_connected = c.connected;
		EXPECT_EQ(player_can_follow(&players[REMOTE]), c.follows);
	}
}

} // namespace

// The legs swing with the velocity along and across the horizontal look,
// however far up or down the player looks: the drawn legs and their hit boxes
// take the same figures.
TEST(PlayerLegSwing, FollowsTheHorizontalLookOnly) {
	// A speed of 0.25 along the look counts as a full swing of 1. In the 60 degree row the look's
	// horizontal part is only 0.5 long; it has to be brought back to length 1, or the swing would
	// come out as 0.5.
	const struct {
		const char* name;
		PlayerVec3 look, velocity;
		float forward, side;
	} rows[] = {
	    {"level, walking ahead", {1.0f, 0.0f, 0.0f}, {0.25f, 0.0f, 0.0f}, 1.0f, 0.0f},
	    {"60 degrees down, walking ahead", {0.5f, -0.8660254f, 0.0f}, {0.25f, 0.0f, 0.0f}, 1.0f, 0.0f},
	    {"level, strafing", {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.25f}, 0.0f, 1.0f},
	    {"straight down", {0.0f, -1.0f, 0.0f}, {0.25f, 0.0f, 0.0f}, 0.0f, 0.0f},
	    {"along z: no side swing", {0.0f, 0.0f, 1.0f}, {0.1f, 0.0f, 0.25f}, 1.0f, 0.0f},
	};
	for(const auto& row : rows) {
		Player p = {};
		p.look = row.look;
		p.velocity = row.velocity;
		// No row expects -1, so an output the function failed to write would show up.
		float forward = -1.0f, side = -1.0f;
		player_leg_swing(&p, &forward, &side);
		EXPECT_NEAR(forward, row.forward, 1e-5f) << row.name;
		EXPECT_NEAR(side, row.side, 1e-5f) << row.name;
	}
}
