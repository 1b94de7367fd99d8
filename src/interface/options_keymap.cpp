// The controls screen: the labelled key bindings in columns of 11; a click on
// a key box waits for a key, which becomes the binding's key at once (key
// handling reads binding_table) and is written to config.ini.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <cstdio>

#include "interface/browser.h"
#include "interface/options.h"
#include "platform/window.h"
#include "rendering/font.h"
#include "rendering/texture.h"

KeyBinding* hud_controls_rebind = nullptr;

namespace {

constexpr int ROWS_PER_COLUMN = 11;
const OptionsTab keymap_tabs[2] = {{225.0f, "Server list", &hud_browser}, {340.0f, "Settings", &hud_options}};

void keymap_render_2D(float scale_x, float scale_y) {
	(void)scale_x;
	int W = settings.window_width, H = settings.window_height;
	float s = scale_y;
	float x0 = options_panel_left(W, s);
	options_draw_frame(W, H, s, "Controls");
	options_draw_tabs(keymap_tabs, x0, s);

	KeyBinding* b;
	for(int k = 0; (b = options_labelled_binding(k)); k++) {
		int c = k / ROWS_PER_COLUMN, r = k % ROWS_PER_COLUMN;
		float left = x0 + 200.0f * c * s;
		glColor3f(1.0f, 1.0f, 1.0f);
		font_draw(left, (460.0f - 40.0f * r) * s, 16.0f * s, b->display);
		float top = (466.0f - 40.0f * r) * s;
		options_draw_field(left + 110.0f * s, top, 80.0f * s, s);
		if(b == hud_controls_rebind)
			glColor3f(1.0f, 0.0f, 0.0f);
		font_draw_centered(left + 150.0f * s, (460.0f - 40.0f * r) * s, 20.0f * s, window_key_label(b->key));
	}
	glColor3f(1.0f, 1.0f, 1.0f);
}

void keymap_keyboard(int key, int action, int mods, int raw_key) {
	(void)key;
	(void)action;
	(void)mods;
	// A key the window system cannot name comes as GLFW_KEY_UNKNOWN, the code
	// of every such key: bound, they would all trigger the action. The rebind
	// waits for a key it can tell apart.
	if(!hud_controls_rebind || raw_key == GLFW_KEY_UNKNOWN)
		return;
	hud_controls_rebind->key = raw_key;
	hud_controls_rebind = nullptr;
	config_save();
}

void keymap_mouse_click(int button, int action, int mods) {
	(void)button;
	(void)mods;
	if(action != INPUT_PRESS)
		return;
	hud_controls_rebind = nullptr;
	int W = settings.window_width, H = settings.window_height;
	float s = H / 600.0f;
	float x0 = options_panel_left(W, s);
	double x, y;
	window_cursor_pos(&x, &y);
	if(options_click_tabs(keymap_tabs, x, y, x0, s))
		return;
	double up = H - y;
	KeyBinding* b;
	for(int k = 0; (b = options_labelled_binding(k)); k++) {
		int c = k / ROWS_PER_COLUMN, r = k % ROWS_PER_COLUMN;
		int left = (int)(x0 + (200.0f * c + 110.0f) * s);
		int right = (int)(x0 + (200.0f * c + 110.0f) * s + 80.0f * s);
		int bottom = (int)((434.0f - 40.0f * r) * s);
		int top = (int)((434.0f - 40.0f * r) * s + 32.0f * s);
		if(x >= left && x < right && up >= bottom && up < top) {
			hud_controls_rebind = b;
			return;
		}
	}
}

// A rebind not finished by a key is dropped with the screen.
void keymap_close(void) {
	hud_controls_rebind = nullptr;
}

} // namespace

Hud hud_keymap = {
    .init = nullptr,
    .render_3D = nullptr,
    .render_2D = keymap_render_2D,
    .input_keyboard = keymap_keyboard,
    .input_mouse_position = nullptr,
    .input_mouse_click = keymap_mouse_click,
    .input_mouse_scroll = nullptr,
    .render_world = 0,
    .render_local_player = 0,
    .update = nullptr,
    .close = keymap_close,
    .input_text = nullptr,
};

KeyBinding* options_labelled_binding(int n) {
	for(int i = 0; i < list_size(&binding_table); i++) {
		KeyBinding* b = (KeyBinding*)list_get(&binding_table, i);
		if(b->display[0] && n-- == 0)
			return b;
	}
	return nullptr;
}
