// One pose for a player's hit boxes and his drawing: the hit test sees the
// local player's walking bob and the dip after a block as the drawing does,
// and a remote player's shot leaves the muzzle where this frame draws him.
#include <cmath>
#include <gtest/gtest.h>

#include "rendering/player_render.h"
#include "simulation/hit.h"
#include "simulation/particle.h"
#include "simulation/weapon_fixture.h"

namespace {

constexpr int REMOTE = 3;

class OnePose : public WeaponFixture {
  protected:
	void SetUp() override {
		WeaponFixture::SetUp();
		particle_init();
		player_pose_hook = player_pose;
	}
	void TearDown() override {
		player_pose_hook = nullptr;
		particle_init();
		WeaponFixture::TearDown();
	}
};

// Rays across the whole body from three sides: the number whose hit mask
// differs between the hit test and the pose the drawing takes.
int rays_that_differ(Player* p, int id) {
	int differ = 0;
	const float from[3][3] = {{3.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 3.0f}, {2.0f, 1.0f, -2.0f}};
	for(const auto& f : from)
		for(float up = -2.0f; up <= 1.5f; up += 0.05f)
			for(float side = -0.8f; side <= 0.8f; side += 0.05f) {
				// The side offset runs across the ray's direction.
				float sx = -f[2], sz = f[0];
				float n = sqrtf(sx * sx + sz * sz);
				float ray[6] = {p->eye.x + f[0] + sx / n * side,
				                p->eye.y + f[1] + up,
				                p->eye.z + f[2] + sz / n * side,
				                -f[0],
				                -f[1],
				                -f[2]};
				differ += hit_player_parts(p, id, ray) != player_pose(p, id, ray);
			}
	return differ;
}

// The local player, seen from outside, walking and just after placing a
// block: his hit boxes are those of the pose the drawing takes. The rows
// also check that the bob and the dip move a box somewhere at all, or the
// comparison would prove nothing.
TEST_F(OnePose, HitBoxesAreTheDrawnPose) {
	camera_mode = CAMERA_FOLLOW;
	self->look = self->look_smooth = {1.0f, 0.0f, 0.0f};
	// A quarter into the walking bob's triangle.
	clock_fake = floorf(clock_fake) + 0.3f;
	const float now = clock_now();
	const struct {
		const char* name;
		int tool;
		float block_age; // seconds since the last block
		PlayerVec3 velocity;
	} rows[] = {
	    {"just after a block", TOOL_BLOCK, 0.05f, {0.0f, 0.0f, 0.0f}},
	    {"walking with the gun", TOOL_GUN, 100.0f, {0.25f, 0.0f, 0.1f}},
	    {"walking after a block", TOOL_BLOCK, 0.2f, {0.25f, 0.0f, -0.1f}},
	};
	for(const auto& row : rows) {
		SCOPED_TRACE(row.name);
		self->tool = (unsigned char)row.tool;
		self->velocity = {0.0f, 0.0f, 0.0f};
		self->block_time = now - 100.0f;
		Player still = *self;
		self->block_time = now - row.block_age;
		self->velocity = row.velocity;
		EXPECT_EQ(rays_that_differ(self, own_id), 0);
		int moved = 0;
		for(float up = -2.0f; up <= 1.5f; up += 0.05f) {
			float ray[6] = {self->eye.x + 3.0f, self->eye.y + up, self->eye.z, -1.0f, 0.0f, 0.0f};
			moved += hit_player_parts(self, own_id, ray) != hit_player_parts(&still, own_id, ray);
		}
		EXPECT_GT(moved, 0);
	}
}

// A remote player the server moved since the last frame fires: the case
// leaves the muzzle of the pose this frame draws him in, not the one he was
// drawn in before.
TEST_F(OnePose, RemoteShotLeavesThisFramesMuzzle) {
	Player* p = spawn(REMOTE, 130.5f, 20.0f, 100.5f);
	p->look = p->look_smooth = {-1.0f, 0.0f, 0.0f};
	p->tool = TOOL_GUN;
	p->gun = GUN_RIFLE;
	p->gun_magazine = 10;
	p->gun_shot_time = clock_now() - 100.0f;
	player_pose(p, REMOTE, nullptr); // as last frame drew him
	PlayerVec3 before = p->gun_tip;
	p->position = p->eye = {140.5f, 25.0f, 110.5f}; // the server's new position
	p->buttons |= BUTTON_PRIMARY;

	clock_fake += 1.0f / 60.0f;
	matrix_use(model_matrix);
	matrix_set_identity();
	players_update(1.0f / 60.0f);
	ASSERT_EQ(p->gun_magazine, 9);

	const Particle* casing = nullptr;
	for(const Particle& q : particles)
		if(q.alive)
			casing = &q;
	ASSERT_NE(casing, nullptr);
	Player drawn = *p;
	player_pose(&drawn, REMOTE, nullptr);
	EXPECT_NEAR(casing->x, drawn.gun_tip.x, 1e-4f);
	EXPECT_NEAR(casing->y, drawn.gun_tip.y, 1e-4f);
	EXPECT_NEAR(casing->z, drawn.gun_tip.z, 1e-4f);
	EXPECT_GT(fabsf(casing->x - before.x), 5.0f);
}

} // namespace
