// The browser's input on its own, without a window: the wheel, the scroll
// keys, dragging the scroll bar and the click that only closes the version
// notice. The screen is entered as the program enters it (its init), with no
// endpoints, so nothing is downloaded.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/action.h"
#include "core/config.h"
#include "interface/browser.h"
#include "log_capture.h"
#include "network/network.h"
#include "platform/window.h"
#include "test_util.h"

namespace {

std::vector<std::string> opened;

struct BrowserInput : testing::Test {
	TempDir dir;
	LogCapture log;
	WindowReceiver receiver = window_receiver;
	BrowserHooks hooks = browser_hooks;

	void SetUp() override {
		log.quiet();
		settings_defaults(&settings);
		settings.server_list_url[0] = settings.version_url[0] = 0;
		settings.window_width = 800;
		settings.window_height = 600;
		config_set_path("config.ini");
		// The cursor is only noted here, not handed to whatever screen
		// another test left current.
		window_receiver.mouse_position = nullptr;
		opened.clear();
		browser_hooks.open_url = [](const char* url) { opened.push_back(url); };
		hud_switch(&hud_browser);
		set_rows(30);
	}
	void TearDown() override {
		{
			std::lock_guard<std::mutex> hold(browser_lock);
			browser_rows.clear();
		}
		settings_defaults(&settings);
		settings.server_list_url[0] = settings.version_url[0] = 0;
		hud_browser.init();
		window_receiver = receiver;
		browser_hooks = hooks;
	}
	void set_rows(int count) {
		std::vector<BrowserRow> rows((size_t)count);
		for(int i = 0; i < count; i++) {
			snprintf(rows[i].name, sizeof(rows[i].name), "row %02d", i);
			snprintf(rows[i].identifier, sizeof(rows[i].identifier), "orq://127.0.0.1:%d", 40000 + i);
			rows[i].players_current = 1;
			rows[i].players_max = 8;
			rows[i].ping = -1;
		}
		std::lock_guard<std::mutex> hold(browser_lock);
		browser_rows = rows;
	}
	// The cursor moves there (window coordinates, y down), and the frame's
	// update finds the row under it, as before every click.
	void cursor(double x, double y) {
		window_on_cursor(nullptr, x, y);
		browser_hover_update(x, y, settings.window_width, settings.window_height);
	}
	void press(double x, double y) {
		cursor(x, y);
		hud_browser.input_mouse_click(MOUSE_LEFT, INPUT_PRESS, 0);
	}
};

} // namespace

TEST_F(BrowserInput, WheelMovesTwentyUnitsAStepUnlessDragging) {
	hud_browser.input_mouse_scroll(1.0);
	EXPECT_FLOAT_EQ(browser_scroll, 20.0f);
	hud_browser.input_mouse_scroll(-2.5);
	EXPECT_FLOAT_EQ(browser_scroll, -30.0f);
	browser_drag = 1;
	hud_browser.input_mouse_scroll(3.0);
	EXPECT_FLOAT_EQ(browser_scroll, -30.0f);
}

TEST_F(BrowserInput, ScrollKeysActOnReleaseAndRepeatNotOnPress) {
	struct Case {
		int action;
		int key_action;
		float moved;
	};
	const Case cases[] = {
	    {ACTION_MOVE_FORWARD, GLFW_PRESS, 0.0f},       {ACTION_MOVE_FORWARD, GLFW_RELEASE, 20.0f},
	    {ACTION_MOVE_FORWARD, GLFW_REPEAT, 20.0f},     {ACTION_CUBE_COLOR_UP, GLFW_RELEASE, 20.0f},
	    {ACTION_MOVE_BACKWARD, GLFW_PRESS, 0.0f},      {ACTION_MOVE_BACKWARD, GLFW_RELEASE, -20.0f},
	    {ACTION_CUBE_COLOR_DOWN, GLFW_REPEAT, -20.0f}, {ACTION_JUMP, GLFW_RELEASE, 0.0f},
	};
	for(const Case& c : cases) {
		SCOPED_TRACE(std::to_string(c.action) + ", " + std::to_string(c.key_action));
		browser_scroll = 0.0f;
		browser_drag = 0;
		hud_browser.input_keyboard(c.action, c.key_action, 0, 0);
		EXPECT_FLOAT_EQ(browser_scroll, c.moved);
		// While the bar is dragged the keys leave the offset alone.
		browser_scroll = 0.0f;
		browser_drag = 1;
		hud_browser.input_keyboard(c.action, c.key_action, 0, 0);
		EXPECT_FLOAT_EQ(browser_scroll, 0.0f);
	}
}

// The offset follows the cursor's y while dragging: (380 − 20·rows) ·
// (y − 160·s) / 380, over the rows shown.
TEST_F(BrowserInput, DraggingSetsTheOffsetFromTheCursor) {
	struct Case {
		int width, height, rows;
		double y;
		float scroll;
	};
	const Case cases[] = {
	    {800, 600, 30, 160.0, 0.0f},      {800, 600, 30, 540.0, -220.0f}, {800, 600, 30, 350.0, -110.0f},
	    {800, 600, 10, 350.0, 90.0f},     {1600, 1200, 30, 320.0, 0.0f},  {1600, 1200, 30, 700.0, -220.0f},
	    {1600, 1200, 48, 510.0, -290.0f},
	};
	for(const Case& c : cases) {
		SCOPED_TRACE(std::to_string(c.height) + " high, " + std::to_string(c.rows) + " rows, y " + std::to_string(c.y));
		settings.window_width = c.width;
		settings.window_height = c.height;
		set_rows(c.rows);
		browser_drag = 1;
		hud_browser.input_mouse_position(100.0, c.y);
		EXPECT_NEAR(browser_scroll, c.scroll, 1e-3f);
	}
	// Not dragging: moving the cursor changes nothing.
	browser_drag = 0;
	browser_scroll = -40.0f;
	hud_browser.input_mouse_position(100.0, 160.0);
	EXPECT_FLOAT_EQ(browser_scroll, -40.0f);
}

// With 30 rows at 800 × 600 the table's left edge is x 100, and at the top of
// the list the bar's top edge is at window y 600 − 450 = 150: the bar covers
// x 80 … 90 and y 150 … 170. A press there starts dragging, the release ends
// it; a press beside it does not.
TEST_F(BrowserInput, PressOnTheScrollBarStartsDragging) {
	struct Case {
		const char* label;
		double x, y;
		bool drags;
	};
	const Case cases[] = {
	    {"middle", 85, 160, true},      {"top left corner", 80, 150, true}, {"bottom right corner", 90, 170, true},
	    {"left of it", 79, 160, false}, {"right of it", 91, 160, false},    {"above", 85, 149, false},
	    {"below", 85, 171, false},      {"in the table", 300, 160, false},
	};
	for(const Case& c : cases) {
		SCOPED_TRACE(c.label);
		browser_scroll = 0.0f;
		browser_drag = 0;
		press(c.x, c.y);
		EXPECT_EQ(browser_drag, c.drags ? 1 : 0);
		hud_browser.input_mouse_click(MOUSE_LEFT, INPUT_RELEASE, 0);
		EXPECT_EQ(browser_drag, 0);
	}
	// Scrolled to the end, the bar sits at the bottom of the band: its top
	// is at window y 600 − 70 = 530.
	browser_scroll = -220.0f;
	press(85, 540);
	EXPECT_EQ(browser_drag, 1);
}

// While the new-version notice shows, a press only closes it and opens the
// download page, even over a row or the scroll bar; the next press acts.
TEST_F(BrowserInput, ClickOnTheVersionNoticeOnlyClosesIt) {
	snprintf(settings.download_url, sizeof(settings.download_url), "%s", "https://example.invalid/download");
	browser_version_alert = 1;
	press(300, 540); // over a row
	ASSERT_GE(browser_hover, 0) << "the press was over a row";
	EXPECT_EQ(browser_version_alert, 0);
	EXPECT_EQ(opened, std::vector<std::string>{"https://example.invalid/download"});
	EXPECT_EQ(hud_current, &hud_browser);
	EXPECT_FALSE(network_connect_pending()) << "no join";

	browser_version_alert = 1;
	press(85, 160); // over the scroll bar
	EXPECT_EQ(browser_version_alert, 0);
	EXPECT_EQ(browser_drag, 0);
	EXPECT_EQ(opened.size(), 2u);
	press(85, 160);
	EXPECT_EQ(browser_drag, 1);
	EXPECT_EQ(opened.size(), 2u);
}

// A press acts on what is under the pointer when it comes, not on the row the
// last frame found: the pointer can have moved since, or the browser just
// opened over where it was in the game.
TEST_F(BrowserInput, PressActsWhereThePointerIsNow) {
	cursor(300, 540); // a frame finds a row
	ASSERT_NE(browser_click_target(), nullptr);
	const std::string row = browser_click_target();
	window_on_cursor(nullptr, 85, 160); // then the pointer moves to the bar
	// (The right button, which over a row marks it rather than joining.)
	hud_browser.input_mouse_click(MOUSE_RIGHT, INPUT_PRESS, 0);
	EXPECT_FALSE(browser_is_favourite(row.c_str())) << "the row left behind";
	EXPECT_EQ(browser_drag, 1);
	hud_browser.input_mouse_click(MOUSE_RIGHT, INPUT_RELEASE, 0);

	cursor(85, 160);
	window_on_cursor(nullptr, 300, 540); // and back over a row
	hud_browser.input_mouse_click(MOUSE_RIGHT, INPUT_PRESS, 0);
	EXPECT_EQ(browser_drag, 0);
	EXPECT_TRUE(browser_is_favourite(row.c_str())) << "the row now under the pointer";
}
