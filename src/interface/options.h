// The settings screen (hud_options: edits settings_edit row by row, Apply
// makes it active and writes config.ini) and the controls screen (hud_keymap:
// the key bindings, rebound by a click and a key), plus the frame and tabs
// they share with the server browser. Main thread only.
#pragma once

#include "core/config.h"
#include "interface/hud.h"

extern Hud hud_options;
extern Hud hud_keymap;

// The row whose value is being typed, or null; the text typed so far.
extern SettingRow* hud_settings_edit;
const char* options_edit_text(void);
// The binding waiting for a key, or null.
extern KeyBinding* hud_controls_rebind;

// --- The common frame (options.cpp) ---

// The drifting background, the panel and the title.
void options_draw_frame(int width, int height, float s, const char* title);
// A text field of png/ui/input.png: two 8-unit ends and the middle stretched
// between them, 32 units high, top-left corner (x, top).
void options_draw_field(float x, float top, float w, float s);
// Whether a press at window (x, y), y down, hits the tab label centred at
// centre_x.
bool options_tab_hit(double x, double y, float centre_x, const char* label, float s);
// The left edge of the 600-unit panel the three screens share.
float options_panel_left(int width, float s);
// The two tabs beside a screen's title: label centres in units from the
// panel's left edge, and the screen each leads to.
typedef struct {
	float centre;
	const char* label;
	Hud* screen;
} OptionsTab;
void options_draw_tabs(const OptionsTab tabs[2], float x0, float s);
// Switches to the tab under a press at window (x, y), y down; false when the
// press hit neither.
bool options_click_tabs(const OptionsTab tabs[2], double x, double y, float x0, float s);

// --- Settings rows (options.cpp) ---

// Stores typed text into the row's field by its type; false (and no change)
// for text that is no valid value. Numbers of any length saturate at the
// row's limit; a window size below 1 keeps the old value.
bool options_commit(SettingRow* row, const char* text);
// The row's arrows: direction +1 right, −1 left, stepping through the presets.
void options_step(SettingRow* row, int direction);
// Makes settings_edit active: window, listener gain, config.ini.
void options_apply(void);

// --- Controls (options_keymap.cpp) ---

// The n-th binding shown on the controls screen (those with a label), or null.
KeyBinding* options_labelled_binding(int n);
