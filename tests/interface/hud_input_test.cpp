/*
 * Feeds key, character, wheel, cursor, focus and mouse button events to the window's callbacks and
 * checks what they do to the chat line, the settings, the player, the camera and the outgoing
 * packets. Events reach the game screen through hud_current, so a test points it at hud_play
 * before its first event and sets it back to null at the end. The state is global and outlives a
 * test: the fixture resets part of it, and tests set the rest themselves. Tests that expect
 * packets set network_connected first.
 */
#include <GLFW/glfw3.h>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/config.h"
#include "interface/chat.h"
#include "interface/hud.h"
#include "network/network.h"
#include "platform/window.h"
#include "rendering/displaylist.h"
#include "rendering/texture.h"
#include "simulation/camera.h"
#include "simulation/player.h"
#include "world/map.h"

namespace {

// At namespace scope so that the hook, a lambda without captures, can fill it.
std::vector<std::vector<uint8_t>> sent;

// The game screen with the default bindings, a local player in first person,
// and every packet the screen sends recorded instead of reaching a server.
struct GameScreen : testing::Test {
	void SetUp() override {
		settings_defaults(&settings);
		config_load();
		network_reset_connection();
		own_id = 3;
		players[own_id].is_connected = 1;
		players[own_id].is_alive = 1;
		players[own_id].team = 0;
		memset(chat, 0, sizeof(chat));
		chat_typing = 0;
		camera_mode = CAMERA_FIRST_PERSON;
		sent.clear();
		// The bytes are copied, so a record stays readable after the sender's buffer is gone.
		network_on_send = [](const uint8_t* packet, int length) { sent.emplace_back(packet, packet + length); };
	}
	// The hook and the connection flags are globals and would otherwise carry over into the next
	// test.
	void TearDown() override {
		network_on_send = nullptr;
		network_connected = 0;
		network_in_game = 0;
	}
	// A key stroke as the window delivers it: press, typed character, release.
	void stroke(int key, char typed = 0) {
		window_on_key(nullptr, key, 0, GLFW_PRESS, 0);
		if(typed)
			window_on_char(nullptr, (unsigned char)typed);
		window_on_key(nullptr, key, 0, GLFW_RELEASE, 0);
	}
	// Sends characters without key events, so letters such as t or y cannot set off the bindings
	// of their keys.
	void type(const char* text) {
		for(const char* c = text; *c; c++)
			window_on_char(nullptr, (unsigned char)*c);
	}
};

// The character arrives between press and release, while the chat is still closed, so it lands
// nowhere. Backspace acts on repeat and on release: "hi" becomes "h" by the repeat and empty by
// the release.
TEST_F(GameScreen, ChatOpensOnReleaseSoItsOwnLetterIsNotTyped) {
	hud_current = &hud_play;
	stroke(GLFW_KEY_T, 't');
	EXPECT_EQ(chat_typing, 1);
	EXPECT_STREQ(chat[0][0], "");
	type("hi");
	window_on_key(nullptr, GLFW_KEY_BACKSPACE, 0, GLFW_PRESS, 0);
	EXPECT_STREQ(chat[0][0], "hi") << "a press does not delete";
	window_on_key(nullptr, GLFW_KEY_BACKSPACE, 0, GLFW_REPEAT, 0);
	EXPECT_STREQ(chat[0][0], "h") << "each repeat deletes one";
	window_on_key(nullptr, GLFW_KEY_BACKSPACE, 0, GLFW_RELEASE, 0);
	EXPECT_STREQ(chat[0][0], "");
	hud_current = nullptr;
}

// The key that opened the chat decides the type byte, 0 for T and 1 for Y. The 3 in the packet is
// own_id from the fixture.
TEST_F(GameScreen, EnterSendsTheLineAsGlobalOrTeamChat) {
	hud_current = &hud_play;
	network_connected = 1;
	const struct {
		int key;
		uint8_t type;
	} cases[] = {{GLFW_KEY_T, 0}, {GLFW_KEY_Y, 1}};
	for(const auto& c : cases) {
		sent.clear();
		stroke(c.key);
		type("ok");
		stroke(GLFW_KEY_ENTER);
		EXPECT_EQ(chat_typing, 0);
		ASSERT_EQ(sent.size(), 1u);
		// id, player, type, "ok" and its terminating zero
		EXPECT_EQ(sent[0], (std::vector<uint8_t>{17, 3, c.type, 'o', 'k', 0}));
	}
	sent.clear();
	stroke(GLFW_KEY_T);
	stroke(GLFW_KEY_ENTER);
	EXPECT_TRUE(sent.empty()) << "an empty line is not sent";
	hud_current = nullptr;
}

// Matching ignores case and takes the candidate's spelling, so "bra" turns into "Bravo"; the words
// before the last stay. A word without a match is left as typed, and so is "#7" although slot 7 is
// connected. Escape ends each case so that the next T starts with an empty line.
TEST_F(GameScreen, TabCompletesTheLastWord) {
	hud_current = &hud_play;
	snprintf(players[7].name, sizeof(players[7].name), "%s", "Bravo");
	players[7].is_connected = 1;
	const struct {
		const char* line;
		const char* completed;
	} cases[] = {
	    {"please /vot", "please /votekick"},
	    {"hi bra", "hi Bravo"},
	    {"#7", "#7"},
	    {"zzz", "zzz"},
	};
	for(const auto& c : cases) {
		stroke(GLFW_KEY_T);
		type(c.line);
		stroke(GLFW_KEY_TAB);
		EXPECT_STREQ(chat[0][0], c.completed) << c.line;
		stroke(GLFW_KEY_ESCAPE);
	}
	EXPECT_STREQ(hud_complete("/VOTEKICKANDMORE"), "/votekick") << "compared over the candidate's length";
	EXPECT_EQ(hud_complete("q"), nullptr);
	hud_current = nullptr;
}

// One stroke moves the volume by 1 within 0 to 10, and the newest chat line reports the value
// after clamping.
TEST_F(GameScreen, VolumeKeysStepAndClamp) {
	const struct {
		int key;
		int before, after;
	} cases[] = {
	    {GLFW_KEY_KP_ADD, 9, 10},     {GLFW_KEY_KP_ADD, 10, 10},    {GLFW_KEY_KP_ADD, 4, 5},
	    {GLFW_KEY_KP_SUBTRACT, 1, 0}, {GLFW_KEY_KP_SUBTRACT, 0, 0}, {GLFW_KEY_KP_SUBTRACT, 7, 6},
	};
	hud_current = &hud_play;
	for(const auto& c : cases) {
		settings.volume = c.before;
		stroke(c.key);
		EXPECT_EQ(settings.volume, c.after) << c.key << " from " << c.before;
		// The std::string on the left makes this compare the text; two char arrays would be
		// compared by address.
		EXPECT_EQ("Volume: " + std::to_string(c.after), chat[0][1]);
	}
	hud_current = nullptr;
}

// hud_select_screen is 1 for the team menu, 2 for the weapon menu and 0 for none. The number keys
// are one above the values sent: key 1 gives team 0, key 2 gives weapon 1. The team is held back
// until the weapon is chosen, then both go out in one packet.
TEST_F(GameScreen, TeamThenWeaponBeforeJoiningSendsOneJoin) {
	hud_current = &hud_play;
	network_connected = 1;
	snprintf(settings.name, sizeof(settings.name), "%s", "Alice");
	hud_select_screen = 1;
	stroke(GLFW_KEY_COMMA);
	EXPECT_EQ(hud_select_screen, 1) << "the player must choose before joining";
	stroke(GLFW_KEY_1);
	EXPECT_EQ(hud_select_screen, 2);
	EXPECT_TRUE(sent.empty());
	stroke(GLFW_KEY_2);
	EXPECT_EQ(hud_select_screen, 0);
	ASSERT_EQ(sent.size(), 1u);
	const std::vector<uint8_t>& join = sent[0];
	ASSERT_GE(join.size(), 4u);
	EXPECT_EQ(join[0], 9) << "join request";
	EXPECT_EQ(join[2], 0) << "team";
	EXPECT_EQ(join[3], 1) << "weapon";
	// "Alice" and its terminating zero take 6 bytes, so the name starts 6 before the end.
	EXPECT_EQ(std::string((const char*)join.data() + join.size() - 6), "Alice");
	hud_current = nullptr;
}

TEST_F(GameScreen, MenusInTheGameSendChangesAndSpectatorJoinsAtOnce) {
	hud_current = &hud_play;
	network_connected = 1;
	hud_select_screen = 1;
	stroke(GLFW_KEY_3);
	EXPECT_EQ(hud_select_screen, 0);
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0][0], 9);
	EXPECT_EQ(sent[0][2], TEAM_SPECTATOR);

	// Set by hand, as no server answers the join. From here the same menus send a change packet
	// for each choice instead of a join.
	network_in_game = 1;
	sent.clear();
	stroke(GLFW_KEY_COMMA);
	EXPECT_EQ(hud_select_screen, 1);
	stroke(GLFW_KEY_2);
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0], (std::vector<uint8_t>{29, 3, 1})) << "change team to 1";
	stroke(GLFW_KEY_PERIOD);
	stroke(GLFW_KEY_3);
	ASSERT_EQ(sent.size(), 2u);
	EXPECT_EQ(sent[1], (std::vector<uint8_t>{30, 3, 2})) << "change weapon to the shotgun";
	stroke(GLFW_KEY_PERIOD);
	stroke(GLFW_KEY_PERIOD);
	EXPECT_EQ(hud_select_screen, 0) << "in the game the menu key closes its menu";
	hud_current = nullptr;
}

TEST_F(GameScreen, ToolKeysAndTheWheel) {
	hud_current = &hud_play;
	Player& p = players[own_id];
	p.tool = TOOL_GUN;
	stroke(GLFW_KEY_2);
	EXPECT_EQ(p.tool, TOOL_BLOCK);
	EXPECT_EQ(own_previous_tool, TOOL_GUN);
	EXPECT_EQ(p.raising, 1);
	stroke(GLFW_KEY_Q);
	EXPECT_EQ(p.tool, TOOL_GUN) << "last tool swaps back";

	// A positive offset steps back through spade, block, gun and grenade, a negative one forward,
	// both wrapping around. Empty tools are passed over: from the spade by -1 with no blocks and
	// no ammunition comes the grenade. By +1 the tool behind a skipped one is taken even when
	// empty, so from the grenade with nothing left comes the block.
	const struct {
		int tool;
		double offset;
		int blocks, ammo, grenades;
		int expected;
	} wheel[] = {
	    {TOOL_SPADE, 1.0, 50, 0, 0, TOOL_GUN}, // even without ammunition
	    {TOOL_SPADE, 1.0, 50, 10, 2, TOOL_GRENADE}, {TOOL_SPADE, -1.0, 0, 0, 1, TOOL_GRENADE},
	    {TOOL_BLOCK, -1.0, 50, 0, 0, TOOL_SPADE},   {TOOL_GUN, 1.0, 0, 10, 0, TOOL_SPADE},
	    {TOOL_GRENADE, 1.0, 0, 0, 0, TOOL_BLOCK},   {TOOL_GRENADE, -1.0, 50, 10, 2, TOOL_SPADE},
	};
	for(const auto& c : wheel) {
		p.tool = (unsigned char)c.tool;
		own_blocks = c.blocks;
		own_ammo = (unsigned char)c.ammo;
		// Kept at 0 so that own_ammo alone decides whether the gun counts as empty.
		own_ammo_reserve = 0;
		own_grenades = c.grenades;
		window_on_scroll(nullptr, 0.0, c.offset);
		EXPECT_EQ(p.tool, c.expected) << "from " << c.tool << " by " << c.offset;
	}

	camera_mode = CAMERA_FREE;
	p.tool = TOOL_SPADE;
	stroke(GLFW_KEY_3);
	window_on_scroll(nullptr, 0.0, -1.0);
	EXPECT_EQ(p.tool, TOOL_SPADE) << "tools change only in first person";
	hud_current = nullptr;
}

TEST_F(GameScreen, OfflineCameraKeysAndTheExitQuestion) {
	hud_current = &hud_play;
	// F2 comes last: the loop must leave the camera in first person, which the check while
	// connected expects to find unchanged.
	const struct {
		int key;
		unsigned char mode;
	} cases[] = {{GLFW_KEY_F1, CAMERA_OVERVIEW},
	             {GLFW_KEY_F3, CAMERA_FREE},
	             {GLFW_KEY_F4, CAMERA_FOLLOW},
	             {GLFW_KEY_F2, CAMERA_FIRST_PERSON}};
	for(const auto& c : cases) {
		stroke(c.key);
		EXPECT_EQ(camera_mode, c.mode) << c.key;
	}
	network_connected = 1;
	stroke(GLFW_KEY_F3);
	EXPECT_EQ(camera_mode, CAMERA_FIRST_PERSON) << "not while connected";
	network_connected = 0;

	players[own_id].position = {10.0f, 20.0f, 30.0f};
	stroke(GLFW_KEY_V);
	EXPECT_FLOAT_EQ(players[own_id].position.x, 256.0f);
	EXPECT_FLOAT_EQ(players[own_id].position.y, 63.0f);

	stroke(GLFW_KEY_ESCAPE);
	EXPECT_EQ(hud_exit_prompt, 1);
	float yaw = camera_yaw;
	// Two events, so that there is a real motion between them, 400 across and 200 up, wherever the
	// cursor was before.
	window_on_cursor(nullptr, 500.0, 300.0);
	window_on_cursor(nullptr, 900.0, 100.0);
	EXPECT_EQ(camera_yaw, yaw) << "the view does not turn while the question shows";
	stroke(GLFW_KEY_N);
	EXPECT_EQ(hud_exit_prompt, 0);
	stroke(GLFW_KEY_ESCAPE);
	// Y opens the team chat in normal play; while the question shows it has to answer that
	// instead.
	stroke(GLFW_KEY_Y);
	EXPECT_EQ(hud_current, &hud_browser) << "yes leaves the game";
	hud_current = nullptr;
}

// Another window takes the focus and gives it back: the captured cursor comes
// back somewhere else, and neither that jump nor a pointer crossing the window
// meanwhile turns the view.
TEST_F(GameScreen, LeavingTheWindowAndComingBackTurnsNothing) {
	hud_current = &hud_play;
	camera_yaw = 2.0f;
	camera_pitch = 1.57f;
	camera_mouse_reset();
	window_on_cursor(nullptr, 400.0, 300.0);
	window_on_cursor(nullptr, 450.0, 330.0);
	float yaw = camera_yaw, pitch = camera_pitch;
	// An assertion, because the equality checks below would prove nothing if motion never turned
	// the view.
	ASSERT_LT(yaw, 2.0f) << "motion turns the view";
	window_on_focus(nullptr, 0);
	window_on_cursor(nullptr, 100.0, 500.0);
	EXPECT_EQ(camera_yaw, yaw) << "the pointer crossing the window in the background";
	window_on_focus(nullptr, 1);
	// The first position after the focus returns only becomes the new reference: the 300 pixels
	// from 100 to 400 turn nothing, the 10 after them do.
	window_on_cursor(nullptr, 400.0, 300.0);
	EXPECT_EQ(camera_yaw, yaw) << "the cursor put back in the middle";
	EXPECT_EQ(camera_pitch, pitch);
	window_on_cursor(nullptr, 410.0, 300.0);
	EXPECT_LT(camera_yaw, yaw) << "the next motion turns again";
	hud_current = nullptr;
}

// A quick click, press and release both before the next frame, holds the
// button for that frame; a held one stays, a released one goes.
TEST_F(GameScreen, AClickBetweenTwoFramesCountsForOneFrame) {
	hud_current = &hud_play;
	Player& p = players[own_id];
	p.tool = TOOL_SPADE;
	struct {
		int button;
		unsigned char bit;
	} cases[] = {{GLFW_MOUSE_BUTTON_LEFT, BUTTON_PRIMARY}, {GLFW_MOUSE_BUTTON_RIGHT, BUTTON_SECONDARY}};
	for(const auto& c : cases) {
		p.buttons = 0;
		window_on_mouse_button(nullptr, c.button, GLFW_PRESS, 0);
		// The button is up again before camera_view_update runs, so the press has to be remembered
		// until one update has put it into the player's buttons.
		window_on_mouse_button(nullptr, c.button, GLFW_RELEASE, 0);
		camera_view_update(0.016f, false);
		EXPECT_TRUE(p.buttons & c.bit) << c.button << ": the click's frame";
		camera_view_update(0.016f, false);
		EXPECT_FALSE(p.buttons & c.bit) << c.button << ": the next frame";

		window_on_mouse_button(nullptr, c.button, GLFW_PRESS, 0);
		camera_view_update(0.016f, false);
		camera_view_update(0.016f, false);
		EXPECT_TRUE(p.buttons & c.bit) << c.button << ": held";
		window_on_mouse_button(nullptr, c.button, GLFW_RELEASE, 0);
		camera_view_update(0.016f, false);
		EXPECT_FALSE(p.buttons & c.bit) << c.button << ": released";
	}
	hud_current = nullptr;
}

// palette_color takes the column, then the row. The walk goes over all four edges of the 8 by 8
// grid: left and up from 0 to 7, then down and right from 7 back to 0.
TEST_F(GameScreen, PaletteKeysWalkTheGridWithWrapAround) {
	hud_current = &hud_play;
	Player& p = players[own_id];
	p.tool = TOOL_BLOCK;
	// Red is the lowest byte: 0x123457 means red 0x57, green 0x34 and blue 0x12.
	auto set = [&](uint32_t c) { p.color = {(unsigned char)c, (unsigned char)(c >> 8), (unsigned char)(c >> 16)}; };
	auto get = [&]() { return (uint32_t)(p.color.red | p.color.green << 8 | p.color.blue << 16); };

	set(palette_color(0, 0));
	stroke(GLFW_KEY_LEFT);
	EXPECT_EQ(get(), palette_color(7, 0));
	stroke(GLFW_KEY_UP);
	EXPECT_EQ(get(), palette_color(7, 7));
	stroke(GLFW_KEY_DOWN);
	stroke(GLFW_KEY_RIGHT);
	EXPECT_EQ(get(), palette_color(0, 0));
	set(0x123457);
	stroke(GLFW_KEY_RIGHT);
	EXPECT_EQ(get(), palette_color(3, 0)) << "a colour off the palette starts at column 3";
	hud_current = nullptr;
}

TEST_F(GameScreen, PickingAColourTakesTheBlockUnderTheCrosshairDarkenedByDamage) {
	map_alloc();
	// A voxel with all bits set is empty, so the block set below is the only thing the view can
	// meet.
	memset(map_voxels, 0xFF, (size_t)map_extent_x * map_extent_y * map_extent_z * sizeof(uint32_t));
	map_damage_clear();
	map_set(20, 5, 5, 0x00C86432);
	// Level with the middle of the block at y 5 and z 5, with its near face 9.5 away at x 20.
	camera_pos_x = 10.5f;
	camera_pos_y = 5.5f;
	camera_pos_z = 5.5f;
	camera_yaw = 1.5707964f; // looking along +x
	camera_pitch = 1.5707964f;
	hud_current = &hud_play;
	Player& p = players[own_id];
	p.tool = TOOL_BLOCK;

	stroke(GLFW_KEY_E);
	EXPECT_EQ(p.color.red, 0x32);
	EXPECT_EQ(p.color.green, 0x64);
	EXPECT_EQ(p.color.blue, 0xC8);
	EXPECT_EQ(p.raising, 1);

	// The scaled channels are cut to whole numbers: red 50 becomes 12, blue 200 becomes 50.
	map_damage_block(20, 5, 5, 100); // f = 0.25
	stroke(GLFW_KEY_E);
	EXPECT_EQ(p.color.red, 0x32 / 4);
	EXPECT_EQ(p.color.blue, 0xC8 / 4);

	// Half a turn from the first yaw. With no block in the way the pick takes the fog colour,
	// scaled to 255 and cut likewise.
	camera_yaw = 4.712389f; // away from the block: the sky
	stroke(GLFW_KEY_E);
	EXPECT_EQ(p.color.red, (unsigned char)(fog_color[0] * 255));
	EXPECT_EQ(p.color.blue, (unsigned char)(fog_color[2] * 255));
	hud_current = nullptr;
}

} // namespace
