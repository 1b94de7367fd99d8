#include "simulation/hit.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "rendering/kv6.h"
#include "simulation/map_fixture.h"
#include "test_util.h"

namespace {

constexpr int SHOOTER = 1;
constexpr int TARGET = 2;

// The target stands at x = 100.5, z = 100.5 with its eyes at y = 20, facing
// the shooter, who stands 10 blocks away along +x.
class HitScan : public MapFixture {
  protected:
	Player* target = nullptr;
	void SetUp() override {
		MapFixture::SetUp();
		// A test that loads other model files changes the boxes.
		memcpy(hit_models, hit_models_builtin, sizeof(hit_models));
		clock_fake = 10.0f;
		camera_mode = CAMERA_FREE;
		own_id = 0;
		spawn(SHOOTER, 110.5f, 20.0f, 100.5f)->look = {-1.0f, 0.0f, 0.0f};
		target = spawn(TARGET, 100.5f, 20.0f, 100.5f);
		target->look = target->look_smooth = {1.0f, 0.0f, 0.0f};
	}
	void TearDown() override {
		clock_fake = -1.0f;
		MapFixture::TearDown();
	}
	// A level shot along -x from the shooter's side at height y, offset
	// sideways by z.
	HitResult shoot(float y, float z, int exclude = SHOOTER) {
		const float o[3] = {110.5f, y, 100.5f + z};
		const float d[3] = {-1.0f, 0.0f, 0.0f};
		HitResult r;
		hit_scan(&r, exclude, o, d, 128.0f);
		return r;
	}
};

TEST_F(HitScan, AimHeightChoosesTheBodyPart) {
	// With the eyes at 20, the body hangs from 20.85: the head above it, the
	// torso 1.2 below it with the arms in front of its upper half, then the
	// legs, 0.25 to each side of the middle.
	const struct {
		const char* name;
		float y, z;
		bool crouch;
		int mask; // 0: missed
		int part;
	} cases[] = {
	    {"head", 21.2f, 0.0f, false, HIT_HEAD, 1},
	    {"chest", 20.0f, 0.0f, false, HIT_TORSO, 0},
	    {"shoulders: torso before arms", 20.6f, 0.0f, false, HIT_TORSO | HIT_ARMS, 0},
	    {"beside the torso, arms only", 20.6f, 0.45f, false, HIT_ARMS, 2},
	    {"left thigh", 19.0f, 0.25f, false, HIT_LEGS, 3},
	    {"right shin", 18.0f, -0.25f, false, HIT_LEGS, 3},
	    {"between the legs", 18.5f, 0.0f, false, 0, -1},
	    {"over the head", 21.7f, 0.0f, false, 0, -1},
	    {"beside the body", 20.0f, 0.8f, false, 0, -1},
	    {"standing: the bottom of the torso", 19.7f, 0.25f, false, HIT_TORSO, 0},
	    {"crouching: the shorter torso leaves the legs", 19.7f, 0.25f, true, HIT_LEGS, 3},
	    {"crouching: the head", 21.2f, 0.0f, true, HIT_HEAD, 1},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		target->keys = c.crouch ? KEY_CROUCH : 0;
		HitResult r = shoot(c.y, c.z);
		if(c.mask == 0) {
			EXPECT_EQ(r.type, HIT_NOTHING);
			continue;
		}
		ASSERT_EQ(r.type, HIT_PLAYER);
		EXPECT_EQ(r.player, TARGET);
		EXPECT_EQ(r.parts, c.mask);
		EXPECT_EQ(hit_part_index(r.parts), c.part);
		EXPECT_FLOAT_EQ(r.pos[0], 100.5f);
	}
}

TEST_F(HitScan, BlockInFrontTakesTheShot) {
	const struct {
		const char* name;
		int block_x; // a wall across the line of fire at this x; 0 for none
		int block_y;
		int type;
	} cases[] = {
	    {"open line of fire", 0, 0, HIT_PLAYER},
	    {"wall between the two", 105, 20, HIT_BLOCK},
	    {"wall right in front of the target", 101, 20, HIT_BLOCK},
	    {"wall behind the target", 95, 20, HIT_PLAYER},
	    // The two bottom rows are never reported.
	    {"water bed in front", 105, 1, HIT_PLAYER},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		SetUp();
		if(c.block_x)
			for(int z = 95; z < 106; z++)
				for(int y = c.block_y; y < c.block_y + 3; y++)
					block(c.block_x, y, z);
		// Level with the chest, or aimed down through the bottom rows.
		HitResult r;
		if(c.block_y == 1) {
			const float o[3] = {110.5f, 5.0f, 100.5f};
			float d[3] = {100.5f - 110.5f, 20.0f - 5.0f, 0.0f};
			float l = sqrtf(d[0] * d[0] + d[1] * d[1]);
			d[0] /= l;
			d[1] /= l;
			block(109, 1, 100); // under the start of the shot
			hit_scan(&r, SHOOTER, o, d, 128.0f);
		} else {
			r = shoot(20.0f, 0.0f);
		}
		EXPECT_EQ(r.type, c.type);
		if(c.type == HIT_BLOCK) {
			EXPECT_EQ(r.pos[0], (float)c.block_x);
			EXPECT_EQ(r.prev[0], c.block_x + 1); // the cell the shot came from
		}
	}
}

TEST_F(HitScan, ExcludedRangeAndConeRules) {
	// The excluded id is never hit; a negative one excludes nobody.
	EXPECT_EQ(shoot(20.0f, 0.0f, TARGET).type, HIT_NOTHING);
	EXPECT_EQ(shoot(20.0f, 0.0f, -1).type, HIT_PLAYER);
	// Out of range horizontally.
	HitResult r;
	const float o[3] = {110.5f, 20.0f, 100.5f};
	const float d[3] = {-1.0f, 0.0f, 0.0f};
	hit_scan(&r, SHOOTER, o, d, 9.9f);
	EXPECT_EQ(r.type, HIT_NOTHING);
	hit_scan(&r, SHOOTER, o, d, 10.1f);
	EXPECT_EQ(r.type, HIT_PLAYER);
	// Dead and disconnected players are not there.
	target->is_alive = 0;
	EXPECT_EQ(shoot(20.0f, 0.0f).type, HIT_NOTHING);
	target->is_alive = 1;
	target->is_connected = 0;
	EXPECT_EQ(shoot(20.0f, 0.0f).type, HIT_NOTHING);
	target->is_connected = 1;
	// A zero direction finds nothing (and no NaN reaches the tests).
	const float none[3] = {0.0f, 0.0f, 0.0f};
	hit_scan(&r, SHOOTER, o, none, 128.0f);
	EXPECT_EQ(r.type, HIT_NOTHING);
	// A player standing exactly on the origin has no direction: skipped.
	const float at_target[3] = {100.5f, 20.0f, 100.5f};
	hit_scan(&r, SHOOTER, at_target, d, 128.0f);
	EXPECT_EQ(r.type, HIT_NOTHING);
}

// The cosine of a player lying exactly on the aim line can round past 1;
// its arc cosine is then not a number and the player was never hit.
TEST_F(HitScan, PlayerExactlyOnTheAimLineIsHit) {
	int rounded_past_one = 0, missed = 0;
	for(int i = 0; i < 400; i++) {
		float yaw = i * 0.0157f, pitch = -0.3f + (i % 7) * 0.1f;
		float d[3] = {cosf(yaw) * cosf(pitch), sinf(pitch), sinf(yaw) * cosf(pitch)};
		float l = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
		for(float& c : d)
			c /= l;
		const float o[3] = {256.5f, 30.25f, 256.5f};
		float k = 3.0f + (i % 11);
		Player* p = &players[TARGET];
		p->position = p->eye = {o[0] + d[0] * k, o[1] + d[1] * k, o[2] + d[2] * k};
		float vx = p->position.x - o[0], vy = p->position.y - o[1], vz = p->position.z - o[2];
		float dl = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
		float cosine = (d[0] * vx + d[1] * vy + d[2] * vz) / (dl * sqrtf(vx * vx + vy * vy + vz * vz));
		rounded_past_one += cosine > 1.0f;
		HitResult r;
		hit_scan(&r, SHOOTER, o, d, 128.0f);
		missed += r.type != HIT_PLAYER;
	}
	EXPECT_GT(rounded_past_one, 0) << "no aim in the table shows the rounding";
	EXPECT_EQ(missed, 0);
}

TEST_F(HitScan, RemoteLookOfAnyLengthAimsTheSameWay) {
	// The server's look is not a unit vector; the block walk reaches 128
	// look lengths, so a short look saw no block and a long one too far.
	const struct {
		const char* name;
		PlayerVec3 look;
		bool wall; // a wall 5 blocks ahead of the shooter
		int type;
	} cases[] = {
	    {"unit look", {-1.0f, 0.0f, 0.0f}, false, HIT_PLAYER},
	    {"five times too long", {-5.0f, 0.0f, 0.0f}, false, HIT_PLAYER},
	    {"very short", {-0.01f, 0.0f, 0.0f}, false, HIT_PLAYER},
	    {"very short, at a wall", {-0.01f, 0.0f, 0.0f}, true, HIT_BLOCK},
	    {"zero", {0.0f, 0.0f, 0.0f}, false, HIT_NOTHING},
	    {"zero, at a wall", {0.0f, 0.0f, 0.0f}, true, HIT_NOTHING},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		SetUp();
		if(c.wall)
			for(int z = 95; z < 106; z++)
				for(int y = 15; y < 25; y++)
					block(105, y, z);
		Player* s = &players[SHOOTER];
		s->look = c.look;
		s->eye.y = 20.0f - 1.1f; // the eye point level with the target's chest
		HitResult r;
		hit_scan_player(&r, SHOOTER, 128.0f);
		EXPECT_EQ(r.type, c.type);
	}
}

TEST_F(HitScan, OverlongServerLookDoesNotGrowTheHead) {
	// 0.4 over the head: a miss for a head of normal size.
	const struct {
		const char* name;
		PlayerVec3 look;
	} cases[] = {
	    {"unit look", {1.0f, 0.0f, 0.0f}},
	    {"ten times too long", {10.0f, 0.0f, 0.0f}},
	    {"a thousand times", {1000.0f, 0.0f, 0.0f}},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		target->look = target->look_smooth = c.look;
		EXPECT_EQ(shoot(21.9f, 0.0f).type, HIT_NOTHING);
		EXPECT_EQ(shoot(21.2f, 0.0f).parts, HIT_HEAD);
	}
	// A short look (a server's) still makes a smaller head.
	target->look = target->look_smooth = {0.5f, 0.0f, 0.0f};
	EXPECT_EQ(shoot(21.45f, 0.0f).type, HIT_NOTHING);
}

TEST_F(HitScan, LocalPlayerInFirstPersonHasNoBody) {
	own_id = TARGET;
	camera_mode = CAMERA_FIRST_PERSON;
	EXPECT_EQ(shoot(20.0f, 0.0f).type, HIT_NOTHING);
	camera_mode = CAMERA_FOLLOW;
	EXPECT_EQ(shoot(20.0f, 0.0f).type, HIT_PLAYER);
}

// The boxes used before the models load are those of the generated models.
TEST(HitModels, BuiltinSizesAreThoseOfTheGeneratedModels) {
	TempDir dir(true);
	kv6_load_all();
	for(int i = 0; i < HIT_MODEL_COUNT; i++) {
		SCOPED_TRACE(i);
		const HitModel &a = hit_models[i], &b = hit_models_builtin[i];
		const float loaded[7] = {a.xsiz, a.ysiz, a.zsiz, a.xpiv, a.ypiv, a.zpiv, a.scale};
		const float builtin[7] = {b.xsiz, b.ysiz, b.zsiz, b.xpiv, b.ypiv, b.zpiv, b.scale};
		for(int k = 0; k < 7; k++)
			EXPECT_FLOAT_EQ(loaded[k], builtin[k]) << k;
	}
	for(const Kv6ModelFile& row : kv6_model_files)
		kv6_free(row.model);
	memcpy(hit_models, hit_models_builtin, sizeof(hit_models));
}

TEST(HitTarget, NearestMaskedPlayerBecomesTheTarget) {
	hit_target_reset();
	EXPECT_EQ(target_part, -1);
	hit_target_consider(5, 0, 3.0f); // no part hit: ignored
	EXPECT_EQ(target_part, -1);
	hit_target_consider(7, HIT_TORSO | HIT_LEGS, 12.0f);
	hit_target_consider(9, HIT_LEGS, 4.0f);
	hit_target_consider(11, HIT_HEAD, 8.0f); // farther than the last
	EXPECT_EQ(target_player, 9);
	EXPECT_STREQ(hit_part_names[target_part], "legs");
	EXPECT_FLOAT_EQ(target_distance, 4.0f);
}

} // namespace
