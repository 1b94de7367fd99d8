#include "interface/hud.h"

#include <GL/glew.h>

#include "core/config.h"
#include "network/network.h"
#include "platform/window.h"
#include "rendering/texture.h"
#include "simulation/camera.h"

Hud* hud_current = nullptr;
int chat_typing = 0;

static void hud_play_init(void) {
	chat_typing = 0;
	hud_exit_prompt = 0;
	window_cursor_mode(CURSOR_CAPTURED);
	camera_mouse_reset();
}

Hud hud_play = {
    hud_play_init,
    hud_play_render_3D,
    hud_play_render_2D,
    hud_play_keyboard,
    hud_play_mouse_position,
    hud_play_mouse_click,
    hud_play_mouse_scroll,
    1,
    0,
};

// Coming back to the browser leaves the game that was being played.
static void hud_browser_init(void) {
	if(network_connected)
		network_disconnect();
	window_cursor_mode(CURSOR_FREE);
}

// Until the server list is drawn here the screen shows its background, so
// that leaving a game never leaves the last frame of it standing.
static void hud_browser_render_2D(float scale_x, float scale_y) {
	(void)scale_x;
	(void)scale_y;
	glColor3f(1.0f, 1.0f, 1.0f);
	texture_draw(&texture_ui_bg, 0.0f, (float)settings.window_height, (float)settings.window_width,
	             (float)settings.window_height);
}

Hud hud_browser = {
    hud_browser_init, nullptr, hud_browser_render_2D, nullptr, nullptr, nullptr, nullptr, 0, 0,
};

void hud_switch(Hud* hud) {
	bindings_clear_toggles();
	hud_current = hud;
	if(hud->init)
		hud->init();
}
