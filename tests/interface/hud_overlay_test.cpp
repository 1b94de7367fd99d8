// The share of the map the loading bar fills: what the server announced
// bounds it, whatever arrives. The scoreboard's team lines in both modes, and
// drawn in the teams' colours.
#include <GL/glew.h>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/config.h"
#include "interface/hud.h"
#include "network/network.h"
#include "rendering/font.h"
#include "rendering/texture.h"
#include "simulation/camera.h"
#include "test_util.h"

namespace {

TEST(LoadingBar, ShareStaysWithinTheFrame) {
	const struct {
		int received, expected;
		float share;
	} cases[] = {
	    {0, 0, 0.0f},       // nothing announced yet
	    {5000, 0, 0.0f},    // bytes before the size: still unknown
	    {100, -4, 0.0f},    // a nonsensical size
	    {0, 1000, 0.0f},    //
	    {250, 1000, 0.25f}, //
	    {1000, 1000, 1.0f}, //
	    {5000, 1000, 1.0f}, // more than announced: a full bar, not a longer one
	    {-20, 1000, 0.0f},  //
	};
	for(const auto& c : cases)
		EXPECT_FLOAT_EQ(hud_loading_progress(c.received, c.expected), c.share) << c.received << "/" << c.expected;
}

// In territory mode a team's line counts the territories it owns out of all
// of them; entries past the count the state packet gave are stale and count
// for nobody. In intel mode it is the captures out of the limit.
TEST(ScoreLines, TerritoriesOwnedOrCapturesOutOfTheLimit) {
	const struct {
		const char* name;
		int mode;
		std::vector<int> owners; // territory mode: the owner of each territory
		int scores[2], limit;    // intel mode
		const char* lines[2];
	} cases[] = {
	    {"territories of both teams and nobody", GAMEMODE_TC, {0, 1, 1, 255, 1}, {}, 0, {"1-5", "3-5"}},
	    {"all one team's", GAMEMODE_TC, {1, 1}, {}, 0, {"0-2", "2-2"}},
	    {"no territories", GAMEMODE_TC, {}, {}, 0, {"0-0", "0-0"}},
	    {"intel", GAMEMODE_CTF, {}, {3, 7}, 10, {"3-10", "7-10"}},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		gamestate = GameState{};
		gamestate.gamemode = (uint8_t)c.mode;
		if(c.mode == GAMEMODE_TC) {
			ModeTc& tc = gamestate.gamemode_data.tc;
			// Team 0 owns every slot; the count decides which are real.
			for(Territory& t : tc.territory)
				t.team = 0;
			tc.territory_count = (uint8_t)c.owners.size();
			for(size_t i = 0; i < c.owners.size(); i++)
				tc.territory[i].team = (uint8_t)c.owners[i];
		} else {
			ModeCtf& ctf = gamestate.gamemode_data.ctf;
			ctf.team_1_score = (uint8_t)c.scores[0];
			ctf.team_2_score = (uint8_t)c.scores[1];
			ctf.capture_limit = (uint8_t)c.limit;
		}
		for(int team = 0; team < 2; team++) {
			char line[16];
			hud_score_line(team, line, sizeof(line));
			EXPECT_EQ(std::string(line), c.lines[team]) << "team " << team;
		}
	}
	gamestate = GameState{};
}

// The scoreboard over the overview at 800 x 600: each team's score line in
// its server colour with the team palette off, in the colour-blind-safe pair
// with it on, and nowhere the other palette's colour.
TEST(ScoreLines, DrawnInTheTeamsColours) {
	REQUIRE_DISPLAY();
	constexpr int W = 800, H = 600;
	TempDir dir(true);
	GlContext ctx(W, H);
	REQUIRE_GL(ctx);
	font_init();
	texture_init();
	settings_defaults(&settings);
	settings.window_width = W;
	settings.window_height = H;
	network_reset_connection();
	gamestate.team_1 = {"Blue", 0, 0, 255};
	gamestate.team_2 = {"Green", 0, 255, 0};
	gamestate.gamemode = GAMEMODE_CTF;
	gamestate.gamemode_data.ctf.capture_limit = 10;
	auto camera_was = camera_mode;
	camera_mode = CAMERA_OVERVIEW;
	hud_select_screen = 0;
	const uint8_t colours[2][2][3] = {{{0, 0, 255}, {0, 255, 0}}, {{0, 114, 178}, {230, 159, 0}}};
	std::vector<uint8_t> px((size_t)W * H * 4);
	// Pixels of exactly this colour in the columns [x0, x1) around the lines.
	auto count = [&](int x0, int x1, const uint8_t rgb[3]) {
		int n = 0;
		for(int y = 420; y < 560; y++)
			for(int x = x0; x < x1; x++)
				n += !memcmp(&px[((size_t)y * W + x) * 4], rgb, 3);
		return n;
	};
	for(int palette : {0, 1}) {
		SCOPED_TRACE(testing::Message() << "palette " << palette);
		settings.team_palette = palette;
		gl_frame_2d(W, H);
		glClearColor(0, 0, 0, 1);
		glClear(GL_COLOR_BUFFER_BIT);
		glDisable(GL_DEPTH_TEST);
		hud_play_render_2D(1.0f, 1.0f);
		glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
		const uint8_t* own[2] = {colours[palette][0], colours[palette][1]};
		const uint8_t* other[2] = {colours[1 - palette][0], colours[1 - palette][1]};
		EXPECT_GT(count(100, 300, own[0]), 50) << "team 1's line, left";
		EXPECT_GT(count(500, 700, own[1]), 50) << "team 2's line, right";
		EXPECT_EQ(count(500, 700, own[0]), 0);
		EXPECT_EQ(count(100, 300, own[1]), 0);
		for(const uint8_t* c : other)
			EXPECT_EQ(count(0, W, c), 0) << "the other palette";
	}
	settings_defaults(&settings);
	camera_mode = camera_was;
	gamestate = GameState{};
	font_clear_cache(); // its atlases belong to this test's context
}

} // namespace
