#include "simulation/tool.h"

#include <gtest/gtest.h>

#include "simulation/weapon_fixture.h"

namespace {

// The local player stands at (100.5, 20, 100.5) looking along +z; its eyes
// (and the camera) are at y = 21.1.
class Tools : public WeaponFixture {
  protected:
	void SetUp() override {
		WeaponFixture::SetUp();
		self->tool = TOOL_SPADE;
	}
	// Runs tool_update for the player at 100 frames per second.
	void swing(Player* p, int id, float seconds) {
		float start = clock_fake;
		int frames = (int)(seconds * 100.0f + 0.5f);
		for(int i = 1; i <= frames; i++) {
			clock_fake = start + i * 0.01f;
			tool_update(p, id);
		}
	}
};

TEST_F(Tools, SpadeDigsOneSecondAfterTheSwingBegan) {
	block(100, 21, 102);
	self->buttons = BUTTON_SECONDARY;
	swing(self, 0, 0.01f); // the press only starts the swing
	EXPECT_EQ(self->tool_action, 2);
	EXPECT_EQ(sent("block"), 0);
	swing(self, 0, 0.99f);
	EXPECT_EQ(sent("block"), 0);
	swing(self, 0, 0.02f);
	ASSERT_EQ(sent("block"), 1);
	const SentPacket& dig = sent_packets.back();
	EXPECT_EQ(dig.a, 2);
	EXPECT_EQ(dig.b, 100);
	EXPECT_EQ(dig.c, 21);
	EXPECT_EQ(dig.d, 102);
	EXPECT_EQ(sounds_of(&sound_hitground), 1);
	// Letting go ends the dig: the next press starts a new swing first.
	self->buttons = 0;
	swing(self, 0, 0.01f);
	EXPECT_EQ(self->tool_active, 0);
	self->buttons = BUTTON_SECONDARY;
	swing(self, 0, 0.01f);
	EXPECT_EQ(sent("block"), 1);
	// Nothing in reach: the swing whooshes.
	map_set(100, 21, 102, AIR);
	swing(self, 0, 1.02f);
	EXPECT_EQ(sent("block"), 1);
	EXPECT_EQ(sounds_of(&sound_spade_woosh), 1);
}

TEST_F(Tools, TwoBlowsBreakABlockAndGiveItBack) {
	const struct {
		const char* name;
		int blocks, blocks_after;
	} cases[] = {
	    {"some blocks used", 12, 13},
	    {"one short of full", 49, 50},
	    {"already full", 50, 50},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		SetUp();
		block(100, 21, 102);
		own_blocks = c.blocks;
		self->buttons = BUTTON_PRIMARY;
		swing(self, 0, 0.01f);
		EXPECT_EQ(sent("block"), 0);
		EXPECT_EQ(map_block_damage(100, 21, 102), 50);
		EXPECT_EQ(particle_count(), 4); // chips off the block
		swing(self, 0, 0.19f);
		EXPECT_EQ(sent("block"), 0); // blows come every 0.2 s
		swing(self, 0, 0.02f);
		ASSERT_EQ(sent("block"), 1);
		EXPECT_EQ(sent_packets.back().a, 1); // destroy
		EXPECT_EQ(own_blocks, c.blocks_after);
	}
}

TEST_F(Tools, SpadeRestsRightAfterABlockWasPlaced) {
	block(100, 21, 102);
	self->buttons = BUTTON_PRIMARY;
	self->block_time = clock_fake;
	swing(self, 0, 0.49f);
	EXPECT_EQ(map_block_damage(100, 21, 102), 0);
	swing(self, 0, 0.02f);
	EXPECT_EQ(map_block_damage(100, 21, 102), 50);
}

TEST_F(Tools, RemoteSpadeOnlyShowsItsEffects) {
	// Another player's look is the server's, of any length.
	Player* digger = spawn(3, 100.5f, 20.0f, 100.5f);
	digger->tool = TOOL_SPADE;
	digger->look = {0.0f, 0.0f, 5.0f};
	digger->buttons = BUTTON_PRIMARY;
	block(100, 21, 102);
	Player* victim = spawn(4, 100.5f, 20.0f, 103.5f);
	(void)victim;
	swing(digger, 3, 0.01f);
	EXPECT_EQ(sounds_of(&sound_hitground), 1);
	EXPECT_EQ(map_block_damage(100, 21, 102), 0);
	EXPECT_TRUE(sent_packets.empty());

	// A blow on a player: the hitter's whack and blood, still no packet;
	// the local player's own blow sends a spade hit.
	map_set(100, 21, 102, AIR);
	victim = spawn(4, 100.5f, 20.0f, 102.5f);
	victim->look = victim->look_smooth = {0.0f, 0.0f, -1.0f};
	swing(digger, 3, 0.25f);
	EXPECT_EQ(sounds_of(&sound_spade_whack), 1);
	EXPECT_TRUE(sent_packets.empty());
	self->buttons = BUTTON_PRIMARY;
	swing(self, 0, 0.01f);
	ASSERT_EQ(sent("hit"), 1);
	EXPECT_EQ(sent_packets.back().a, 4);
	EXPECT_EQ(sent_packets.back().b, 4);
}

TEST_F(Tools, RemoteShotsFollowTheMagazineAndSkipAZeroLook) {
	Player* shooter = spawn(6, 120.5f, 20.0f, 100.5f);
	shooter->tool = TOOL_GUN;
	shooter->gun = GUN_RIFLE;
	shooter->gun_magazine = 2;
	shooter->buttons = BUTTON_PRIMARY;
	shooter->look = {-3.0f, 0.0f, 0.0f};
	const struct {
		float at;
		int shots_so_far;
	} frames[] = {{0.0f, 1}, {0.3f, 1}, {0.6f, 2}, {1.2f, 2}};
	float start = clock_fake;
	for(const auto& f : frames) {
		clock_fake = start + f.at;
		tool_remote_shot(shooter, 6);
		EXPECT_EQ(shots(), f.shots_so_far) << "at " << f.at;
	}
	EXPECT_EQ(tracer_count(), 2);
	EXPECT_EQ(shooter->gun_magazine, 0);
	EXPECT_TRUE(sent_packets.empty());
	// Without a direction the shot is heard but traces nothing.
	shooter->gun_magazine = 5;
	shooter->look = {0.0f, 0.0f, 0.0f};
	clock_fake += 1.0f;
	tool_remote_shot(shooter, 6);
	EXPECT_EQ(shots(), 3);
	EXPECT_EQ(tracer_count(), 2);
}

TEST_F(Tools, BuildingPlacesOneBlockEveryHalfSecondInReach) {
	const struct {
		const char* name;
		int wall_z;  // a wall across the view at this z
		int wall_y0; // its lowest row
		int blocks;
		bool builds;
	} cases[] = {
	    {"a wall two cells ahead", 103, 15, 10, true},
	    {"out of reach", 107, 15, 10, false},
	    {"no blocks left", 103, 15, 0, false},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		SetUp();
		self->tool = TOOL_BLOCK;
		self->buttons = BUTTON_PRIMARY;
		own_blocks = c.blocks;
		for(int x = 95; x < 106; x++)
			for(int y = c.wall_y0; y < 30; y++)
				block(x, y, c.wall_z);
		tool_build_update();
		ASSERT_EQ(sent("block"), c.builds ? 1 : 0);
		if(!c.builds)
			continue;
		const SentPacket& b = sent_packets.back();
		EXPECT_EQ(b.a, 0);
		EXPECT_EQ(b.b, 100);
		EXPECT_EQ(b.c, 21);
		EXPECT_EQ(b.d, c.wall_z - 1);
		EXPECT_EQ(own_blocks, c.blocks - 1);
		clock_fake += 0.49f;
		tool_build_update();
		EXPECT_EQ(sent("block"), 1);
		clock_fake += 0.02f;
		tool_build_update();
		EXPECT_EQ(sent("block"), 2);
	}
}

TEST_F(Tools, NoBlockIntoTheCellsTheViewerStandsIn) {
	self->tool = TOOL_BLOCK;
	self->buttons = BUTTON_PRIMARY;
	// Looking straight down at the floor; the viewer stands in the cell of
	// the camera and the one below it.
	block(100, 18, 100);
	camera_pitch = 3.14f;
	camera_pos_y = 21.1f;
	tool_build_update();
	EXPECT_EQ(sent("block"), 1) << "the cell on the floor is two below the camera";
	camera_pos_y = 20.5f;
	clock_fake += 1.0f;
	tool_build_update();
	EXPECT_EQ(sent("block"), 1) << "the cell right under the camera";
}

TEST_F(Tools, OutlineAndLinePreviewShowWhatTheBlocksCover) {
	self->tool = TOOL_BLOCK;
	for(int x = 90; x < 110; x++)
		for(int y = 15; y < 30; y++)
			block(x, y, 103);
	ToolOutline out[MAP_BLOCK_LINE_MAX];
	int start[3] = {97, 21, 102};

	own_blocks = 1;
	ASSERT_EQ(tool_outline(false, start, out), 1);
	EXPECT_EQ(out[0].x, 100);
	EXPECT_EQ(out[0].z, 102);
	EXPECT_TRUE(out[0].white);
	own_blocks = 0;
	ASSERT_EQ(tool_outline(false, start, out), 1);
	EXPECT_FALSE(out[0].white);

	// A drag from three cells to the left: four blocks, drawn from the end
	// back to the start; the first two are covered by two blocks.
	own_blocks = 2;
	EXPECT_EQ(tool_outline(true, start, out), 1) << "the secondary button was released";
	self->buttons = BUTTON_SECONDARY;
	ASSERT_EQ(tool_outline(true, start, out), 4);
	const int xs[4] = {100, 99, 98, 97};
	const bool white[4] = {false, false, true, true};
	for(int i = 0; i < 4; i++) {
		EXPECT_EQ(out[i].x, xs[i]) << i;
		EXPECT_EQ(out[i].y, 21) << i;
		EXPECT_EQ(out[i].white, white[i]) << i;
	}

	// Nothing to outline while sprinting, outside first person, with
	// another tool, or when the crosshair is out of reach.
	self->keys = KEY_SPRINT;
	EXPECT_EQ(tool_outline(true, start, out), 0);
	self->keys = 0;
	camera_mode = CAMERA_FOLLOW;
	EXPECT_EQ(tool_outline(true, start, out), 0);
	camera_mode = CAMERA_FIRST_PERSON;
	self->tool = TOOL_GUN;
	EXPECT_EQ(tool_outline(true, start, out), 0);
	self->tool = TOOL_BLOCK;
	camera_pos_z = 95.5f;
	EXPECT_EQ(tool_outline(true, start, out), 0);
}

TEST_F(Tools, DraggedLineIsSentOnlyWhenTheBlocksCoverIt) {
	self->tool = TOOL_BLOCK;
	for(int x = 80; x < 120; x++)
		for(int y = 15; y < 30; y++)
			block(x, y, 103);
	const struct {
		const char* name;
		int start_x;
		int blocks, blocks_after;
		bool sent;
	} cases[] = {
	    {"five blocks, twelve left", 96, 12, 7, true},
	    {"thirteen blocks, twelve left", 88, 12, 12, false},
	    {"twelve blocks, twelve left", 89, 12, 0, true},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		sent_packets.clear();
		own_blocks = c.blocks;
		self->block_time = 0.0f;
		int start[3] = {c.start_x, 21, 102};
		tool_drag_finish(start);
		EXPECT_EQ(sent("line"), c.sent ? 1 : 0);
		EXPECT_EQ(own_blocks, c.blocks_after);
		EXPECT_EQ(self->block_time, clock_fake);
		if(c.sent) {
			EXPECT_EQ(sent_packets.back().a, c.start_x);
			EXPECT_EQ(sent_packets.back().d, 100);
		}
	}
}

TEST_F(Tools, LoweredToolDoesNothingForItsFirstThirdOfASecond) {
	self->buttons = BUTTON_PRIMARY | BUTTON_SECONDARY;
	self->sprint_time = clock_fake;
	self->block_time = self->primary_time = 0.0f;
	clock_fake += 0.29f;
	EXPECT_TRUE(tool_guard());
	EXPECT_EQ(self->block_time, clock_fake);
	EXPECT_EQ(self->primary_time, clock_fake);
	EXPECT_EQ(self->buttons, BUTTON_PRIMARY);
	clock_fake += 0.02f;
	self->buttons = BUTTON_SECONDARY;
	EXPECT_FALSE(tool_guard());
	EXPECT_EQ(self->buttons, BUTTON_SECONDARY);
	EXPECT_LT(self->block_time, clock_fake);
}

} // namespace
