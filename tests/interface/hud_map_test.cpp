// The map views on their own, on an 800 x 600 frame (s = 1) over a dark map:
// where the big map sits, which markers each view leaves out, objects kept on
// the minimap's border, and the base colours' saturation.
#include <GL/glew.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "core/config.h"
#include "interface/hud.h"
#include "interface/layout.h"
#include "network/network.h"
#include "rendering/texture.h"
#include "simulation/camera.h"
#include "simulation/player.h"
#include "simulation/tracer.h"
#include "test_util.h"
#include "world/map.h"

namespace {

constexpr int W = 800, H = 600;

bool is_blue(const uint8_t* c) {
	return c[2] > 200 && c[0] < 40 && c[1] < 40;
}
// The tracer's head is near white-yellow; the map around it is dark grey.
bool is_bright(const uint8_t* c) {
	return c[0] > 180 && c[1] > 180;
}
bool is_saturated_yellow(const uint8_t* c) {
	return c[0] == 255 && c[1] == 255 && c[2] >= 236 && c[2] <= 242;
}

class MapViews : public testing::Test {
  protected:
	TempDir dir{true};
	GlContext ctx{W, H};
	std::vector<uint8_t> px;

	void SetUp() override {
		if(!ctx.ok())
			return;
		settings_defaults(&settings);
		settings.window_width = W;
		settings.window_height = H;
		map_alloc();
		for(int i = 0; i < map_extent_x * map_extent_z; i++) {
			const uint8_t dark[4] = {40, 40, 40, 255};
			memcpy(map_overview_image + i * 4, dark, 4);
		}
		texture_init();
		network_reset_connection();
		players[0].is_connected = 1;
		players[0].is_alive = 1;
		players[0].team = 0;
		camera_mode = CAMERA_FIRST_PERSON;
		camera_pos_x = 256.0f;
		camera_pos_z = 256.0f;
		camera_yaw = 0.0f;
		gamestate.team_1 = {"Blue", 0, 0, 255};
		gamestate.team_2 = {"Odd", 100, 50, 1};
		gamestate.gamemode = GAMEMODE_CTF;
		ModeCtf& ctf = gamestate.gamemode_data.ctf;
		ctf.intels = 2; // team 2's intel is carried
		ctf.team_1_base = {230.0f, 256.0f, 30.0f};
		ctf.team_2_base = {290.0f, 290.0f, 30.0f};
		ctf.team_1_intel_location.pos = {0.0f, 0.0f, 30.0f}; // far outside the minimap
	}

	void draw(void (*view)(const Layout&)) {
		gl_frame_2d(W, H);
		glClearColor(1, 0, 1, 1);
		glClear(GL_COLOR_BUFFER_BIT);
		glDisable(GL_DEPTH_TEST);
		view(layout_for(W, H));
		px.resize((size_t)W * H * 4);
		glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
	}
	const uint8_t* at(int x, int y) const {
		return &px[((size_t)y * W + x) * 4];
	}
	bool any_near(float cx, float cy, float r, bool (*test)(const uint8_t*)) const {
		for(int y = (int)(cy - r); y <= (int)(cy + r); y++)
			for(int x = (int)(cx - r); x <= (int)(cx + r); x++)
				if(x >= 0 && y >= 0 && x < W && y < H && test(at(x, y)))
					return true;
		return false;
	}
	// Whether a pixel of exactly this colour lies within r of the point.
	bool colour_near(float cx, float cy, float r, const uint8_t rgb[3]) const {
		for(int y = (int)(cy - r); y <= (int)(cy + r); y++)
			for(int x = (int)(cx - r); x <= (int)(cx + r); x++)
				if(x >= 0 && y >= 0 && x < W && y < H && !memcmp(at(x, y), rgb, 3))
					return true;
		return false;
	}
	// Whether a pixel of this colour darkened by a grey texel (to at most half)
	// lies within r of the point.
	bool tint_near(float cx, float cy, float r, const uint8_t rgb[3]) const {
		int brightest = std::max({rgb[0], rgb[1], rgb[2]});
		for(int y = (int)(cy - r); y <= (int)(cy + r); y++)
			for(int x = (int)(cx - r); x <= (int)(cx + r); x++) {
				if(x < 0 || y < 0 || x >= W || y >= H)
					continue;
				const uint8_t* c = at(x, y);
				float k = (float)std::max({c[0], c[1], c[2]}) / brightest;
				bool tinted = k >= 0.5f;
				for(int i = 0; i < 3; i++)
					tinted = tinted && std::abs(c[i] - rgb[i] * k) <= 2.0f;
				if(tinted)
					return true;
			}
		return false;
	}
	// Where a map point lands on the minimap (camera at 256, 256: its window
	// starts at 192, 192).
	static float mini_x(float x) {
		return W - 143.0f + (x - 192.0f);
	}
	static float mini_y(float z) {
		return 585.0f - (z - 192.0f);
	}
};

TEST_F(MapViews, BigMapSitsCentredBelowTheTop) {
	REQUIRE_GL(ctx);
	float left, top;
	hud_map_big_origin(W, 1.0f, &left, &top);
	EXPECT_FLOAT_EQ(left, (W - 513) / 2.0f);
	EXPECT_FLOAT_EQ(top, 556.5f);
	draw(hud_map_big);
	// Away from team 1's intel, which lies at the map's corner (0, 0).
	EXPECT_EQ(at(170, 555)[0], 40) << "the map's top edge";
	EXPECT_EQ(at(170, 557)[0], 255) << "above it, the background";
	EXPECT_EQ(at(144, 520)[0], 40) << "the map's left edge";
	EXPECT_EQ(at(142, 520)[1], 0) << "left of it, the background";
}

TEST_F(MapViews, MinimapMarkersByRule) {
	REQUIRE_GL(ctx);
	tracers[0] = {192.0f, 30.0f, 250.0f, 1.0f, 0.0f, 0.0f, 0, 0.0f, 1}; // on the window's edge
	tracers[1] = {230.0f, 30.0f, 210.0f, 1.0f, 0.0f, 0.0f, 0, 0.0f, 1}; // inside
	draw(hud_map_mini);
	EXPECT_TRUE(any_near(mini_x(192.0f) + 6.0f, mini_y(192.0f) - 6.0f, 4, is_blue))
	    << "an intel far outside hangs from the nearest point of the border";
	EXPECT_FALSE(any_near(mini_x(192.0f) + 2, mini_y(250.0f), 3, is_bright))
	    << "a tracer exactly on the window's edge is left out";
	EXPECT_TRUE(any_near(mini_x(230.0f), mini_y(210.0f), 6, is_bright)) << "a tracer inside is drawn";
	// The base square shows at its corners, outside the cross drawn over it.
	// It hangs from its point by the top-left corner: nothing of it lies to
	// the left of the point or above it.
	EXPECT_TRUE(any_near(mini_x(290.0f) + 1.5f, mini_y(290.0f) - 1.5f, 1, is_saturated_yellow))
	    << "team colour (100, 50, 1) gives a base square of (1, 1, 0.94)";
	EXPECT_TRUE(any_near(mini_x(290.0f) + 10.5f, mini_y(290.0f) - 10.5f, 1, is_saturated_yellow))
	    << "the square's far corner, 12 to the right and below";
	EXPECT_FALSE(any_near(mini_x(290.0f) - 4.5f, mini_y(290.0f) + 4.5f, 2, is_saturated_yellow))
	    << "a square centred on its point";
}

// Both teams' bases and players, and team 1's intel, on both views: in the
// server's colours (the bases saturated) with the team palette off, in the
// colour-blind-safe pair as they are with it on. Which team is which stays
// the server's.
TEST_F(MapViews, TeamPaletteRecoloursEveryTeamMarker) {
	REQUIRE_GL(ctx);
	camera_mode = CAMERA_FREE; // both teams' players show
	const struct {
		int id, team;
		float x, z;
	} figures[] = {{3, 0, 220.0f, 290.0f}, {4, 1, 270.0f, 230.0f}};
	for(const auto& f : figures) {
		Player& p = players[f.id];
		p.is_connected = 1;
		p.is_alive = 1;
		p.team = (uint8_t)f.team;
		p.position = {f.x, 40.0f, f.z};
		p.look = {1.0f, 0.0f, 0.0f};
	}
	ModeCtf& ctf = gamestate.gamemode_data.ctf;
	ctf.team_1_intel_location.pos = {250.0f, 220.0f, 30.0f};
	const struct {
		int palette;
		uint8_t team[2][3]; // players and the intel
		uint8_t base[2][3];
	} rows[] = {
	    {0, {{0, 0, 255}, {100, 50, 1}}, {{0, 0, 255}, {255, 255, 240}}},
	    {1, {{0, 114, 178}, {230, 159, 0}}, {{0, 114, 178}, {230, 159, 0}}},
	};
	const float bases[2][2] = {{230.0f, 256.0f}, {290.0f, 290.0f}};
	for(const auto& row : rows) {
		settings.team_palette = row.palette;
		for(bool big : {false, true}) {
			SCOPED_TRACE(testing::Message() << "palette " << row.palette << (big ? ", big map" : ", minimap"));
			draw(big ? hud_map_big : hud_map_mini);
			float left, top;
			hud_map_big_origin(W, 1.0f, &left, &top);
			auto screen_x = [&](float x) { return big ? left + x : mini_x(x); };
			auto screen_y = [&](float z) { return big ? top - z : mini_y(z); };
			for(int team = 0; team < 2; team++) {
				SCOPED_TRACE(team);
				EXPECT_TRUE(colour_near(screen_x(figures[team].x), screen_y(figures[team].z), 4, row.team[team]))
				    << "the player";
				// The square's corner, outside the cross drawn over it.
				EXPECT_TRUE(
				    colour_near(screen_x(bases[team][0]) + 1.5f, screen_y(bases[team][1]) - 1.5f, 1, row.base[team]))
				    << "the base";
			}
			EXPECT_TRUE(tint_near(screen_x(250.0f) + 6.0f, screen_y(220.0f) - 6.0f, 5, row.team[0])) << "the intel";
		}
	}
	settings.team_palette = 0;
	EXPECT_EQ(gamestate.team_1.blue, 255) << "the server's colours stay as sent";
	EXPECT_EQ(gamestate.team_2.red, 100);
}

// A spectator's marker has no team colour: it keeps the colour the marker
// before it left, the local player's cyan, or in the free camera the colour
// of a team player drawn before it.
TEST_F(MapViews, SpectatorsSeeEachOtherOnlyOnTheMinimap) {
	REQUIRE_GL(ctx);
	players[0].team = TEAM_SPECTATOR;
	Player& other = players[5];
	other.is_connected = 1;
	other.is_alive = 1;
	other.team = TEAM_SPECTATOR;
	other.position = {270.0f, 40.0f, 230.0f};
	other.look = {1.0f, 0.0f, 0.0f};
	gamestate.gamemode = GAMEMODE_TC; // no intel or bases in the way
	const struct {
		const char* name;
		int camera;
		bool team_player; // a player of team 0 (blue) with a lower id, far from the spectator
		bool (*colour)(const uint8_t*);
	} rows[] = {
	    {"after the local marker", CAMERA_FIRST_PERSON, false,
	     [](const uint8_t* c) { return c[0] < 40 && c[1] > 200 && c[2] > 200; }},
	    {"after a team player", CAMERA_FREE, true, is_blue},
	};
	for(const auto& row : rows) {
		SCOPED_TRACE(row.name);
		camera_mode = (unsigned char)row.camera;
		Player& blue = players[3];
		blue.is_connected = row.team_player;
		blue.is_alive = 1;
		blue.team = 0;
		blue.position = {220.0f, 40.0f, 290.0f};
		blue.look = {1.0f, 0.0f, 0.0f};
		draw(hud_map_mini);
		EXPECT_TRUE(any_near(mini_x(270.0f), mini_y(230.0f), 4, row.colour)) << "on the minimap";
		EXPECT_FALSE(any_near(mini_x(270.0f), mini_y(230.0f), 4, is_bright)) << "not white";
	}
	camera_mode = CAMERA_FIRST_PERSON;
	players[3].is_connected = 0;
	draw(hud_map_big);
	float left, top;
	hud_map_big_origin(W, 1.0f, &left, &top);
	EXPECT_FALSE(any_near(left + 270.0f, top - 230.0f, 6, is_bright)) << "not on the big map";
}

} // namespace
