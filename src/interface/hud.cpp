#include "interface/hud.h"

#include "core/config.h"
#include "core/window.h"
#include "network/network.h"
#include "simulation/camera.h"

Hud* hud_current = nullptr;
int chat_typing = 0;
unsigned char mouse_held[3] = {0, 0, 0};

// Key-binding actions the game screen reacts to.
enum {
	ACTION_QUIT = 14,
	ACTION_CAMERA_OVERVIEW = 24, // F1 … F4: camera modes, offline only
	ACTION_CAMERA_FOLLOW = 27,
};

// Escape frees the cursor (mouse look stops), a click captures it again.
static bool hud_cursor_free = false;

static void hud_play_init(void) {
	chat_typing = 0;
	hud_cursor_free = false;
	window_cursor_mode(CURSOR_CAPTURED);
	camera_mouse_reset();
}

static void hud_play_keyboard(int key, int action, int mods, int raw_key) {
	(void)mods;
	(void)raw_key;
	if(chat_typing || action != INPUT_RELEASE)
		return;
	if(key == ACTION_QUIT) {
		hud_cursor_free = !hud_cursor_free;
		window_cursor_mode(hud_cursor_free ? CURSOR_FREE : CURSOR_CAPTURED);
		camera_mouse_reset();
	}
	if(!network_connected && key >= ACTION_CAMERA_OVERVIEW && key <= ACTION_CAMERA_FOLLOW)
		camera_mode = (unsigned char)(CAMERA_OVERVIEW + key - ACTION_CAMERA_OVERVIEW);
}

static void hud_play_mouse_click(int button, int action, int mods) {
	(void)mods;
	static const int held_index[3] = {0, 2, 1}; // MOUSE_LEFT, MOUSE_MIDDLE, MOUSE_RIGHT
	if(button < 0 || button > 2)
		return;
	mouse_held[held_index[button]] = action == INPUT_PRESS;
	if(action != INPUT_PRESS)
		return;
	if(hud_cursor_free) {
		hud_cursor_free = false;
		window_cursor_mode(CURSOR_CAPTURED);
		camera_mouse_reset();
		return;
	}
	if(camera_mode == CAMERA_FOLLOW) {
		if(button == MOUSE_LEFT)
			camera_follow_previous();
		else if(button == MOUSE_RIGHT)
			camera_follow_next();
		else
			camera_follow_nearest();
	}
}

static void hud_play_mouse_position(double x, double y) {
	if(!hud_cursor_free)
		camera_on_mouse_move(x, y);
}

Hud hud_play = {
    hud_play_init, nullptr, nullptr, hud_play_keyboard, hud_play_mouse_position, hud_play_mouse_click, nullptr, 1, 0,
};

static void hud_browser_init(void) {
	window_cursor_mode(CURSOR_FREE);
}

Hud hud_browser = {
    hud_browser_init, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0,
};

void hud_switch(Hud* hud) {
	bindings_clear_toggles();
	hud_current = hud;
	if(hud->init)
		hud->init();
}
