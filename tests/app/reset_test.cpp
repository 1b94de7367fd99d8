// One reset per lifetime: a new map leaves nothing of the old one in the
// world, whether it comes from a server or from a file, and the end of a
// connection also ends the game screen's menus and questions, the hit marker
// and the local player's death and wound.
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

#include "app/main.h"
#include "core/file.h"
#include "interface/browser.h"
#include "interface/hud.h"
#include "network/network_fixture.h"
#include "platform/window.h"
#include "rendering/chunk_render.h"
#include "simulation/blast.h"
#include "simulation/debris.h"
#include "simulation/editor.h"
#include "simulation/grenade.h"
#include "simulation/gun.h"
#include "simulation/hit.h"
#include "simulation/particle.h"
#include "simulation/tracer.h"
#include "world/chunk.h"

namespace {

// Something of the old map in one module: how to make it, and whether it is
// still there.
struct Leftover {
	const char* name;
	std::function<void()> make;
	std::function<bool()> there;
};

int active_debris(void) {
	int n = 0;
	for(const Debris& d : debris)
		n += d.active;
	return n;
}

int active_grenades(void) {
	int n = 0;
	for(const Grenade& g : grenades)
		n += g.active;
	return n;
}

const Leftover leftovers[] = {
    {"player", [] { network_test_player(7, "Old", 1); }, [] { return players[7].is_connected != 0; }},
    {"grenade", [] { grenade_spawn(7, 100.0f, 100.5f, 40.0f, 100.5f, 0, 0, 0); }, [] { return active_grenades() > 0; }},
    {"falling body",
     [] {
	     map_voxels[300 + map_extent_x * (300 + 30 * map_extent_z)] = 0x00112233;
	     PhysicsNode node = {300, 30, 300, 0};
	     debris_release(&node, 1);
     },
     [] { return active_debris() > 0; }},
    {"particle", [] { particle_spawn(0x00FFFFFF, 10.0f, 40.0f, 10.0f, 1.0f, 1.0f, 5, 0.1f, 0.2f); },
     [] { return particle_count() > 0; }},
    {"tracer", [] { tracer_add(0, 10.0f, 40.0f, 10.0f, 1.0f, 0.0f, 0.0f); }, [] { return tracer_count() > 0; }},
    {"blast", [] { blast_add(10.0f, 40.0f, 10.0f, false); }, [] { return blast_count() > 0; }},
    {"damaged block", [] { map_damage_block(20, 30, 20, 50); }, [] { return map_block_damage(20, 30, 20) > 0; }},
    {"crosshair target", [] { hit_target_consider(7, HIT_HEAD, 3.0f); }, [] { return target_part >= 0; }},
    {"drawn chunk", [] { chunks[5].meshed = 1; }, [] { return chunks[5].meshed != 0; }},
    {"queued chunk", [] { chunk_mark_column(40, 0, 40); }, [] { return chunk_queue_length > 0; }},
    {"edited map file", [] { editor_open("old.vxl"); }, [] { return editor_active; }},
    {"block drag", [] { hud_block_drag = 1; }, [] { return hud_block_drag != 0; }},
    {"pulled pin", [] { hud_grenade_pin = true; }, [] { return hud_grenade_pin; }},
};

class LifetimeResets : public testing::Test {
  protected:
	TempDir dir;
	void SetUp() override {
		network_test_reset();
		clock_fake = 1000.0f;
		memset(map_voxels, 0xFF, (size_t)map_extent_x * map_extent_y * map_extent_z * sizeof(uint32_t));
	}
	void TearDown() override {
		network_test_reset();
		clock_fake = -1.0f;
	}
	static void make_everything(void) {
		for(const Leftover& l : leftovers)
			l.make();
		for(const Leftover& l : leftovers)
			ASSERT_TRUE(l.there()) << l.name << " was not made";
	}
	static void expect_nothing_left(const char* path) {
		for(const Leftover& l : leftovers)
			EXPECT_FALSE(l.there()) << l.name << " outlived the map (" << path << ")";
	}
};

TEST_F(LifetimeResets, NewMapFromAServerOrAFileLeavesNothingOfTheOldOne) {
	make_everything();
	dispatch(PacketMapStart::id, Bytes().u32(1000));
	EXPECT_EQ(network_downloading_map, 1);
	expect_nothing_left("a server's map start");
	network_test_reset();

	// A map file: an empty map image is still a map.
	std::vector<uint8_t> image;
	for(int column = 0; column < map_extent_x * map_extent_z; column++)
		image.insert(image.end(), {0, 63, 63, 0, 0x10, 0x20, 0x30, 0});
	ASSERT_TRUE(file_create_new("new.vxl", image.data(), image.size()));
	Hud saved_play = hud_play;
	hud_play = Hud{};
	make_everything();
	// The file itself opens a new editing session after the reset.
	ASSERT_TRUE(browser_open_map("new.vxl"));
	hud_play = saved_play;
	hud_current = nullptr;
	EXPECT_TRUE(editor_active) << "the new file is being edited";
	editor_close();
	chunk_forget_jobs(); // the new map queued every chunk for meshing
	for(const Leftover& l : leftovers)
		if(strcmp(l.name, "player") != 0) { // the viewer stands in the new map
			EXPECT_FALSE(l.there()) << l.name << " outlived the map (a map file)";
		}
}

TEST_F(LifetimeResets, ConnectionEndAlsoEndsTheMenusAndTheWeapon) {
	make_everything();
	hud_select_screen = 2;
	hud_chosen_team = 1;
	hud_exit_prompt = 1;
	hud_last_countdown = 3;
	own_ammo = 1;
	hud_hit_marker_time = clock_now();
	own_death_time = own_damage_time = clock_now();
	network_reset_connection(); // what every close and every attempt does
	expect_nothing_left("the connection's end");
	EXPECT_EQ(hud_select_screen, 0);
	EXPECT_EQ(hud_chosen_team, 0);
	EXPECT_EQ(hud_exit_prompt, 0);
	EXPECT_EQ(hud_last_countdown, 255);
	EXPECT_FALSE(gun_is_reloading());
	EXPECT_EQ(own_ammo, gun_magazine_size(players[own_id].gun)) << "a full magazine";
	EXPECT_FALSE(hud_hit_marker_shown());
	EXPECT_EQ(own_death_time, 0.0f) << "no countdown of the last connection";
	EXPECT_EQ(own_damage_time, 0.0f) << "no wound of the last connection";
}

} // namespace
