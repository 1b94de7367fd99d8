/*
 * Feeds key, mouse, scroll and character events straight into the window callbacks and checks what
 * reaches the active screen, the action states and the chat. Input tests need no window: they pass
 * a null one and read what recording_hud's callbacks stored in the global event lists. A second
 * fixture opens a real window for screenshots, fullscreen and cursor modes, and reads results back
 * from files, the chat, the log or GLFW. Settings, chat and the active screen are globals shared
 * by the tests, so each fixture sets them up again before a test and detaches the screen after it.
 */
#include "platform/window.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <lodepng.h>
#include <vector>

#include "core/config.h"
#include "core/file.h"
#include "interface/chat.h"
#include "interface/hud.h"
#include "log_capture.h"
#include "network/network.h"
#include "test_util.h"

namespace {

// key holds the action the key was mapped to, raw_key the GLFW key itself.
struct KeyEvent {
	int key, action, mods, raw_key;
};
struct ClickEvent {
	int button, action, mods;
};

std::vector<KeyEvent> key_events;
std::vector<ClickEvent> click_events;
std::vector<double> scroll_events;

// Starts zeroed, so only the three callbacks set here exist. They capture nothing, which is why
// the events go to globals.
Hud recording_hud = [] {
	Hud hud = {};
	hud.input_keyboard = [](int key, int action, int mods, int raw_key) {
		key_events.push_back({key, action, mods, raw_key});
	};
	hud.input_mouse_click = [](int button, int action, int mods) { click_events.push_back({button, action, mods}); };
	hud.input_mouse_scroll = [](double y) { scroll_events.push_back(y); };
	return hud;
}();

struct InputFixture : testing::Test {
	// As a member it is made before SetUp and destroyed after TearDown, so it is there for the
	// whole test.
	TempDir dir;
	void SetUp() override {
		settings_defaults(&settings);
		config_load();
		// Toggles outlive a test: one left at 1 would be turned off, not on, by the next test's
		// first press.
		memset(action_states, 0, sizeof(action_states));
		memset(chat, 0, sizeof(chat));
		chat_typing = 0;
		key_events.clear();
		click_events.clear();
		scroll_events.clear();
		hud_current = &recording_hud;
	}
	void TearDown() override {
		hud_current = nullptr;
	}
};

TEST_F(InputFixture, KeyReachesTheScreenWithItsAction) {
	const struct {
		int key;
		int expected_action;
	} cases[] = {
	    {GLFW_KEY_W, ACTION_MOVE_FORWARD},
	    {GLFW_KEY_V, ACTION_SNEAK}, // sneak comes before paste in the table
	    {GLFW_KEY_F9, ACTION_NONE}, // unbound keys still arrive, with no action
	};
	for(const auto& c : cases) {
		// Emptied for each case, so the count of one below speaks for this key alone.
		key_events.clear();
		window_on_key(nullptr, c.key, 0, GLFW_PRESS, GLFW_MOD_SHIFT);
		ASSERT_EQ(key_events.size(), 1u);
		EXPECT_EQ(key_events[0].key, c.expected_action) << c.key;
		EXPECT_EQ(key_events[0].action, GLFW_PRESS);
		EXPECT_EQ(key_events[0].mods, GLFW_MOD_SHIFT) << "modifier bits pass unchanged";
		EXPECT_EQ(key_events[0].raw_key, c.key);
	}
	// No key was released in the loop, so the state from pressing V still stands: only the first
	// of its two actions was set.
	EXPECT_EQ(action_down(ACTION_SNEAK), 1);
	EXPECT_EQ(action_down(ACTION_PASTE), 0);
}

TEST_F(InputFixture, HeldKeyRepeatsWithoutChangingStateUntilReleased) {
	window_on_key(nullptr, GLFW_KEY_W, 0, GLFW_PRESS, 0);
	EXPECT_EQ(action_down(ACTION_MOVE_FORWARD), 1);
	window_on_key(nullptr, GLFW_KEY_W, 0, GLFW_REPEAT, 0);
	EXPECT_EQ(action_down(ACTION_MOVE_FORWARD), 1);
	window_on_key(nullptr, GLFW_KEY_W, 0, GLFW_RELEASE, 0);
	EXPECT_EQ(action_down(ACTION_MOVE_FORWARD), 0);
	// All three events reach the screen, even the repeat that leaves the state alone.
	EXPECT_EQ(key_events.size(), 3u);
	EXPECT_EQ(key_events[1].action, GLFW_REPEAT);
}

TEST_F(InputFixture, TogglesFlipOnPressAndHoldWhileTyping) {
	const int map = ACTION_VIEW_MAP;
	window_on_key(nullptr, GLFW_KEY_M, 0, GLFW_PRESS, 0);
	EXPECT_EQ(action_down(map), 1);
	window_on_key(nullptr, GLFW_KEY_M, 0, GLFW_RELEASE, 0);
	EXPECT_EQ(action_down(map), 1) << "releases are ignored";
	window_on_key(nullptr, GLFW_KEY_M, 0, GLFW_PRESS, 0);
	EXPECT_EQ(action_down(map), 0);

	// The map is closed at this point, so a press that got through would show as 1.
	chat_typing = 1;
	window_on_key(nullptr, GLFW_KEY_M, 0, GLFW_PRESS, 0);
	EXPECT_EQ(action_down(map), 0) << "typing an M does not open the map";

	chat_typing = 0;
	// Opens the map first; without this the 0 after the switch would prove nothing.
	window_on_key(nullptr, GLFW_KEY_M, 0, GLFW_PRESS, 0);
	ASSERT_EQ(action_down(map), 1);
	hud_switch(&recording_hud);
	EXPECT_EQ(action_down(map), 0) << "switching screens clears toggles";
}

TEST_F(InputFixture, MouseButtonsAndScroll) {
	const struct {
		int button, action, mods;
		// Modifiers do not pass as bits here, unlike those of keys: GLFW_MOD_CONTROL is 2 and
		// arrives as 1. Buttons 4 and 8 count as the left one.
		ClickEvent expected;
	} cases[] = {
	    {GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0, {MOUSE_LEFT, INPUT_PRESS, 0}},
	    {GLFW_MOUSE_BUTTON_RIGHT, GLFW_RELEASE, GLFW_MOD_CONTROL, {MOUSE_RIGHT, INPUT_RELEASE, 1}},
	    {GLFW_MOUSE_BUTTON_MIDDLE, GLFW_PRESS, 0, {MOUSE_MIDDLE, INPUT_PRESS, 0}},
	    {GLFW_MOUSE_BUTTON_4, GLFW_PRESS, 0, {MOUSE_LEFT, INPUT_PRESS, 0}},
	    {GLFW_MOUSE_BUTTON_8, GLFW_RELEASE, 0, {MOUSE_LEFT, INPUT_RELEASE, 0}},
	};
	for(const auto& c : cases) {
		click_events.clear();
		window_on_mouse_button(nullptr, c.button, c.action, c.mods);
		ASSERT_EQ(click_events.size(), 1u);
		EXPECT_EQ(click_events[0].button, c.expected.button) << c.button;
		EXPECT_EQ(click_events[0].action, c.expected.action) << c.button;
		EXPECT_EQ(click_events[0].mods, c.expected.mods) << c.button;
	}
	// Only the vertical offset is passed on; the 3.0 is dropped.
	window_on_scroll(nullptr, 3.0, -2.0);
	ASSERT_EQ(scroll_events.size(), 1u);
	EXPECT_EQ(scroll_events[0], -2.0);
}

// Typed text goes to the active screen's field: in the game, the chat line.
TEST_F(InputFixture, ChatLineAcceptsThe128thCharacterAndRefusesThe129th) {
	// Replaces the recording screen set by the fixture, which has no callback for typed text.
	hud_current = &hud_play;
	window_on_char(nullptr, 'x');
	EXPECT_STREQ(chat[0][0], "") << "nothing is typed while the chat is closed";

	chat_typing = 1;
	// Two characters more than the line holds.
	for(int i = 0; i < 130; i++)
		window_on_char(nullptr, 'a' + i % 26);
	EXPECT_EQ(strlen(chat[0][0]), 128u);
	// 127 % 26 is 23, an 'x'. Had the line dropped its oldest characters instead of refusing new
	// ones, the last would be 129 % 26 = 25, a 'z'.
	EXPECT_EQ(chat[0][0][127], 'a' + 127 % 26);

	// Kept as the byte the server takes: U+1E9E has none, and its low byte
	// (0x9E, "₧" there) is not what was typed; ü is 0x81.
	memset(chat[0][0], 0, sizeof(chat[0][0]));
	// The line was emptied first because a full one refuses everything. This character must add
	// nothing, so the next one ends up alone.
	window_on_char(nullptr, 0x1E9E);
	window_on_char(nullptr, 0xFC);
	EXPECT_STREQ(chat[0][0], "\x81");
}

TEST_F(InputFixture, KeyLabels) {
	const struct {
		int key;
		const char* label;
	} cases[] = {
	    {GLFW_KEY_SPACE, "Space"},
	    {GLFW_KEY_ESCAPE, "Esc"},
	    {GLFW_KEY_ENTER, "Return"},
	    {GLFW_KEY_F1, "F1"},
	    {GLFW_KEY_F12, "F12"},
	    {GLFW_KEY_LEFT_SHIFT, "LShift"},
	    {GLFW_KEY_RIGHT_CONTROL, "RCtrl"},
	    {GLFW_KEY_UP, "Up"},
	    {GLFW_KEY_PAUSE, "?"},
	    {GLFW_KEY_F13, "?"},
	};
	// Keys without a label of their own, such as Pause and F13, give "?".
	for(const auto& c : cases)
		EXPECT_STREQ(window_key_label(c.key), c.label) << c.key;
}

// A real window under the test command's X server.
struct WindowFixture : testing::Test {
	TempDir dir;
	void SetUp() override {
		REQUIRE_DISPLAY();
		settings_defaults(&settings);
		// Set after the defaults, which would overwrite it, and before window_init. The screenshot
		// tests rely on 160 by 120.
		settings.window_width = 160;
		settings.window_height = 120;
		config_load();
		window_init();
		// GLEW loads its functions from the current GL context, so the window has to exist first.
		glewInit();
		hud_current = &recording_hud;
		memset(chat, 0, sizeof(chat));
	}
	void TearDown() override {
		hud_current = nullptr;
		// TearDown also runs when SetUp stopped early, and then there may be no window to close.
		if(main_window)
			window_shutdown();
	}
};

// The top half red, the bottom half blue, alpha 0 everywhere.
void draw_two_halves(int width, int height) {
	// GL counts rows from the bottom, so the scissor box starting at height / 2 is the upper half:
	// rows 60 to 119 of 120. Its height is the remainder, so an odd height leaves no row
	// uncovered.
	glViewport(0, 0, width, height);
	glClearColor(0, 0, 1, 0);
	glClear(GL_COLOR_BUFFER_BIT);
	glEnable(GL_SCISSOR_TEST);
	glScissor(0, height / 2, width, height - height / 2);
	glClearColor(1, 0, 0, 0);
	glClear(GL_COLOR_BUFFER_BIT);
	glDisable(GL_SCISSOR_TEST);
}

TEST_F(WindowFixture, ScreenshotIsTopDownOpaqueAndWindowSized) {
	// The directory has to exist beforehand: a screenshot fails without it, as a later test shows.
	file_mkdir("screenshots");
	draw_two_halves(160, 120);
	window_on_key(main_window, GLFW_KEY_F5, 0, GLFW_PRESS, 0);
	window_swap(); // taken from the finished frame before the swap

	std::string name;
	for(const auto& entry : std::filesystem::directory_iterator("screenshots"))
		name = entry.path().string();
	ASSERT_FALSE(name.empty()) << "no screenshot written";

	unsigned char* image = nullptr;
	unsigned width = 0, height = 0;
	ASSERT_EQ(lodepng_decode32_file(&image, &width, &height, name.c_str()), 0u);
	EXPECT_EQ(width, 160u);
	EXPECT_EQ(height, 120u);
	// Four bytes a pixel, column 80 of row 5: (5 * 160 + 80) * 4 = 3520. The other sample is in
	// row 115. Rows left in GL's bottom-up order would put blue at the top.
	const unsigned char* top = image + (5 * width + 80) * 4;
	const unsigned char* bottom = image + ((height - 5) * width + 80) * 4;
	EXPECT_EQ(top[0], 255);
	EXPECT_EQ(top[2], 0);
	EXPECT_EQ(bottom[0], 0);
	EXPECT_EQ(bottom[2], 255);
	// Gathered into one flag, so a failure is reported once and not for up to 19200 pixels.
	bool opaque = true;
	for(unsigned i = 0; i < width * height; i++)
		opaque = opaque && image[i * 4 + 3] == 255;
	EXPECT_TRUE(opaque);
	free(image);

	// Index 0 is the line being typed, so the message is looked for at index 1.
	std::string expected_message = "Saved screenshot as " + name;
	EXPECT_STREQ(chat[0][1], expected_message.c_str());
	EXPECT_EQ(chat_line_color[0][1], (int)NETWORK_SYSTEM_COLOR) << "a line of the client's own";
}

TEST_F(WindowFixture, ScreenshotsOfOneSecondAllKeepTheirFiles) {
	file_mkdir("screenshots");
	draw_two_halves(160, 120);
	// The second the shot will be taken in may be this one or the next:
	// both names are taken already.
	long now = (long)time(nullptr);
	// If now is 100, both 100.png and 101.png exist, and the shot has to become 100-1.png or
	// 101-1.png.
	for(long t : {now, now + 1})
		std::ofstream("screenshots/" + std::to_string(t) + ".png") << "first";
	const char* name = window_screenshot();
	ASSERT_NE(name, nullptr);
	std::string second = name;
	EXPECT_TRUE(second == "screenshots/" + std::to_string(now) + "-1.png" ||
	            second == "screenshots/" + std::to_string(now + 1) + "-1.png")
	    << second;
	// The old text shows that neither file was written over.
	for(long t : {now, now + 1})
		EXPECT_EQ(file_text("screenshots/" + std::to_string(t) + ".png"), "first") << "not replaced";
	EXPECT_EQ(std::string(chat[0][1]), "Saved screenshot as " + second);
}

TEST_F(WindowFixture, ScreenshotThatCannotBeWrittenIsReportedAsFailed) {
	// No screenshots directory here, so the file cannot be created.
	draw_two_halves(160, 120);
	LogCapture log;
	EXPECT_EQ(window_screenshot(), nullptr);
	EXPECT_NE(log.text().find("ERROR"), std::string::npos) << log.text();
	EXPECT_NE(log.text().find("Could not save screenshot as screenshots/"), std::string::npos) << log.text();
	// rfind with position 0 matches only at the start, so this checks the beginning and leaves the
	// file name open.
	EXPECT_EQ(std::string(chat[0][1]).rfind("Could not save screenshot as screenshots/", 0), 0u) << chat[0][1];
}

TEST_F(WindowFixture, FullscreenOffReturnsTo800By600) {
	// Only the setting says fullscreen; the window itself is still 160 by 120. F11 therefore takes
	// the way out of fullscreen, and 800 by 600 can only come from that.
	settings.fullscreen = 1;
	window_on_key(main_window, GLFW_KEY_F11, 0, GLFW_PRESS, 0);
	// The X server handles a resize asynchronously, so several rounds of events are given before
	// the size is read.
	for(int i = 0; i < 20; i++) {
		window_swap();
		window_poll_events();
	}
	EXPECT_EQ(settings.fullscreen, 0);
	int width = 0, height = 0;
	glfwGetWindowSize(main_window, &width, &height);
	EXPECT_EQ(width, 800);
	EXPECT_EQ(height, 600);
}

TEST_F(WindowFixture, CursorModeSwitchesOnlyBetweenTheTwoModes) {
	window_cursor_mode(CURSOR_CAPTURED);
	EXPECT_EQ(glfwGetInputMode(main_window, GLFW_CURSOR), GLFW_CURSOR_DISABLED);
	window_cursor_mode(CURSOR_FREE);
	EXPECT_EQ(glfwGetInputMode(main_window, GLFW_CURSOR), GLFW_CURSOR_NORMAL);
	// Hidden is neither of the two modes, so asking for the captured one must leave it as it is.
	glfwSetInputMode(main_window, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
	window_cursor_mode(CURSOR_CAPTURED);
	EXPECT_EQ(glfwGetInputMode(main_window, GLFW_CURSOR), GLFW_CURSOR_HIDDEN);
}

} // namespace
