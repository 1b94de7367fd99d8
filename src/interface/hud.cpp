#include "interface/hud.h"

#include "core/config.h"
#include "platform/window.h"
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

void hud_switch(Hud* hud) {
	bindings_clear_toggles();
	hud_current = hud;
	if(hud->init)
		hud->init();
}
