// Editing a map opened without a server: the tools' block changes (through
// the same send table a server would get them from), a grenade blast and a
// falling structure change the map here, and the save key writes it beside
// the original under a new name that is read back.
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

#include "app/main.h"
#include "core/action.h"
#include "core/file.h"
#include "interface/chat.h"
#include "interface/hud.h"
#include "network/network.h"
#include "platform/window.h"
#include "simulation/debris.h"
#include "simulation/editor.h"
#include "simulation/grenade.h"
#include "simulation/gun.h"
#include "simulation/particle.h"
#include "simulation/player.h"
#include "test_util.h"
#include "world/chunk.h"
#include "world/map.h"

namespace {

constexpr uint32_t GRASS = 0x00207020;
constexpr size_t CELLS = (size_t)map_extent_x * map_extent_y * map_extent_z;

struct MapEditor : testing::Test {
	TempDir dir;
	void SetUp() override {
		map_alloc();
		main_hook_network();
		network_connected = 0;
		// A flat island: ground up to height 10 over 64 × 64 columns.
		memset(map_voxels, 0xFF, CELLS * sizeof(uint32_t));
		for(int y = 0; y <= 10; y++)
			for(int z = 0; z < 64; z++)
				for(int x = 0; x < 64; x++)
					map_voxels[x + map_extent_x * (z + y * map_extent_z)] = GRASS;
		size_t length = 0;
		uint8_t* image = vxl_encode(map_voxels, &length);
		ASSERT_TRUE(file_create_new("island.vxl", image, length));
		free(image);
		network_reset_connection();
		players[0].is_connected = players[0].is_alive = 1;
		players[0].color = {200, 10, 30};
		map_on_floating = debris_release;
		clock_fake = 10.0f;
		memset(chat, 0, sizeof(chat));
		editor_open("island.vxl");
	}
	void TearDown() override {
		map_on_floating = nullptr;
		main_reset_map();
		clock_fake = -1.0f;
	}
	static void save_key() {
		hud_play_keyboard(ACTION_SAVE_MAP, 0, 0, 299);
	}
};

TEST_F(MapEditor, ToolsGrenadesAndFallsAreSavedBesideTheOriginal) {
	// The block tool, a block line, the spade's blow and its dig.
	gun_sends.block_action(0, 20, 11, 20);
	gun_sends.block_line(30, 11, 30, 30, 15, 30);
	gun_sends.block_action(1, 5, 10, 5);
	gun_sends.block_action(2, 8, 10, 8);
	EXPECT_EQ(map_get(20, 11, 20), 0x001E0AC8u);
	for(int y = 11; y <= 15; y++)
		EXPECT_FALSE(map_is_empty(30, y, 30)) << y;
	EXPECT_TRUE(map_is_empty(5, 10, 5));
	EXPECT_TRUE(map_is_empty(8, 9, 8));
	EXPECT_FALSE(map_is_empty(8, 8, 8));
	EXPECT_GT(particle_count(), 0);

	// An overhang on the built column, cut off by a grenade at its root.
	gun_sends.block_action(0, 31, 15, 30);
	gun_sends.block_action(0, 32, 15, 30);
	grenade_spawn(0, 0.0f, 30.5f, 14.0f, 30.5f, 0.0f, 0.0f, 0.0f);
	clock_fake += 0.1f;
	grenade_update(0.1f);
	EXPECT_TRUE(map_is_empty(30, 14, 30));
	EXPECT_TRUE(map_is_empty(31, 15, 30));
	EXPECT_TRUE(map_is_empty(32, 15, 30)) << "the cut-off block falls";
	int falling = 0;
	for(const Debris& d : debris)
		falling += d.active;
	EXPECT_EQ(falling, 1);

	std::vector<uint32_t> edited(map_voxels, map_voxels + CELLS);
	save_key();
	EXPECT_STREQ(chat[0][1], "Map saved as island-edited.vxl");
	ASSERT_TRUE(std::filesystem::exists("island-edited.vxl"));
	// A second save never replaces the first.
	save_key();
	EXPECT_STREQ(chat[0][1], "Map saved as island-edited-1.vxl");
	EXPECT_TRUE(std::filesystem::exists("island-edited-1.vxl"));

	size_t length = 0;
	uint8_t* image = (uint8_t*)file_load("island-edited.vxl", &length);
	memset(map_voxels, 0xFF, CELLS * sizeof(uint32_t));
	vxl_decode(image, length, map_voxels);
	free(image);
	size_t differing = 0;
	for(size_t i = 0; i < CELLS; i++)
		differing += (map_voxels[i] == AIR) != (edited[i] == AIR);
	EXPECT_EQ(differing, 0u);
	EXPECT_EQ(map_get(20, 11, 20), 0x001E0AC8u);
	EXPECT_TRUE(map_is_empty(5, 10, 5));
}

// With a server the same sends go to it and the map is left alone.
TEST_F(MapEditor, ConnectedTheToolsLeaveTheMapToTheServer) {
	network_connected = 1;
	gun_sends.block_action(0, 20, 11, 20);
	gun_sends.block_line(30, 11, 30, 30, 15, 30);
	network_connected = 0;
	EXPECT_TRUE(map_is_empty(20, 11, 20));
	EXPECT_TRUE(map_is_empty(30, 12, 30));
	editor_close();
	save_key();
	EXPECT_STREQ(chat[0][1], "");
	EXPECT_FALSE(std::filesystem::exists("island-edited.vxl"));
}

TEST(MapEditorNames, EditedNameTakesTheNextFreeNumber) {
	TempDir dir;
	char name[64];
	ASSERT_TRUE(editor_save_name("maps.d/hill.vxl", name, sizeof(name)));
	EXPECT_STREQ(name, "maps.d/hill-edited.vxl");
	std::filesystem::create_directory("maps.d");
	ASSERT_TRUE(file_create_new("maps.d/hill-edited.vxl", "x", 1));
	ASSERT_TRUE(file_create_new("maps.d/hill-edited-1.vxl", "x", 1));
	ASSERT_TRUE(editor_save_name("maps.d/hill.vxl", name, sizeof(name)));
	EXPECT_STREQ(name, "maps.d/hill-edited-2.vxl");
	// A name without the extension keeps all of it; too small a buffer fails.
	ASSERT_TRUE(editor_save_name("hill", name, sizeof(name)));
	EXPECT_STREQ(name, "hill-edited.vxl");
	EXPECT_FALSE(editor_save_name("hill.vxl", name, 8));
	// An existing file is never replaced.
	EXPECT_FALSE(file_create_new("maps.d/hill-edited.vxl", "yy", 2));
	EXPECT_EQ(file_text("maps.d/hill-edited.vxl"), "x");
}

} // namespace
