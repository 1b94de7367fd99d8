#include "interface/hud.h"

#include "core/config.h"
#include "core/window.h"

Hud* hud_current = nullptr;
int chat_typing = 0;

static void hud_play_init(void) {
	chat_typing = 0;
	window_cursor_mode(CURSOR_CAPTURED);
}

Hud hud_play = {
    hud_play_init, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0,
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
