// The share of the map the loading bar fills: what the server announced
// bounds it, whatever arrives. The scoreboard's team lines in both modes, and
// drawn in the teams' colours. The overlay's fixed text colours, their
// contrast and their outline over the world's colours, and the panels under
// the scoreboard and the chat (drawn on an 800 x 600 frame, s = 1).
#include <GL/glew.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/action.h"
#include "core/config.h"
#include "interface/chat.h"
#include "interface/hud.h"
#include "network/network.h"
#include "platform/window.h"
#include "rendering/font.h"
#include "rendering/texture.h"
#include "simulation/camera.h"
#include "simulation/player.h"
#include "test_util.h"
#include "world/map.h"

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

// The relative luminance of an sRGB colour.
double luminance(int red, int green, int blue) {
	auto linear = [](int v) {
		double c = v / 255.0;
		return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
	};
	return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
}

double contrast(double a, double b) {
	return (fmax(a, b) + 0.05) / (fmin(a, b) + 0.05);
}

// Every fixed text colour reads on a mid-grey ground by colour alone; the
// formula itself is checked on the pairs whose ratios are known.
TEST(HudTextColors, StandThreeToOneAgainstMidGrey) {
	EXPECT_NEAR(contrast(luminance(255, 255, 255), luminance(0, 0, 0)), 21.0, 1e-9);
	EXPECT_NEAR(contrast(luminance(255, 0, 0), luminance(128, 128, 128)), 1.01, 0.005) << "pure red did not";
	const double grey = luminance(128, 128, 128);
	for(const HudTextColor& c : hud_text_colors)
		EXPECT_GE(contrast(luminance(c.red, c.green, c.blue), grey), 3.0) << c.name;
	const HudTextColor& system = hud_text_colors[HUD_TEXT_SYSTEM];
	EXPECT_EQ(system.red | system.green << 8 | system.blue << 16, (int)NETWORK_SYSTEM_COLOR)
	    << "the table's system colour is the one the chat lines get";
}

constexpr int W = 800, H = 600;

// The game screen's overlay over a ground of one colour: the local player
// in first person on team 0, an empty message log.
class Overlay : public testing::Test {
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
		texture_init();
		font_init();
		main_reset_connection();
		gamestate.team_1 = {"Blue", 0, 0, 255};
		gamestate.team_2 = {"Green", 0, 255, 0};
		Player& self = players[own_id];
		self.is_connected = 1;
		self.is_alive = 1;
		self.team = 0;
		camera_mode = CAMERA_FIRST_PERSON;
		for(int i = 0; i < CHAT_LINES; i++) {
			chat_add(0, 0, "");
			chat_add(1, 0, "");
		}
	}
	void TearDown() override {
		chat_typing = 0;
		action_states[ACTION_VIEW_SCORE] = 0;
	}

	void draw(const uint8_t* ground) {
		gl_frame_2d(W, H);
		glClearColor(ground[0] / 255.0f, ground[1] / 255.0f, ground[2] / 255.0f, 1);
		glClear(GL_COLOR_BUFFER_BIT);
		glDisable(GL_DEPTH_TEST);
		hud_play_render_2D(W / 800.0f, H / 600.0f);
		px.resize((size_t)W * H * 4);
		glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
	}
	const uint8_t* at(int x, int y) const {
		return &px[((size_t)y * W + x) * 4];
	}
	bool is(int x, int y, const uint8_t* c, int tolerance = 2) const {
		const uint8_t* p = at(x, y);
		return abs(p[0] - c[0]) <= tolerance && abs(p[1] - c[1]) <= tolerance && abs(p[2] - c[2]) <= tolerance;
	}
};

// The chat line of the client's own colour in every fixed colour, over the
// sky, grass and sand of our maps: the glyphs keep their colour, a dark
// ring lies around them, and nowhere does a glyph's colour meet the ground.
TEST_F(Overlay, FixedColoursAreOutlinedOverSkyGrassAndSand) {
	REQUIRE_GL(ctx);
	const struct {
		const char* name;
		uint8_t rgb[3];
	} grounds[] = {
	    {"sky", {128, 232, 255}},  // the sandbox server's fog
	    {"grass", {84, 147, 54}},  // the map generator's grass, its middle
	    {"sand", {208, 192, 136}}, // and its beaches
	};
	for(const auto& g : grounds)
		for(const HudTextColor& c : hud_text_colors) {
			SCOPED_TRACE(std::string(c.name) + " on " + g.name);
			const uint8_t ink[3] = {c.red, c.green, c.blue};
			ASSERT_GT(abs(ink[0] - g.rgb[0]) + abs(ink[1] - g.rgb[1]) + abs(ink[2] - g.rgb[2]), 48)
			    << "ink and ground must differ to be told apart here";
			chat_add(0, c.red | c.green << 8 | c.blue << 16, "Map saved as maps/river-edited.vxl");
			draw(g.rgb);
			// The newest line: its top at 0.15 of the height, 12 pixels high.
			int inked = 0, dark = 0, touching = 0;
			for(int y = 70; y < 100; y++)
				for(int x = 1; x < 400; x++) {
					const uint8_t* p = at(x, y);
					dark += p[0] < 40 && p[1] < 40 && p[2] < 40;
					if(!is(x, y, ink))
						continue;
					inked++;
					for(int dy = -1; dy <= 1; dy++)
						for(int dx = -1; dx <= 1; dx++)
							touching += is(x + dx, y + dy, g.rgb, 3);
				}
			EXPECT_GT(inked, 60) << "the glyphs in their own colour";
			EXPECT_GT(dark, inked / 2) << "the outline";
			EXPECT_EQ(touching, 0) << "glyph pixels beside the ground";
		}
}

// Holding the score key darkens the ground under the scoreboard's columns,
// from above the team scores to below the rows, and nowhere else.
TEST_F(Overlay, ScoreboardLiesOnADarkPanel) {
	REQUIRE_GL(ctx);
	const uint8_t sky[3] = {128, 232, 255};
	for(int i : {1, 2}) {
		players[i].is_connected = 1;
		players[i].is_alive = i == 1;
		players[i].team = (unsigned char)(i - 1);
		snprintf(players[i].name, sizeof(players[i].name), "Player %d", i);
	}
	draw(sky);
	EXPECT_TRUE(is(400, 450, sky)) << "no panel without the key";
	action_states[ACTION_VIEW_SCORE] = 1;
	draw(sky);
	const uint8_t half[3] = {64, 116, 128};
	EXPECT_TRUE(is(400, 450, half, 3)) << "between the columns, under the scores: half the sky";
	EXPECT_TRUE(is(400, 520, sky)) << "above the scores";
	EXPECT_TRUE(is(400, 380, sky)) << "below the rows";
	EXPECT_TRUE(is(40, 450, sky)) << "left of the first column";
	EXPECT_TRUE(is(W - 40, 420, sky)) << "right of the last";
}

// The chat history gets its panel while a line is typed, and only then.
TEST_F(Overlay, ChatHistoryHasAPanelWhileTyping) {
	REQUIRE_GL(ctx);
	const uint8_t grass[3] = {84, 147, 54};
	chat_add(0, 0xFFFFFF, "ok");
	draw(grass);
	EXPECT_TRUE(is(200, 95, grass)) << "not typing: the ground";
	chat_typing = 1;
	draw(grass);
	const uint8_t half[3] = {42, 74, 27};
	EXPECT_TRUE(is(200, 95, half, 3)) << "beside the entry line, under the panel";
	EXPECT_TRUE(is(200, 130, grass)) << "above the entry's label";
	EXPECT_TRUE(is(400, 95, grass)) << "right of the panel";
}

} // namespace
