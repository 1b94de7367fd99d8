/*
 * Drives weapon and block-tool input through the window callbacks and checks the resulting game
 * state and the packets sent. The fixture puts global state into a known pose and hooks the
 * network's send callback, so outgoing packets land in one shared list, while incoming ones are
 * built as bytes and dispatched like received data. Table-driven tests call SetUp again for each
 * case, because globals such as the clock, the ammo and that list carry over from the case before.
 */
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "core/config.h"
#include "interface/hud.h"
#include "network/network.h"
#include "network/network_fixture.h"
#include "platform/window.h"
#include "simulation/camera.h"
#include "simulation/gun.h"
#include "simulation/player.h"
#include "world/map.h"

namespace {

// At namespace scope because the send hook is a lambda without captures, which could not reach a
// fixture member.
std::vector<std::vector<uint8_t>> packets;

// The game screen on a connection that records what it sends; the local
// player stands in first person before a wall 3 blocks ahead along +x, on a
// fake clock.
struct WeaponInput : testing::Test {
	Player* p = nullptr;
	void SetUp() override {
		settings_defaults(&settings);
		config_load();
		map_alloc();
		memset(map_voxels, 0xFF, (size_t)map_extent_x * map_extent_y * map_extent_z * sizeof(uint32_t));
		// The wall covers z 0 to 19, so a view along +x meets it from z 10.5 and also from z 14.5,
		// where the drag test ends.
		for(int z = 0; z < 20; z++)
			for(int y = 2; y < 12; y++)
				map_set(13, y, z, 0x00808080);
		network_reset_connection();
		own_id = 3;
		p = &players[own_id];
		p->is_connected = p->is_alive = 1;
		p->tool = TOOL_GUN;
		p->gun = GUN_RIFLE;
		clock_fake = 500.0f;
		// With the clock at 500, zero puts the last block and sprint long in the past, so no delay
		// from them is still running.
		p->block_time = p->sprint_time = 0.0f;
		gun_reset_stock();
		gun_last_shot = 0.0f;
		own_blocks = 50;
		chat_typing = 0;
		camera_mode = CAMERA_FIRST_PERSON;
		camera_pos_x = 10.5f;
		camera_pos_y = 5.5f;
		camera_pos_z = 10.5f;
		camera_yaw = 1.5707964f; // along +x
		camera_pitch = 1.5707964f;
		hud_current = &hud_play;
		network_connected = 1;
		network_in_game = 1;
		packets.clear();
		network_on_send = [](const uint8_t* packet, int length) { packets.emplace_back(packet, packet + length); };
	}
	// The hook and the fake clock are globals that outlive the fixture, so they are put back for
	// the tests that follow.
	void TearDown() override {
		network_on_send = nullptr;
		network_connected = 0;
		network_in_game = 0;
		hud_current = nullptr;
		clock_fake = -1.0f;
	}
	void stroke(int key) {
		window_on_key(nullptr, key, 0, GLFW_PRESS, 0);
		window_on_key(nullptr, key, 0, GLFW_RELEASE, 0);
	}
	void button(int which, int action) {
		window_on_mouse_button(nullptr, which, action, 0);
	}
	// Feeds a server packet to the dispatcher: one id byte, then the record's raw bytes.
	template <typename Record> void packet(const Record& record) {
		network_test_start(); // the packet table
		std::vector<uint8_t> bytes(1 + sizeof(record));
		bytes[0] = Record::id;
		memcpy(bytes.data() + 1, &record, sizeof(record));
		network_dispatch(bytes.data(), bytes.size());
	}
	// Counts recorded packets by their first byte, the id.
	int count(uint8_t id) {
		int n = 0;
		for(const auto& packet : packets)
			n += packet[0] == id;
		return n;
	}
};

TEST_F(WeaponInput, ReloadKeyReloadsOnlyTheHeldGun) {
	own_ammo = 4;
	p->tool = TOOL_SPADE;
	stroke(GLFW_KEY_R);
	EXPECT_FALSE(gun_is_reloading());
	EXPECT_EQ(count(PacketWeaponReload::id), 0);

	p->tool = TOOL_GUN;
	stroke(GLFW_KEY_R);
	EXPECT_TRUE(gun_is_reloading());
	// An ASSERT, since packets.back() below is undefined on an empty list.
	ASSERT_EQ(count(PacketWeaponReload::id), 1);
	PacketWeaponReload sent;
	memcpy(&sent, packets.back().data() + 1, sizeof(sent));
	EXPECT_EQ(sent.player_id, 3);
	EXPECT_EQ(sent.ammo, 4);
	EXPECT_EQ(sent.reserved, 50);
}

TEST_F(WeaponInput, TriggerInterruptsAShotgunReload) {
	const struct {
		int gun;
		bool interrupted;
	} cases[] = {{GUN_SHOTGUN, true}, {GUN_RIFLE, false}};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.gun);
		// Starts each case afresh; otherwise the rifle would inherit the shotgun's reload state
		// and ammo.
		SetUp();
		p->gun = (unsigned char)c.gun;
		gun_reset_stock();
		own_ammo = 1;
		stroke(GLFW_KEY_R);
		ASSERT_TRUE(gun_is_reloading());
		button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
		button(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE);
		EXPECT_EQ(gun_is_reloading(), !c.interrupted);
	}
}

TEST_F(WeaponInput, DraggingTheBlockToolBuildsALine) {
	const struct {
		const char* name;
		int blocks;
		bool sent;
		int blocks_after;
	} cases[] = {
	    {"enough blocks", 12, true, 7},
	    {"fewer blocks than the line", 4, false, 4},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		SetUp();
		p->tool = TOOL_BLOCK;
		// The line runs from z 10 to z 14, five cells: 12 blocks leave 7, while 4 are too few, so
		// nothing is sent or spent.
		own_blocks = c.blocks;
		// Press on the wall straight ahead, release four cells to the side.
		button(GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS);
		ASSERT_TRUE(hud_block_drag);
		// The wall is at x 13, so the drag starts in the empty cell before it, x 12.
		EXPECT_EQ(hud_block_drag_start[0], 12);
		EXPECT_EQ(hud_block_drag_start[2], 10);
		camera_pos_z = 14.5f;
		button(GLFW_MOUSE_BUTTON_RIGHT, GLFW_RELEASE);
		EXPECT_FALSE(hud_block_drag);
		ASSERT_EQ(count(PacketBlockLine::id), c.sent ? 1 : 0);
		EXPECT_EQ(own_blocks, c.blocks_after);
		// The block time is stamped on release even when the line is refused.
		EXPECT_EQ(p->block_time, clock_fake);
		if(!c.sent)
			continue;
		PacketBlockLine line;
		memcpy(&line, packets.back().data() + 1, sizeof(line));
		// The server's frame: x, z, then the depth 63 - y. (The record is
		// packed: its fields are copied out before they are compared.)
		const int start[3] = {line.sx, line.sy, line.sz}, end[3] = {line.ex, line.ey, line.ez};
		EXPECT_EQ(start[0], 12);
		EXPECT_EQ(start[1], 10);
		EXPECT_EQ(start[2], 63 - 5);
		EXPECT_EQ(end[0], 12);
		EXPECT_EQ(end[1], 14);
		EXPECT_EQ(end[2], 63 - 5);
	}
}

TEST_F(WeaponInput, NoDragRightAfterPlacingABlock) {
	p->tool = TOOL_BLOCK;
	// Only 0.4 seconds since the last block, so the press must not begin a drag.
	p->block_time = clock_fake - 0.4f;
	button(GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS);
	EXPECT_FALSE(hud_block_drag);
	button(GLFW_MOUSE_BUTTON_RIGHT, GLFW_RELEASE);
	EXPECT_EQ(count(PacketBlockLine::id), 0);
}

// A click while dead, or a button held through the respawn, fires nothing
// once the player is back: the rifle comes back with its whole magazine.
TEST_F(WeaponInput, ClicksWhileDeadFireNothingAfterTheRespawn) {
	const struct {
		const char* what;
		bool click_while_dead;
		bool held_through_spawn;
	} cases[] = {
	    {"a click while dead", true, false},
	    {"held from before the death to after the spawn", false, true},
	    {"pressed while dead and held", true, true},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.what);
		SetUp();
		// No gun_update runs between this press and the death, so a shot seen later can only come
		// from the trigger state kept across the respawn.
		if(c.held_through_spawn)
			button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
		packet(PacketKillAction{3, 3, 4, 5});
		ASSERT_FALSE(p->is_alive);
		if(c.click_while_dead) {
			button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
			if(!c.held_through_spawn)
				button(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE);
		}
		clock_fake += 5.0f;
		packet(PacketCreatePlayer{3, GUN_RIFLE, 0, 10.5f, 10.5f, 58.0f});
		ASSERT_TRUE(p->is_alive);
		// Read after the spawn packet, so the test doesn't depend on the magazine's size.
		const int full = own_ammo;
		// 120 steps of 1/60 make two seconds of play, in which a trigger still counted as held
		// would show up as lost ammo.
		for(int frame = 0; frame < 120; frame++) {
			clock_fake += 1.0f / 60.0f;
			camera_view_update(1.0f / 60.0f, false);
			gun_update(false);
		}
		EXPECT_EQ((int)own_ammo, full);
		// A click after the spawn still fires.
		button(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE);
		// The release before it ends a button still held from the case, making this a new press.
		button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
		clock_fake += 1.0f / 60.0f;
		camera_view_update(1.0f / 60.0f, false);
		gun_update(false);
		// One frame after the press, exactly one round is gone.
		EXPECT_EQ((int)own_ammo, full - 1);
		button(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE);
	}
}

} // namespace
