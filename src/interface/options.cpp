// The settings screen and the frame every menu screen shares.
#include "interface/options.h"

#include <GL/glew.h>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/action.h"
#include "interface/browser.h"
#include "platform/window.h"
#include "rendering/font.h"
#include "rendering/texture.h"
#include "sound/sound.h"

// Null while no row is being edited. Drawing finds the edited row by comparing this address with
// the rows of the list, so those must stay in place while an edit is open.
SettingRow* hud_settings_edit = nullptr;

namespace {

// The text of the row being edited; typed text goes here.
char edit_field[256];

// Fields that must stay at least 1: a window of width or height 0 cannot be
// opened, and once saved the next start would fail.
bool is_window_size(const SettingRow* row) {
	return row->value == &settings_edit.window_width || row->value == &settings_edit.window_height;
}

bool all_digits(const char* text) {
	// Empty text is refused here, since the loop below would accept it. A minus sign fails the
	// digit test, so negative numbers never get through.
	if(!text[0])
		return false;
	for(const char* c = text; *c; c++)
		if(*c < '0' || *c > '9')
			return false;
	return true;
}

// Digits, optionally one point and more digits; either part may be empty.
bool is_decimal(const char* text) {
	if(!text[0])
		return false;
	bool point = false;
	for(const char* c = text; *c; c++) {
		if(*c == '.') {
			if(point)
				return false;
			point = true;
		} else if(*c < '0' || *c > '9') {
			return false;
		}
	}
	return true;
}

// The decimal value of a digit string, stopping at limit however long it is.
int saturating_digits(const char* text, int limit) {
	long long value = 0;
	for(const char* c = text; *c; c++) {
		value = value * 10 + (*c - '0');
		// Checking after each digit also keeps the product from overflowing: with limit 100, "250"
		// goes 2, 25, 250 and returns 100 without reading further.
		if(value >= limit)
			return limit;
	}
	return (int)value;
}

// Fifteen rows 40 units apart would run off the bottom of the window and
// under "Apply"; 30 apart they end above the window's edge, and "Apply" sits
// in the empty right half of the panel.
constexpr float ROW_TOP = 450.0f;
constexpr float ROW_STEP = 30.0f;
constexpr float APPLY_X = 500.0f; // centre, from the panel's left edge
constexpr float APPLY_Y = 70.0f;  // top
// Each centre is in design units from the panel's left edge; drawing and hit testing both scale it
// by s.
const OptionsTab settings_tabs[2] = {{210.0f, "Controls", &hud_keymap}, {320.0f, "Server list", &hud_browser}};

// A whole-pixel box centred on (cx, cy), bottom-up y.
bool in_box(double x, double y, float cx, float cy, int w, int h) {
	int x_centre = (int)cx, y_centre = (int)cy;
	// The upper edges are excluded, so boxes side by side share no pixel: centre 100 with width 32
	// covers 84 to 115.
	return x >= x_centre - w / 2 && x < x_centre + w / 2 && y >= y_centre - h / 2 && y < y_centre + h / 2;
}

// The row's type decides how the untyped value pointer is read, and anything that is neither text
// nor int is read as a float. Output longer than size is cut.
void value_text(const SettingRow* row, char* out, size_t size) {
	if(row->type == ROW_TYPE_TEXT)
		snprintf(out, size, "%s", (const char*)row->value);
	else if(row->type == ROW_TYPE_INT)
		snprintf(out, size, "%i", *(int*)row->value);
	else
		snprintf(out, size, "%0.2f", *(float*)row->value);
}

void options_init(void) {
	// Edits go to this copy and reach the live settings only through options_apply, so opening the
	// screen discards changes that were never applied.
	settings_edit = settings;
	chat_typing = 1;
	edit_field[0] = 0;
	hud_settings_edit = nullptr;
}

// An edit not committed by a click is dropped with the screen.
void options_close(void) {
	hud_settings_edit = nullptr;
	edit_field[0] = 0;
	chat_typing = 0;
}

void options_text(unsigned int codepoint) {
	if(hud_settings_edit)
		hud_text_append(edit_field, sizeof(edit_field), codepoint);
}

void options_render_2D(float scale_x, float scale_y) {
	(void)scale_x;
	int W = settings.window_width, H = settings.window_height;
	float s = scale_y;
	float x0 = options_panel_left(W, s);
	options_draw_frame(W, H, s, "Settings");
	options_draw_tabs(settings_tabs, x0, s);

	glColor3f(1.0f, 1.0f, 0.0f);
	font_draw_centered(x0 + APPLY_X * s, APPLY_Y * s, 30.0f * s, "Apply");

	for(int i = 0; i < list_size(&settings_rows); i++) {
		SettingRow* row = (SettingRow*)list_get(&settings_rows, i);
		float G = ROW_TOP - ROW_STEP * i;
		bool editing = row == hud_settings_edit;
		char text[64];
		value_text(row, text, sizeof(text));
		// The edited row shows the raw typed text, which need not be a valid value yet; the stored
		// value stays as it was until options_commit accepts it.
		const char* shown = editing ? edit_field : text;

		// Set again for each row because an edited row leaves the colour red.
		glColor3f(1.0f, 1.0f, 1.0f);
		font_draw(x0, (G + 10.0f) * s, 16.0f * s, row->name);
		// An int whose maximum is 1 is treated as an on/off switch and drawn as a check box; the
		// click handler makes the same test.
		if(row->type == ROW_TYPE_INT && row->max == 1) {
			const Texture* box = *(int*)row->value ? &texture_ui_box_check : &texture_ui_box_empty;
			texture_draw(box, x0 + 224.0f * s, (G + 16.0f) * s, 32.0f * s, 32.0f * s);
		} else if(row->type == ROW_TYPE_TEXT) {
			// The top is 16 units above G and the field is 32 high, so it is centred on G, the
			// height the click boxes use as well.
			options_draw_field(x0 + 174.0f * s, (G + 16.0f) * s, 216.0f * s, s);
			if(editing)
				glColor3f(1.0f, 0.0f, 0.0f);
			font_draw(x0 + 182.0f * s, (G + 10.0f) * s, 20.0f * s, shown);
		} else {
			texture_draw_rotated(&texture_ui_arrow, x0 + 290.0f * s, G * s, 32.0f * s, 32.0f * s, 0.0f);
			texture_draw_rotated(&texture_ui_arrow, x0 + 190.0f * s, G * s, 32.0f * s, 32.0f * s, 3.1415f);
			if(editing)
				glColor3f(1.0f, 0.0f, 0.0f);
			font_draw_centered(x0 + 240.0f * s, (G + 10.0f) * s, 20.0f * s, shown);
		}
	}
	glColor3f(1.0f, 1.0f, 1.0f);
}

void options_keyboard(int key, int action, int mods, int raw_key) {
	(void)mods;
	(void)raw_key;
	if(action == 1 || !hud_settings_edit)
		return;
	char* line = edit_field;
	if(key == ACTION_BACKSPACE && line[0])
		line[strlen(line) - 1] = 0;
}

void options_mouse_click(int button, int action, int mods) {
	(void)button;
	(void)mods;
	if(action != INPUT_PRESS)
		return;
	int W = settings.window_width, H = settings.window_height;
	float s = H / 600.0f;
	float x0 = options_panel_left(W, s);
	double x, y;
	window_cursor_pos(&x, &y);

	// The open edit is stored before anything else is tested, so a click on "Apply" includes the
	// text just typed. An empty field is not committed and the old value stays; text that
	// options_commit refuses is dropped the same way.
	if(hud_settings_edit) {
		if(edit_field[0])
			options_commit(hud_settings_edit, edit_field);
		hud_settings_edit = nullptr;
	}

	if(options_click_tabs(settings_tabs, x, y, x0, s))
		return;

	// The cursor's y grows downward, which is what the tab test above expects, while "Apply" and
	// the rows are placed from the bottom.
	double up = H - y; // bottom-up
	if(fabs(x - (x0 + APPLY_X * s)) <= font_text_width(30.0f * s, "Apply") / 2.0f && up >= (APPLY_Y - 30.0f) * s &&
	   up < APPLY_Y * s) {
		options_apply();
		return;
	}

	// At s = 1 the value box spans 206 to 274 from the panel's left, and the 32-wide arrow boxes
	// span 174 to 206 and 274 to 306, so the three meet without overlapping.
	int b = (int)(32.0f * s), w = (int)(68.0f * s);
	for(int i = 0; i < list_size(&settings_rows); i++) {
		SettingRow* row = (SettingRow*)list_get(&settings_rows, i);
		float g = (float)(int)((ROW_TOP - ROW_STEP * i) * s);
		if(row->type == ROW_TYPE_INT && row->max == 1) {
			// Any nonzero value counts as on and becomes 0.
			if(in_box(x, up, x0 + 240.0f * s, g, b, b))
				*(int*)row->value = *(int*)row->value == 0 ? 1 : 0;
			continue;
		}
		if(in_box(x, up, x0 + 240.0f * s, g, w, b)) {
			hud_settings_edit = row;
			// Editing starts from the current value as text, so typing appends to it and backspace
			// shortens it.
			value_text(row, edit_field, sizeof(edit_field));
		} else if(row->type != ROW_TYPE_TEXT && in_box(x, up, x0 + 290.0f * s, g, b, b)) {
			options_step(row, +1);
		} else if(row->type != ROW_TYPE_TEXT && in_box(x, up, x0 + 190.0f * s, g, b, b)) {
			options_step(row, -1);
		}
	}
}

} // namespace

// Points at the live edit buffer, so the contents change with typing and are emptied when the
// screen opens or closes.
const char* options_edit_text(void) {
	return edit_field;
}

Hud hud_options = {
    .init = options_init,
    .render_3D = nullptr,
    .render_2D = options_render_2D,
    .input_keyboard = options_keyboard,
    .input_mouse_position = nullptr,
    .input_mouse_click = options_mouse_click,
    .input_mouse_scroll = nullptr,
    .render_world = 0,
    .render_local_player = 0,
    .update = nullptr,
    .close = options_close,
    .input_text = options_text,
};

void options_draw_frame(int width, int height, float s, const char* title) {
	// Used as both texture offsets, so the background drifts diagonally as the clock runs. The
	// extent of width / 512 keeps the texture at one repeat per 512 pixels whatever the window
	// size.
	float t = clock_now() * 0.03125f;
	glColor3f(0.5f, 0.5f, 0.5f);
	texture_draw_region(&texture_ui_bg, 0.0f, (float)height, (float)width, (float)height, t, t, width / 512.0f,
	                    height / 512.0f);
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glColor4f(0.0f, 0.0f, 0.0f, 0.66f);
	// The frame is 600 units high from a top at 550, so its lower edge falls 50 units below the
	// window. In an 800 wide window it starts at x = 80, 20 units left of the panel's contents.
	texture_draw_frame((width - 640.0f * s) / 2.0f, 550.0f * s, 640.0f * s, 600.0f * s);
	glDisable(GL_BLEND);
	glColor3f(1.0f, 1.0f, 0.0f);
	font_draw(options_panel_left(width, s), 535.0f * s, 36.0f * s, title);
	glColor3f(1.0f, 1.0f, 1.0f);
}

// Three slices: the end caps stay 8 units wide and only the middle stretches, so the border keeps
// its shape at any width. A w of 216 gives 8 + 200 + 8; below 16 the middle would turn negative.
void options_draw_field(float x, float top, float w, float s) {
	texture_draw_region(&texture_ui_input, x, top, 8.0f * s, 32.0f * s, 0.0f, 0.0f, 0.25f, 1.0f);
	texture_draw_region(&texture_ui_input, x + 8.0f * s, top, w - 16.0f * s, 32.0f * s, 0.25f, 0.0f, 0.5f, 1.0f);
	texture_draw_region(&texture_ui_input, x + w - 8.0f * s, top, 8.0f * s, 32.0f * s, 0.75f, 0.0f, 0.25f, 1.0f);
}

bool options_tab_hit(double x, double y, float centre_x, const char* label, float s) {
	float half = font_text_width(20.0f * s, label) / 2.0f;
	// Here y counts from the top of the window. Labels are drawn with their top at 523 from the
	// bottom and are 20 high, which is 600 - 523 = 77 to 97 from the top.
	return fabs(x - centre_x) <= half && y >= 77.0f * s && y < 97.0f * s;
}

float options_panel_left(int width, float s) {
	return (width - 600.0f * s) / 2.0f;
}

void options_draw_tabs(const OptionsTab tabs[2], float x0, float s) {
	glColor3f(0.5f, 0.5f, 0.5f);
	for(int i = 0; i < 2; i++)
		font_draw_centered(x0 + tabs[i].centre * s, 523.0f * s, 20.0f * s, tabs[i].label);
}

bool options_click_tabs(const OptionsTab tabs[2], double x, double y, float x0, float s) {
	for(int i = 0; i < 2; i++)
		if(options_tab_hit(x, y, x0 + tabs[i].centre * s, tabs[i].label, s)) {
			// The caller must return at once on true, since the screen has been switched.
			hud_switch(tabs[i].screen);
			return true;
		}
	return false;
}

// Returns false and leaves the stored value untouched when the text does not suit the row's type.
bool options_commit(SettingRow* row, const char* text) {
	switch(row->type) {
		case ROW_TYPE_TEXT: {
			char* field = (char*)row->value;
			// For text rows max is the longest length without the terminator, so the field must
			// hold max + 1 bytes; longer text is cut.
			snprintf(field, (size_t)row->max + 1, "%s", text);
			return true;
		}
		case ROW_TYPE_INT: {
			if(!all_digits(text))
				return false;
			int value = saturating_digits(text, row->max);
			// Typing 0 for the window's width or height is refused, not raised to 1, so the
			// previous size stays.
			if(value < 1 && is_window_size(row))
				return false;
			*(int*)row->value = value;
			return true;
		}
		case ROW_TYPE_FLOAT: {
			// Signs and exponents are refused here, so strtod only sees plain non-negative
			// numbers, and only the upper bound needs clamping.
			if(!is_decimal(text))
				return false;
			double value = strtod(text, nullptr); // "." alone reads as 0
			if(value > row->max)
				value = row->max;
			*(float*)row->value = (float)value;
			return true;
		}
		default: return false;
	}
}

// Moves a number one step up or down and keeps it between 0 and max. Floats move by 0.1, ints by 1
// or to the neighbouring preset, and text rows are left alone.
void options_step(SettingRow* row, int direction) {
	if(row->type == ROW_TYPE_FLOAT) {
		float* value = (float*)row->value;
		*value = direction > 0 ? fminf(*value + 0.1f, (float)row->max) : fmaxf(*value - 0.1f, 0.0f);
		return;
	}
	if(row->type != ROW_TYPE_INT)
		return;
	int* value = (int*)row->value;
	// Wider than int so that adding 1 to the largest int cannot overflow before the clamp.
	long long next = *value;
	if(row->preset_count == 0) {
		next += direction;
	} else if(direction > 0) {
		// The smallest preset above the value (the value itself if none is).
		long long best = LLONG_MAX;
		// The whole list is scanned, so presets may be in any order and the value need not be one
		// of them: from 900, presets 1024, 640 and 800 give 1024.
		for(int i = 0; i < row->preset_count; i++)
			if(row->presets[i] > *value && row->presets[i] < best)
				best = row->presets[i];
		if(best != LLONG_MAX)
			next = best;
	} else {
		// The mirror case takes the largest preset below the value: 900 steps down to 800 in the
		// same list, and 640 stays at 640.
		long long best = LLONG_MIN;
		for(int i = 0; i < row->preset_count; i++)
			if(row->presets[i] < *value && row->presets[i] > best)
				best = row->presets[i];
		if(best != LLONG_MIN)
			next = best;
	}
	// The clamp also covers presets, so one above max yields max.
	if(next > row->max)
		next = row->max;
	if(next < 0)
		next = 0;
	*value = (int)next;
}

void options_apply(void) {
	// The copy comes first because the volume below is read from the live settings. A stored
	// volume of 5 is passed on as 0.5.
	settings = settings_edit;
	window_apply_settings();
	sound_set_volume(settings.volume / 10.0f);
	config_save();
}
