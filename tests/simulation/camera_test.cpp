/*
 * Runs the camera a frame at a time in its free, first-person and follow modes and checks where it
 * ends up. A typical case sets the global camera, player and key state, calls update once and
 * compares the globals that camera_view_update left behind. Mouse look, angle limits, field of
 * view and the choice of a followed player are called directly. This state is global and carries
 * over from case to case, so loops that need a fresh world call SetUp again before they set their
 * inputs.
 */
#include "simulation/camera.h"

#include <cmath>
#include <gtest/gtest.h>
#include <initializer_list>

#include "core/config.h"
#include "simulation/box.h"
#include "simulation/map_fixture.h"

namespace {

constexpr float FRAME = 1.0f / 60.0f;
// Pitch counts from straight up: near 0 looks up, near pi looks down, and half of pi is level.
constexpr float LEVEL = 1.5707964f; // pitch of a level view

class Camera : public MapFixture {
  protected:
	// Also called inside the loops, to drop the blocks and players of the case before. The ground
	// follows the base setup so that it is there again after such a restart.
	void SetUp() override {
		MapFixture::SetUp();
		ground();
	}
	// Selects the view matrix and sets it to identity first, so that nothing of the previous
	// frame's view is left in it.
	static void update(float dt) {
		matrix_use(view_matrix);
		matrix_set_identity();
		camera_view_update(dt, chat_typing != 0);
	}
	static void place(float x, float y, float z) {
		camera_pos_x = x;
		camera_pos_y = y;
		camera_pos_z = z;
	}
};

// --- Free camera -----------------------------------------------------------------

struct FreeCase {
	const char* name;
	float x, y, z; // start
	float t[3];    // displacement from the last frame
	float dt;
	bool forward;    // move_forward held (yaw 0, level: along +z)
	// Also the free velocity left for the next frame, so a blocked axis expects 0 in both.
	float expect[3]; // displacement this frame
};

TEST_F(Camera, FreeCameraGlidesOutAndCollidesPerAxis) {
	// Share of the speed that survives one frame: 0.0025 is left after a whole second, about 0.905
	// after 1/60 s.
	const float g = powf(0.0025f, FRAME);
	// A displacement under one block per frame is damped, a longer one passes unchanged. The held
	// key gives 32 blocks per second: 0.533 in a 1/60 s frame, damped to about 0.483, but 3.2 in
	// 0.1 s, which is kept whole.
	const FreeCase cases[] = {
	    {"slow drift fades", 250.5f, 30.0f, 250.5f, {0.5f, -0.2f, 0.3f}, 1.0f, false, {0.00125f, -0.0005f, 0.00075f}},
	    {"a block per frame or more keeps going",
	     250.5f,
	     30.0f,
	     250.5f,
	     {1.5f, 0.0f, -2.0f},
	     1.0f,
	     false,
	     {1.5f, 0.0f, -2.0f}},
	    {"a held key glides in the same frame",
	     250.5f,
	     30.0f,
	     250.5f,
	     {0.0f, 0.0f, 0.0f},
	     FRAME,
	     true,
	     {0.0f, 0.0f, 32.0f * FRAME * g}},
	    {"a fast key is not slowed", 250.5f, 30.0f, 250.5f, {0.0f, 0.0f, 0.0f}, 0.1f, true, {0.0f, 0.0f, 3.2f}},
	    {"the ground stops only the fall",
	     250.5f,
	     11.5f,
	     250.5f,
	     {1.0f, -1.0f, 1.0f},
	     FRAME,
	     false,
	     {1.0f, 0.0f, 1.0f}},
	    {"above the map top is open", 250.5f, 70.0f, 250.5f, {0.0f, 2.0f, 0.0f}, FRAME, false, {0.0f, 2.0f, 0.0f}},
	    {"not below the map bottom", 250.5f, 0.5f, 250.5f, {0.0f, -1.0f, 0.0f}, FRAME, false, {0.0f, 0.0f, 0.0f}},
	    {"not past x = 0", 0.5f, 30.0f, 250.5f, {-1.0f, 0.0f, 1.0f}, FRAME, false, {0.0f, 0.0f, 1.0f}},
	    {"not past the far x edge", 511.5f, 30.0f, 250.5f, {1.0f, 0.0f, 1.0f}, FRAME, false, {0.0f, 0.0f, 1.0f}},
	    {"not past the far z edge", 250.5f, 30.0f, 511.5f, {1.0f, 0.0f, 1.0f}, FRAME, false, {1.0f, 0.0f, 0.0f}},
	    {"a wall stops x, z goes on", 250.9f, 30.0f, 200.5f, {1.0f, 0.0f, 1.0f}, FRAME, false, {0.0f, 0.0f, 1.0f}},
	};
	for(const FreeCase& c : cases) {
		SCOPED_TRACE(c.name);
		SetUp();
		// The wall case heads from x 250.9 to 251.9, still short of the face at 252, so it takes
		// the camera's own width to stop it there.
		for(int y = 29; y < 32; y++)
			block(252, y, 200);
		camera_mode = CAMERA_FREE;
		camera_yaw = 0.0f;
		camera_pitch = LEVEL;
		place(c.x, c.y, c.z);
		// Seeds the glide in blocks per frame, not per second.
		for(int i = 0; i < 3; i++)
			camera_free_velocity[i] = c.t[i];
		action_states[ACTION_MOVE_FORWARD] = c.forward;

		update(c.dt);

		const float start[3] = {c.x, c.y, c.z};
		const float pos[3] = {camera_pos_x, camera_pos_y, camera_pos_z};
		const float vel[3] = {camera_vel_x, camera_vel_y, camera_vel_z};
		for(int i = 0; i < 3; i++) {
			EXPECT_NEAR(camera_free_velocity[i], c.expect[i], 1e-5f) << "axis " << i;
			EXPECT_NEAR(pos[i] - start[i], c.expect[i], 1e-4f) << "axis " << i;
			EXPECT_FLOAT_EQ(vel[i], camera_free_velocity[i]) << "axis " << i;
		}
	}
}

// --- Angles, mouse look, field of view ------------------------------------------

TEST_F(Camera, AnglesStayInRange) {
	// Pitch is clamped to 0.005 to 3.14, while yaw wraps by a full turn: -0.1 becomes 6.183 and
	// 7.0 becomes 0.717.
	const struct {
		float pitch, yaw, expect_pitch, expect_yaw;
	} cases[] = {
	    {1.0f, 3.0f, 1.0f, 3.0f},    {-1.0f, -0.1f, 0.005f, 6.183f}, {0.001f, 6.3f, 0.005f, 0.017f},
	    {4.0f, 7.0f, 3.14f, 0.717f}, {3.14f, 0.0f, 3.14f, 0.0f},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << c.pitch << ", " << c.yaw);
		camera_pitch = c.pitch;
		camera_yaw = c.yaw;
		camera_limit_angles();
		EXPECT_NEAR(camera_pitch, c.expect_pitch, 1e-5f);
		EXPECT_NEAR(camera_yaw, c.expect_yaw, 1e-5f);
	}
}

// The own player with and without the right button held, in both cameras:
// how fast the mouse turns the view, and whether the view narrows.
const struct AimCase {
	const char* name;
	unsigned char mode;
	unsigned char tool;
	unsigned char buttons;
	unsigned char keys;
	// Factor on the radians turned per pixel.
	float turn_rate;
	// Kept apart from turn_rate because aiming while sprinting slows the mouse without narrowing
	// the view.
	bool narrows;
} AIM_CASES[] = {
    {"free camera", CAMERA_FREE, TOOL_GUN, BUTTON_SECONDARY, 0, 1.0f, false},
    {"first person, not aiming", CAMERA_FIRST_PERSON, TOOL_GUN, 0, 0, 1.0f, false},
    {"aiming", CAMERA_FIRST_PERSON, TOOL_GUN, BUTTON_SECONDARY, 0, 0.5f, true},
    {"aiming while sprinting", CAMERA_FIRST_PERSON, TOOL_GUN, BUTTON_SECONDARY, KEY_SPRINT, 0.5f, false},
    {"block tool with the right button", CAMERA_FIRST_PERSON, TOOL_BLOCK, BUTTON_SECONDARY, 0, 1.0f, false},
};

// Puts one row of the table into the globals, so the mouse test and the field of view test judge
// the same situations.
void take_aim(const AimCase& c) {
	camera_mode = c.mode;
	players[own_id].tool = c.tool;
	players[own_id].buttons = c.buttons;
	players[own_id].keys = c.keys;
}

TEST_F(Camera, MouseLookTurnsByWholePixelsAndSlowsWhileAiming) {
	// Without a config.ini the built-in sensitivity turns 0.002 radians per
	// pixel, the rate the formula is made for.
	Settings defaults;
	settings_defaults(&defaults);
	settings.mouse_sensitivity = defaults.mouse_sensitivity;
	for(const AimCase& c : AIM_CASES) {
		SCOPED_TRACE(c.name);
		take_aim(c);
		// Sets the reference position. The angles are assigned after it, since this move may
		// itself turn the view from wherever the previous case left the cursor.
		camera_on_mouse_move(100.0, 100.0);
		camera_yaw = 3.0f;
		camera_pitch = 1.5f;

		camera_on_mouse_move(110.7, 80.2); // counts as 10 and -19 pixels

		// The move of 10.7 and -19.8 pixels is cut toward zero. At full rate yaw goes from 3.0 to
		// 2.98 and pitch from 1.5 to 1.462; while aiming they reach 2.99 and 1.481.
		EXPECT_NEAR(camera_yaw, 3.0f - 10 * 0.002f * c.turn_rate, 1e-6f);
		EXPECT_NEAR(camera_pitch, 1.5f - 19 * 0.002f * c.turn_rate, 1e-6f);
	}
	camera_mode = CAMERA_FREE;
	camera_on_mouse_move(0.0, 0.0);
	// At 0.002 radians per pixel this would turn the pitch by 200 radians, so the limit must apply
	// to mouse moves too.
	camera_on_mouse_move(0.0, 100000.0);
	EXPECT_FLOAT_EQ(camera_pitch, 3.14f);

	// After the cursor is captured again its first position is only the
	// reference, wherever it is.
	camera_yaw = 3.0f;
	// Without the reset, the jump from x 0 to 500 would turn the yaw by a whole radian.
	camera_mouse_reset();
	camera_on_mouse_move(500.0, 400.0);
	EXPECT_FLOAT_EQ(camera_yaw, 3.0f);
	camera_on_mouse_move(510.0, 400.0);
	EXPECT_NEAR(camera_yaw, 3.0f - 10 * 0.002f, 1e-6f);
}

TEST_F(Camera, AimingNarrowsTheViewOnlyWithoutSprinting) {
	// Aiming halves the tangent of half the view angle: about 0.700 becomes 0.350, whose arc
	// tangent is about 0.337, and 0.337 * 2 * 70 gives about 47.1. The check against 47.1 below
	// pins the number apart from the formula.
	const float aimed = 70.0f * 2.0f * atanf(0.5f * tanf(70.0f * 3.1415f / 360.0f));
	camera_fov = 70.0f;
	EXPECT_NEAR(aimed, 47.1f, 0.1f);
	for(const AimCase& c : AIM_CASES) {
		SCOPED_TRACE(c.name);
		take_aim(c);
		EXPECT_FLOAT_EQ(camera_current_fov(), c.narrows ? aimed : 70.0f);
	}
}

// --- First person ------------------------------------------------------------------

TEST_F(Camera, FirstPersonKeepsCrouchingUntilThereIsRoomToStand) {
	// The roof reaches several blocks to each side of the player at 250.5, so no part of him is in
	// the open.
	for(int z = 245; z < 255; z++)
		for(int x = 245; x < 255; x++)
			block(x, GROUND_Y + 3, z); // just over a crouching head
	camera_mode = CAMERA_FIRST_PERSON;
	Player* p = spawn(own_id, 250.5f, ABOVE_GROUND_CROUCHED, 250.5f);
	p->keys = KEY_CROUCH;
	settle(p, own_id);
	// The key is up but KEY_CROUCH is still set on the player, so the next update tries to stand
	// him up and has to refuse for lack of room.
	action_states[ACTION_CROUCH] = 0;
	float crouched_y = p->position.y;

	update(FRAME);
	EXPECT_TRUE(p->keys & KEY_CROUCH);
	EXPECT_FLOAT_EQ(p->position.y, crouched_y);
	EXPECT_NEAR(camera_pos_y, p->eye.y + 1.05f, 1e-5f);

	for(int z = 245; z < 255; z++)
		for(int x = 245; x < 255; x++)
			block(x, GROUND_Y + 3, z, AIR);
	update(FRAME);
	EXPECT_FALSE(p->keys & KEY_CROUCH);
	// Standing up lifts the body by 0.9 in the same frame, and the camera's height over the eye
	// changes from 1.05 to 1.1.
	EXPECT_NEAR(p->position.y, crouched_y + 0.9f, 1e-5f);
	EXPECT_NEAR(camera_pos_y, p->eye.y + 1.1f, 1e-5f);
}

TEST_F(Camera, FirstPersonJumpsOnlyFromTheGroundAndNotWhileTyping) {
	const struct {
		const char* name;
		bool airborne;
		bool typing;
		bool request;
	} cases[] = {
	    {"on the ground", false, false, true},
	    {"in the air", true, false, false},
	    {"typing in chat", false, true, false},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		SetUp();
		camera_mode = CAMERA_FIRST_PERSON;
		Player* p = spawn(own_id, 250.5f, ABOVE_GROUND, 250.5f);
		p->airborne = c.airborne;
		chat_typing = c.typing;
		action_states[ACTION_JUMP] = 1;
		action_states[ACTION_MOVE_FORWARD] = 1;
		update(FRAME);
		EXPECT_EQ(p->jump_request, c.request);
		// Being in the air blocks the jump request but not the key bits; typing clears them all,
		// the movement key included.
		EXPECT_EQ(p->keys, c.typing ? 0 : (KEY_JUMP | KEY_FORWARD));
	}
}

TEST_F(Camera, FirstPersonDropsToolsWithoutStock) {
	// An empty tool falls through in the order grenade, gun, block, spade, and each step down
	// records the tool it left. With neither grenades nor ammunition the previous tool is
	// therefore the gun, not the grenade. A gun counts as empty when both magazine and reserve are
	// 0, and it does not go back to grenades even with 3 left.
	const struct {
		const char* name;
		unsigned char tool;
		int grenades, magazine, reserve, blocks;
		unsigned char expect_tool;
		unsigned char expect_previous;
	} cases[] = {
	    {"grenades left", TOOL_GRENADE, 1, 0, 0, 0, TOOL_GRENADE, 255},
	    {"no grenades", TOOL_GRENADE, 0, 5, 0, 5, TOOL_GUN, TOOL_GRENADE},
	    {"no grenades, no ammunition", TOOL_GRENADE, 0, 0, 0, 5, TOOL_BLOCK, TOOL_GUN},
	    {"nothing at all", TOOL_GRENADE, 0, 0, 0, 0, TOOL_SPADE, TOOL_BLOCK},
	    {"gun without ammunition", TOOL_GUN, 3, 0, 0, 5, TOOL_BLOCK, TOOL_GUN},
	    {"empty magazine, reserve left", TOOL_GUN, 3, 0, 20, 5, TOOL_GUN, 255},
	    {"blocks used up", TOOL_BLOCK, 3, 5, 0, 0, TOOL_SPADE, TOOL_BLOCK},
	    {"spade", TOOL_SPADE, 0, 0, 0, 0, TOOL_SPADE, 255},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		SetUp();
		camera_mode = CAMERA_FIRST_PERSON;
		Player* p = spawn(own_id, 250.5f, ABOVE_GROUND, 250.5f);
		p->tool = c.tool;
		p->raising = 0;
		own_grenades = c.grenades;
		own_ammo = (unsigned char)c.magazine;
		own_ammo_reserve = (unsigned char)c.reserve;
		own_blocks = c.blocks;
		// A marker outside the tools used here, so an unchanged 255 shows that no switch took
		// place.
		own_previous_tool = 255;
		update(FRAME);
		EXPECT_EQ(p->tool, c.expect_tool);
		EXPECT_EQ(own_previous_tool, c.expect_previous);
		EXPECT_EQ(p->raising, c.expect_tool != c.tool);
	}
}

// --- Follow camera -------------------------------------------------------------

constexpr int TARGET = 5;

// The followed player's head stands at (100.5, 20.5, z) looking along +z, so
// behind him is towards the wall: three blocks wide at z = 99, from y = 19 up
// to wall_top (its top face), optionally with a ceiling just over his head.
struct FollowCase {
	const char* name;
	// Sets the gap to the wall, whose near face is at z 100.
	float target_z;
	bool alive;
	int wall_top;
	bool ceiling;
	float pitch;
	// Zero marks a new target; other values are the distance reached in the frame before.
	float previous_distance;
	float dt;
	// Positive behind him, negative in front.
	float distance;  // camera_follow_distance after the frame
	float expect[3]; // the camera
};

// Measured from the head in all three axes. A camera 0.25 behind him still passes when it hangs 4
// blocks above.
constexpr float MIN_FOLLOW_DISTANCE = 1.5f;

TEST_F(Camera, FollowCameraStaysBehindAndAboveOutsideHisBody) {
	// The camera sits 1 above the head and up to 3.5 behind. It widens by 8 blocks per second, so
	// a new target gives 1.5 + 0.8 = 2.3 after 0.1 s, but it closes in within one frame. If there
	// is no room behind, the expected places are 2 above the head over the wall, then 4 above it,
	// then in front at head height. When looking up, the drop is held to 0.997, which leaves 0.003
	// of the lift.
	const FollowCase cases[] = {
	    {"open: behind and above", 110.5f, true, 22, false, LEVEL, 3.5f, 0.1f, 3.5f, {100.5f, 21.5f, 107.0f}},
	    {"a new target starts at the minimum, then widens",
	     110.5f,
	     true,
	     22,
	     false,
	     LEVEL,
	     0.0f,
	     0.1f,
	     2.3f,
	     {100.5f, 21.5f, 108.2f}},
	    {"open: long frame", 110.5f, true, 22, false, LEVEL, 0.0f, 1.0f, 3.5f, {100.5f, 21.5f, 107.0f}},
	    {"dead target, a block higher", 110.5f, false, 22, false, LEVEL, 3.5f, 0.1f, 3.5f, {100.5f, 22.5f, 107.0f}},
	    // Swung up as far as it goes the camera is still level with his head.
	    {"looking up", 110.5f, true, 22, false, 0.3f, 3.5f, 0.1f, 3.5f, {100.5f, 20.503f, 107.145f}},
	    {"wall behind: closes in at once",
	     102.83f,
	     true,
	     22,
	     false,
	     LEVEL,
	     3.5f,
	     0.1f,
	     2.55f,
	     {100.5f, 21.5f, 100.28f}},
	    {"wall right behind: raised over it",
	     100.52f,
	     true,
	     22,
	     false,
	     LEVEL,
	     3.5f,
	     0.1f,
	     3.5f,
	     {100.5f, 22.5f, 97.02f}},
	    {"tall wall right behind: straight above him",
	     100.52f,
	     true,
	     40,
	     false,
	     LEVEL,
	     3.5f,
	     0.1f,
	     0.25f,
	     {100.5f, 24.5f, 100.27f}},
	    {"ceiling on his head, wall at his back: in front, looking back",
	     100.52f,
	     true,
	     40,
	     true,
	     LEVEL,
	     3.5f,
	     0.1f,
	     -3.5f,
	     {100.5f, 20.5f, 104.02f}},
	};
	for(const FollowCase& c : cases) {
		SCOPED_TRACE(c.name);
		SetUp();
		// wall_top is exclusive: 22 fills rows 19 to 21, so the top face is at 22 and a camera at
		// 22.5 clears it.
		for(int y = 19; y < c.wall_top; y++)
			for(int x = 99; x < 102; x++)
				block(x, y, 99);
		if(c.ceiling)
			for(int z = 100; z < 103; z++)
				for(int x = 99; x < 102; x++)
					block(x, 21, z);
		camera_mode = CAMERA_FOLLOW;
		camera_yaw = 0.0f;
		camera_pitch = c.pitch;
		players[own_id].team = 0;
		Player* q = spawn(TARGET, 100.5f, 20.5f, c.target_z);
		// A distance of 0 makes the camera take over his view direction, so his look has to match
		// the case's yaw and pitch or those cases would turn away from them.
		q->look = q->look_smooth = {0.0f, cosf(c.pitch), sinf(c.pitch)}; // the way the camera looks
		q->is_alive = c.alive;
		q->velocity = {0.1f, 0.2f, 0.3f};
		camera_follow_id = TARGET;
		camera_follow_distance = c.previous_distance;

		update(c.dt);

		EXPECT_NEAR(camera_follow_distance, c.distance, 1e-3f);
		EXPECT_NEAR(camera_pos_x, c.expect[0], 1e-3f);
		EXPECT_NEAR(camera_pos_y, c.expect[1], 1e-3f);
		EXPECT_NEAR(camera_pos_z, c.expect[2], 1e-3f);
		// The camera takes on the velocity of the followed player.
		EXPECT_FLOAT_EQ(camera_vel_z, 0.3f);
		// Out of his body and out of the blocks, wherever it goes.
		float head_y = c.alive ? 20.5f : 21.5f;
		// A dead target counts as one block higher, in line with the camera's own offset.
		float dx = camera_pos_x - 100.5f, dy = camera_pos_y - head_y, dz = camera_pos_z - c.target_z;
		EXPECT_GE(sqrtf(dx * dx + dy * dy + dz * dz), MIN_FOLLOW_DISTANCE);
		Aabb box = {};
		box_resize(&box, 0.4f, 0.4f, 0.4f);
		box_center_on(&box, camera_pos_x, camera_pos_y, camera_pos_z);
		EXPECT_FALSE(box_hits_map(&box, 0));
		// The case in front of him has a negative distance and is exempt from these two checks.
		if(camera_follow_distance > 0.0f) {
			EXPECT_LT(dz, 0.0f) << "behind him";
			EXPECT_GE(dy, 0.0f) << "not below his head";
		}
	}
}

// A death or a switch puts the camera at the new target's back, looking his
// way; after that the mouse swings it round him and he no longer turns it.
TEST_F(Camera, FollowCameraStartsAtHisBack) {
	camera_mode = CAMERA_FOLLOW;
	camera_yaw = 0.0f;
	camera_pitch = LEVEL;
	players[own_id].team = 0;
	Player* q = spawn(TARGET, 100.5f, 20.5f, 100.5f);
	// With y as the cosine of the pitch, -0.6 gives about 2.214, below level; +x is a quarter turn
	// of yaw from +z.
	q->look = q->look_smooth = {0.8f, -0.6f, 0.0f}; // along +x, looking down
	camera_follow_id = TARGET;
	camera_follow_distance = 0.0f;
	update(1.0f);
	EXPECT_NEAR(camera_yaw, 1.5707964f, 1e-4f);
	EXPECT_NEAR(camera_pitch, acosf(-0.6f), 1e-4f);
	EXPECT_LT(camera_pos_x, 100.5f) << "behind him";
	EXPECT_GT(camera_pos_y, 21.5f) << "above him, looking down at him";
	EXPECT_NEAR(camera_pos_z, 100.5f, 1e-4f);

	// The distance is no longer 0, so this frame must leave the yaw alone although he still looks
	// along +x.
	camera_yaw = 3.0f;
	update(FRAME);
	EXPECT_EQ(camera_yaw, 3.0f);
}

// A current target that can be followed is kept. Otherwise the search goes up through the ids and
// wraps to the low ones, and with nobody found the id stays as it was.
TEST_F(Camera, FollowCameraFindsATargetOrGivesUp) {
	const struct {
		const char* name;
		std::initializer_list<int> followable;
		int start;
		int expect;
	} cases[] = {
	    {"nobody to follow", {}, 7, 7},
	    {"the next one up", {9}, 7, 9},
	    {"wrapping round", {3}, 7, 3},
	    {"the current one", {7, 9}, 7, 7},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// Clears the players of the previous case; a leftover 9 would be found before the search
		// from 7 wraps round to 3.
		SetUp();
		players[own_id].team = 0;
		for(int id : c.followable)
			spawn(id, 100.5f, 40.0f + id, 100.5f);
		camera_mode = CAMERA_FOLLOW;
		camera_follow_id = c.start;
		update(FRAME);
		EXPECT_EQ(camera_follow_id, c.expect);
	}
}

// Stepping accepts dead teammates, so going back from 3 wraps to 202 past 203 on the other team.
// The nearest search passes over 202 although he is 1 block away, and picks among 200 and 201,
// both 5 away.
TEST_F(Camera, FollowSelectionStopsAfterOneCycle) {
	enum { PREVIOUS, NEXT, NEAREST };
	const struct {
		const char* name;
		int how;
		int start;
		int expect;
	} cases[] = {
	    {"previous", PREVIOUS, 5, 3},
	    {"next", NEXT, 5, 200},
	    {"previous wraps, dead teammates count", PREVIOUS, 3, 202},
	    {"next wraps past the other team", NEXT, 203, 3},
	    {"nearest, lowest id on a tie", NEAREST, 3, 200},
	    {"nearest other than the current", NEAREST, 200, 201},
	};
	// Followable: 3 far away, 200 and 201 near; 202 is dead, 203 on the other team.
	const auto setup = [] {
		players[own_id].team = 0;
		place(100.5f, 40.0f, 100.5f);
		spawn(3, 100.5f, 40.0f, 110.5f);
		spawn(200, 100.5f, 40.0f, 105.5f);
		spawn(201, 100.5f, 40.0f, 95.5f);
		spawn(202, 100.5f, 40.0f, 101.5f)->is_alive = 0;
		spawn(203, 100.5f, 40.0f, 101.5f)->team = 1;
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		SetUp();
		setup();
		camera_follow_id = c.start;
		camera_follow_distance = 3.0f;
		if(c.how == PREVIOUS)
			camera_follow_previous();
		else if(c.how == NEXT)
			camera_follow_next();
		else
			camera_follow_nearest();
		EXPECT_EQ(camera_follow_id, c.expect);
		// Stepping to another player zeroes the distance, which makes the next frame start close
		// at his back.
		if(c.how != NEAREST) {
			EXPECT_EQ(camera_follow_distance, 0.0f);
		}
	}

	// With nobody to follow every selection keeps the id.
	SetUp();
	players[own_id].team = 0;
	// An id without a player behind it: the searches must come to an end with no match and leave
	// it untouched.
	camera_follow_id = 42;
	camera_follow_previous();
	camera_follow_next();
	camera_follow_nearest();
	EXPECT_EQ(camera_follow_id, 42);
}

} // namespace
