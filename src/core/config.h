// User settings, key bindings and the settings-screen rows, and config.ini
// that stores them. config_load runs once at start-up before the window
// exists; config_save whenever the settings or controls screen applies.
// Main thread only.
#pragma once

#include "core/list.h"

typedef struct {
	char name[16];         // player name, at most 15 characters
	float render_distance; // view and fog distance in voxels (not stored)
	int window_width;      // follows the framebuffer size
	int window_height;
	int multisamples;   // 0 turns multisampling off
	int fullscreen;     // config.ini stores the negation as "windowed"
	int greedy_meshing; // non-zero selects the greedy chunk mesher
	int vsync;          // 0 off, 1 swap interval 1, >1 frame-rate cap
	int fps_limit;      // frame-rate cap while vsync is 0; 0 none
	float mouse_sensitivity;
	int show_news; // open the news page at exit
	int show_fps;
	int volume;        // 0 … 10
	int voxlap_models; // draw KV6 models as point sprites
	int team_palette;  // 0 the server's team colours, 1 the colour-blind-safe pair
	int hit_marker;    // mark our hits at the crosshair
	// Endpoints; our own additions, read from [client] like the rest.
	char news_url[128];        // "news_url"
	char server_list_url[128]; // "server_list_url"
	char version_url[128];     // "version_url"
	char download_url[128];    // "download_url"
	char lan_broadcast[64];    // "lan_broadcast": address of LAN discovery
} Settings;

extern Settings settings;      // active
extern Settings settings_edit; // being edited on the settings screen

// Fills s with the built-in defaults (before config.ini is read).
void settings_defaults(Settings* s);

// One assignment of config.ini as read; each text is cut to 31 characters,
// but a key whose cut would end in white space is kept whole (the reader
// trims keys, so the cut one would come back as another, shorter key).
typedef struct {
	char section[32];
	char key[200]; // the reader's lines hold at most 199 characters
	char value[32];
} ConfigLine;

extern List config_lines; // config.ini as last read, in file order

typedef struct {
	int action;
	int key;          // GLFW 3 key code
	int toggle;       // 1 for a toggle action
	char name[24];    // config key under [controls]; empty when not configurable
	char display[16]; // label on the controls screen
} KeyBinding;

extern List binding_table; // order matters: lookups take the first match

enum {
	ROW_TYPE_TEXT = 0,
	ROW_TYPE_INT = 1,
	ROW_TYPE_FLOAT = 2,
};

typedef struct {
	void* value; // field in settings_edit
	int type;
	int max;
	char name[32];
	char help[32];
	int presets[8];
	int preset_count;
} SettingRow;

extern List settings_rows;

void config_load(void);
// Applies and writes the settings: config_on_apply first, then config.ini.
void config_save(void);
// The settings' effects on other modules (sound volume, model meshes); app
// fills it (main_apply_settings). Empty: the settings are only written.
extern void (*config_on_apply)(void);
// Reads and writes this file instead of config.ini (tests).
void config_set_path(const char* path);
// The file config_load and config_save use; other files the program keeps
// (favourite servers) go beside it.
const char* config_get_path(void);

// direction 0: key code → action of the first binding with that key;
// direction 1: action → key of the first binding with that action; −1 if none.
int binding_translate(int value, int direction);
KeyBinding* binding_for_action(int action);
