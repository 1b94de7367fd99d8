// The settings rows as the settings screen changes them (arrows through the
// presets, typed values with saturation), Apply resizing the window and
// writing config.ini, and a key rebound on the controls screen that is saved
// and takes effect at once.
#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "core/action.h"
#include "core/config.h"
#include "interface/chat.h"
#include "interface/options.h"
#include "platform/window.h"
#include "rendering/font.h"
#include "rendering/texture.h"
#include "test_util.h"

// After test_util.h, which brings GLEW before any GL header.
#include <GLFW/glfw3.h>

namespace {

// A private directory with a default configuration; settings_edit is the
// copy the settings screen edits.
struct SettingsRows : testing::Test {
	TempDir dir;
	void SetUp() override {
		config_set_path("config.ini");
		settings_defaults(&settings);
		config_load();
		settings_edit = settings;
	}
	void TearDown() override {
		settings_defaults(&settings);
		config_load();
	}
	SettingRow* row(const char* name) {
		for(int i = 0; i < list_size(&settings_rows); i++) {
			SettingRow* r = (SettingRow*)list_get(&settings_rows, i);
			if(!strcmp(r->name, name))
				return r;
		}
		ADD_FAILURE() << "no row " << name;
		return (SettingRow*)list_get(&settings_rows, 0);
	}
};

struct StepCase {
	const char* row;
	int start;
	int direction;
	std::vector<int> expected; // after each step
};

} // namespace

TEST_F(SettingsRows, ArrowsStepThroughPresetsWithinTheRange) {
	const StepCase cases[] = {
	    {"Game width", 1000, +1, {1024, 1280, 1920, 1920}},
	    {"Game width", 640, -1, {640}},
	    {"Game width", 1000, -1, {854, 800}},
	    {"V-Sync", 0, +1, {1, 60, 120, 240, 240}},
	    {"Volume", 10, +1, {10}},
	    {"Volume", 0, -1, {0}},
	    {"Volume", 4, +1, {5, 6}},
	    {"Multisamples", 16, +1, {16}},
	};
	for(const StepCase& c : cases) {
		SettingRow* r = row(c.row);
		*(int*)r->value = c.start;
		for(size_t i = 0; i < c.expected.size(); i++) {
			options_step(r, c.direction);
			EXPECT_EQ(*(int*)r->value, c.expected[i]) << c.row << " from " << c.start << ", step " << i + 1;
		}
	}
	SettingRow* sensitivity = row("Mouse sensitivity");
	*(float*)sensitivity->value = 0.05f;
	options_step(sensitivity, -1);
	EXPECT_FLOAT_EQ(*(float*)sensitivity->value, 0.0f);
	options_step(sensitivity, +1);
	EXPECT_FLOAT_EQ(*(float*)sensitivity->value, 0.1f);
}

TEST_F(SettingsRows, TypedValuesAreCheckedAndSaturate) {
	struct {
		const char* row;
		const char* typed;
		bool stored;
		int value; // for integer rows, after the commit
	} ints[] = {
	    {"Game width", "1024", true, 1024},
	    {"Game width", "0", false, 800},
	    {"Game height", "000", false, 600},
	    {"Game width", "99999999999999999999", true, INT_MAX},
	    {"Game height", "2147483648", true, INT_MAX},
	    {"Volume", "12345678901", true, 10},
	    {"Volume", "0", true, 0},
	    {"Game width", "12a", false, 800},
	    {"Game width", "-5", false, 800},
	    {"V-Sync", "", false, 0},
	};
	for(const auto& c : ints) {
		settings_edit = settings;
		SettingRow* r = row(c.row);
		EXPECT_EQ(options_commit(r, c.typed), c.stored) << c.row << " <- " << c.typed;
		EXPECT_EQ(*(int*)r->value, c.value) << c.row << " <- " << c.typed;
	}

	SettingRow* sensitivity = row("Mouse sensitivity");
	EXPECT_TRUE(options_commit(sensitivity, "1.5"));
	EXPECT_FLOAT_EQ(*(float*)sensitivity->value, 1.5f);
	EXPECT_FALSE(options_commit(sensitivity, "1.5.2"));
	EXPECT_FALSE(options_commit(sensitivity, "1e3"));
	EXPECT_FLOAT_EQ(*(float*)sensitivity->value, 1.5f);
	EXPECT_TRUE(options_commit(sensitivity, ".25"));
	EXPECT_FLOAT_EQ(*(float*)sensitivity->value, 0.25f);
	EXPECT_TRUE(options_commit(sensitivity, std::string(400, '9').c_str()));
	EXPECT_FLOAT_EQ(*(float*)sensitivity->value, 2147483647.0f);

	EXPECT_TRUE(options_commit(row("Name"), "abcdefghijklmnopqrst"));
	EXPECT_STREQ(settings_edit.name, "abcdefghijklmno");
	EXPECT_STREQ(settings.name, "DEV_CLIENT") << "only the copy changes before Apply";
}

TEST_F(SettingsRows, ApplyResizesTheWindowAndWritesConfig) {
	REQUIRE_DISPLAY();
	GlContext ctx(800, 600);
	REQUIRE_GL(ctx);
	GLFWwindow* previous = main_window;
	main_window = ctx.window;

	options_step(row("Game width"), +1);
	options_step(row("Game height"), +1);
	options_commit(row("Mouse sensitivity"), "0.75");
	options_apply();
	main_window = previous;

	EXPECT_EQ(settings.window_width, 854);
	EXPECT_EQ(settings.window_height, 720);
	int w = 0, h = 0;
	for(int i = 0; i < 100 && w != 854; i++) {
		glfwPollEvents();
		glfwGetWindowSize(ctx.window, &w, &h);
	}
	EXPECT_EQ(w, 854);
	EXPECT_EQ(h, 720);
	std::string saved = file_text("config.ini");
	EXPECT_NE(saved.find("xres                           = 854\r\n"), std::string::npos) << saved;
	EXPECT_NE(saved.find("yres                           = 720\r\n"), std::string::npos) << saved;
	EXPECT_NE(saved.find("mouse_sensitivity              = 0.750000\r\n"), std::string::npos) << saved;

	// The next start reads what was written.
	settings_defaults(&settings);
	config_load();
	EXPECT_EQ(settings.window_width, 854);
	EXPECT_FLOAT_EQ(settings.mouse_sensitivity, 0.75f);
}

TEST_F(SettingsRows, ReboundKeyIsSavedAndUsed) {
	// The controls screen lists every binding that has a label, in table
	// order, and none without (the 28 of the key table and the map editor's).
	int labelled = 0;
	for(int i = 0; i < list_size(&binding_table); i++) {
		KeyBinding* b = (KeyBinding*)list_get(&binding_table, i);
		if(b->display[0]) {
			EXPECT_EQ(options_labelled_binding(labelled++), b) << b->name;
		}
	}
	EXPECT_EQ(options_labelled_binding(labelled), nullptr);
	EXPECT_GE(labelled, 28);

	KeyBinding* jump = options_labelled_binding(4);
	ASSERT_STREQ(jump->name, "jump");
	hud_controls_rebind = jump;
	// A key without a code of its own is no answer: the rebind goes on waiting.
	hud_keymap.input_keyboard(ACTION_NONE, GLFW_PRESS, 0, GLFW_KEY_UNKNOWN);
	hud_keymap.input_keyboard(ACTION_NONE, GLFW_RELEASE, 0, GLFW_KEY_UNKNOWN);
	EXPECT_EQ(hud_controls_rebind, jump);
	EXPECT_EQ(jump->key, GLFW_KEY_SPACE);
	hud_keymap.input_keyboard(ACTION_NONE, GLFW_PRESS, 0, GLFW_KEY_J);
	EXPECT_EQ(hud_controls_rebind, nullptr);
	EXPECT_EQ(jump->key, GLFW_KEY_J);
	EXPECT_NE(file_text("config.ini").find("jump                           = 74\r\n"), std::string::npos);

	// The window turns the new key into the jump action, the old one no more.
	window_on_key(nullptr, GLFW_KEY_J, 0, GLFW_PRESS, 0);
	EXPECT_EQ(action_down(ACTION_JUMP), 1);
	window_on_key(nullptr, GLFW_KEY_J, 0, GLFW_RELEASE, 0);
	window_on_key(nullptr, GLFW_KEY_SPACE, 0, GLFW_PRESS, 0);
	EXPECT_EQ(action_down(ACTION_JUMP), 0);
	window_on_key(nullptr, GLFW_KEY_SPACE, 0, GLFW_RELEASE, 0);

	// Without a waiting binding keys change nothing.
	hud_keymap.input_keyboard(ACTION_NONE, GLFW_PRESS, 0, GLFW_KEY_K);
	EXPECT_EQ(jump->key, GLFW_KEY_J);
	settings_defaults(&settings);
	config_load();
	EXPECT_EQ(binding_translate(GLFW_KEY_J, 0), ACTION_JUMP) << file_text("config.ini");
}

TEST_F(SettingsRows, ClicksHitTheBoxWhereTheCursorEventPutTheCursor) {
	REQUIRE_DISPLAY();
	TempDir assets(true); // the tab labels are measured with the fonts
	GlContext ctx(800, 600);
	REQUIRE_GL(ctx);
	font_init();
	config_set_path("config.ini");
	settings.window_width = 800;
	settings.window_height = 600;
	hud_switch(&hud_options);
	// Window coordinates at 800 x 600, y down: the panel's left edge is x 100,
	// rows are 30 apart from 450 (bottom-up).
	auto click = [](double x, double y) {
		window_on_cursor(nullptr, x, y);
		hud_options.input_mouse_click(MOUSE_LEFT, INPUT_PRESS, 0);
		hud_options.input_mouse_click(MOUSE_LEFT, INPUT_RELEASE, 0);
	};
	click(390, 600 - 360); // game width, right arrow
	EXPECT_EQ(settings_edit.window_width, 854);
	click(290, 600 - 330); // game height, left arrow
	EXPECT_EQ(settings_edit.window_height, 480);
	click(340, 600 - 240); // fullscreen check box
	EXPECT_EQ(settings_edit.fullscreen, 1);
	click(340, 600 - 240);
	EXPECT_EQ(settings_edit.fullscreen, 0);
	click(340, 600 - 390); // volume: editing starts with the value
	EXPECT_EQ(hud_settings_edit, row("Volume"));
	EXPECT_STREQ(options_edit_text(), "10");
	hud_options.input_keyboard(ACTION_BACKSPACE, 0, 0, 0); // "1"
	click(700, 300);                                       // anywhere: the edit is stored
	EXPECT_EQ(hud_settings_edit, nullptr);
	EXPECT_EQ(settings_edit.volume, 1);
	EXPECT_EQ(settings.window_width, 800) << "nothing is applied before Apply";

	// The controls tab, then the jump key's box waits for a key.
	click(310, 87);
	ASSERT_EQ(hud_current, &hud_keymap);
	window_on_cursor(nullptr, 250, 310);
	hud_keymap.input_mouse_click(MOUSE_LEFT, INPUT_PRESS, 0);
	EXPECT_EQ(hud_controls_rebind, options_labelled_binding(4));
	window_on_cursor(nullptr, 700, 590);
	hud_keymap.input_mouse_click(MOUSE_LEFT, INPUT_PRESS, 0);
	EXPECT_EQ(hud_controls_rebind, nullptr) << "a click elsewhere cancels";
	hud_current = nullptr;
	font_clear_cache(); // its atlases belong to this test's context
}

namespace {

// The two screens at 800 x 600 in a window of their own, with the fonts and
// pictures they draw: x0, the panel's left edge, is 100 and s is 1. Clicks
// go through the window layer's cursor, as the program's do.
struct MenuScreens : SettingsRows {
	static constexpr int W = 800, H = 600;
	TempDir assets{true};
	GlContext ctx{W, H};
	GLFWwindow* previous_window = main_window;
	std::vector<uint8_t> px;

	void SetUp() override {
		SettingsRows::SetUp();
		if(!ctx.ok())
			return;
		main_window = ctx.window;
		font_init();
		texture_init();
		settings.window_width = W;
		settings.window_height = H;
	}
	void TearDown() override {
		hud_current = nullptr;
		hud_settings_edit = nullptr;
		hud_controls_rebind = nullptr;
		chat_typing = 0;
		main_window = previous_window;
		font_clear_cache(); // its atlases belong to this test's context
		SettingsRows::TearDown();
	}
	// A press and its release at window (x, y), y down.
	void click(double x, double y) {
		window_on_cursor(nullptr, x, y);
		hud_current->input_mouse_click(MOUSE_LEFT, INPUT_PRESS, 0);
		hud_current->input_mouse_click(MOUSE_LEFT, INPUT_RELEASE, 0);
	}
	void draw(void) {
		gl_frame_2d(W, H);
		glClear(GL_COLOR_BUFFER_BIT);
		glDisable(GL_DEPTH_TEST);
		hud_current->render_2D(1.0f, 1.0f);
		px.resize((size_t)W * H * 4);
		glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
	}
	// Pixels in [x0, x1) x [y0, y1), bottom-up, that pass the test.
	int count(int x0, int y0, int x1, int y1, bool (*test)(const uint8_t*)) const {
		int n = 0;
		for(int y = y0; y < y1; y++)
			for(int x = x0; x < x1; x++)
				n += test(&px[((size_t)y * W + x) * 4]);
		return n;
	}
};

// The names are thin anti-aliased strokes over the dark key box.
bool is_red(const uint8_t* c) {
	return c[0] > 100 && c[0] > 2 * c[1] && c[0] > 2 * c[2];
}
bool is_white(const uint8_t* c) {
	return c[0] > 165 && c[1] > 165 && c[2] > 165;
}

} // namespace

// Editing starts from the value as the row shows it: two decimals for a
// float, however small.
TEST_F(MenuScreens, EditingAFloatStartsFromTwoDecimals) {
	REQUIRE_GL(ctx);
	const struct {
		float value;
		const char* shown;
	} cases[] = {{0.002f, "0.00"}, {0.75f, "0.75"}, {5.0f, "5.00"}, {12.345f, "12.35"}};
	for(const auto& c : cases) {
		settings.mouse_sensitivity = c.value;
		hud_switch(&hud_options);
		click(340, H - 420); // the sensitivity's value (row 1)
		ASSERT_EQ(hud_settings_edit, row("Mouse sensitivity"));
		EXPECT_STREQ(options_edit_text(), c.shown) << c.value;
	}
}

// "Apply" while a row is being typed in first stores what was typed (or drops
// what is no value, or cancels on an empty line), then applies and saves it.
TEST_F(MenuScreens, ApplyWhileEditingStoresTheTypedValueFirst) {
	REQUIRE_GL(ctx);
	const struct {
		const char* row;
		double y; // window y of the row's value
		const char* typed;
		int volume;       // applied
		const char* name; // applied
	} cases[] = {
	    {"Volume", H - 390, "3", 3, "DEV_CLIENT"}, {"Volume", H - 390, "3a", 10, "DEV_CLIENT"},
	    {"Volume", H - 390, "", 10, "DEV_CLIENT"}, {"Volume", H - 390, "25", 10, "DEV_CLIENT"},
	    {"Name", H - 450, "Grace", 10, "Grace"},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(std::string(c.row) + " <- \"" + c.typed + "\"");
		settings_defaults(&settings);
		config_load();
		settings.window_width = W;
		settings.window_height = H;
		settings.volume = 10;
		hud_switch(&hud_options);
		click(340, c.y);
		ASSERT_EQ(hud_settings_edit, row(c.row));
		while(options_edit_text()[0])
			hud_options.input_keyboard(ACTION_BACKSPACE, GLFW_REPEAT, 0, GLFW_KEY_BACKSPACE);
		for(const char* t = c.typed; *t; t++)
			hud_options.input_text((unsigned char)*t);

		click(600, H - 55); // "Apply"
		EXPECT_EQ(hud_settings_edit, nullptr);
		EXPECT_EQ(settings.volume, c.volume);
		EXPECT_STREQ(settings.name, c.name);
		settings_defaults(&settings);
		config_load(); // what was saved
		EXPECT_EQ(settings.volume, c.volume);
		EXPECT_STREQ(settings.name, c.name);
	}
}

// The team palette is the last row but one, a check box 60 units above the bottom
// edge: a click turns it on in the edited copy, Apply makes it the setting
// and writes it, and a second click and Apply turn it off again.
TEST_F(MenuScreens, TeamPaletteRowIsACheckBoxThatApplies) {
	REQUIRE_GL(ctx);
	hud_switch(&hud_options);
	draw();
	EXPECT_GT(count(100, 55, 240, 73, is_white), 20) << "its label";
	for(int palette : {1, 0}) {
		SCOPED_TRACE(palette);
		click(340, H - 60);
		EXPECT_EQ(settings_edit.team_palette, palette);
		EXPECT_EQ(settings.team_palette, 1 - palette) << "not before Apply";
		click(600, H - 55); // "Apply"
		EXPECT_EQ(settings.team_palette, palette);
		char line[64];
		snprintf(line, sizeof(line), "team_palette                   = %i\r\n", palette);
		EXPECT_NE(file_text("config.ini").find(line), std::string::npos) << file_text("config.ini");
	}
}

// The bindings past the first eleven stand in the second and third columns,
// 200 units apart: each is drawn there, its key box there takes the click,
// and the key pressed next rebinds it.
TEST_F(MenuScreens, LaterColumnsAreDrawnAndRebound) {
	REQUIRE_GL(ctx);
	hud_switch(&hud_keymap);
	ASSERT_NE(options_labelled_binding(28), nullptr);
	const struct {
		int k; // among the labelled bindings
		int key;
	} cases[] = {{11, GLFW_KEY_F7}, {21, GLFW_KEY_F8}, {22, GLFW_KEY_F9}, {28, GLFW_KEY_KP_1}};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.k);
		KeyBinding* b = options_labelled_binding(c.k);
		int column = c.k / 11, r = c.k % 11;
		int left = 100 + 200 * column + 110; // the key box, bottom-up
		int bottom = 434 - 40 * r;

		// Its edges: the box starts at its left edge and ends 80 further.
		click(left - 1, H - bottom - 16);
		EXPECT_EQ(hud_controls_rebind, nullptr);
		click(left + 80, H - bottom - 16);
		EXPECT_EQ(hud_controls_rebind, nullptr);
		click(left, H - bottom - 16);
		EXPECT_EQ(hud_controls_rebind, b);

		// The label left of the box in white, the key's name in red in it;
		// no other name is red.
		draw();
		EXPECT_GT(count(left - 110, bottom + 12, left - 40, bottom + 28, is_white), 5) << "the label";
		int red = count(left + 8, bottom, left + 72, bottom + 32, is_red);
		EXPECT_GT(red, 0) << "the waiting key's name (\",\" and \".\" are a few pixels)";
		EXPECT_EQ(count(0, 0, W, H, is_red), red) << "only there";

		hud_keymap.input_keyboard(ACTION_NONE, GLFW_PRESS, 0, c.key);
		EXPECT_EQ(hud_controls_rebind, nullptr);
		EXPECT_EQ(b->key, c.key);
		char line[64];
		snprintf(line, sizeof(line), "%-31s= %i\r\n", b->name, c.key);
		EXPECT_NE(file_text("config.ini").find(line), std::string::npos) << line;
		draw();
		EXPECT_EQ(count(0, 0, W, H, is_red), 0) << "nothing waits";
	}
}
