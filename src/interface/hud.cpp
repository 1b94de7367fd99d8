#include "interface/hud.h"

#include <cstring>

#include "core/config.h"
#include "core/cp437.h"
#include "interface/chat.h"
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

// Leaving the game screen lets go of everything held in it: an open chat
// line, the exit question, the buttons, a drag or a pulled pin.
static void hud_play_close(void) {
	chat_typing = 0;
	chat[0][0][0] = 0;
	hud_exit_prompt = 0;
	hud_play_reset_map();
	memset(mouse_held, 0, sizeof(mouse_held));
	memset(mouse_pressed, 0, sizeof(mouse_pressed));
}

// Typed characters go to the chat entry line while it is open.
static void hud_play_text(unsigned int codepoint) {
	if(chat_typing)
		hud_text_append(chat[0][0], sizeof(chat[0][0]), codepoint);
}

Hud hud_play = {
    .init = hud_play_init,
    .render_3D = hud_play_render_3D,
    .render_2D = hud_play_render_2D,
    .input_keyboard = hud_play_keyboard,
    .input_mouse_position = hud_play_mouse_position,
    .input_mouse_click = hud_play_mouse_click,
    .input_mouse_scroll = hud_play_mouse_scroll,
    .render_world = 1,
    .render_local_player = 0,
    .update = hud_play_update,
    .close = hud_play_close,
    .input_text = hud_play_text,
};

void hud_switch(Hud* hud) {
	if(hud_current && hud_current->close)
		hud_current->close();
	bindings_clear_toggles();
	hud_current = hud;
	if(hud->init)
		hud->init();
}

void hud_text_append(char* field, size_t size, unsigned int codepoint) {
	// Typed text is kept, and sent, as code page 437: a character without a
	// byte there is not taken at all.
	int byte = cp437_from_codepoint(codepoint);
	size_t length = strlen(field);
	if(byte > 0 && length < HUD_TEXT_MAX && length + 1 < size) {
		field[length] = (char)byte;
		field[length + 1] = 0;
	}
}

void hud_play_reset_map(void) {
	hud_block_drag = 0;
	hud_grenade_pin = false;
}

void hud_play_reset_connection(void) {
	hud_play_reset_map();
	hud_exit_prompt = 0;
	hud_select_screen = 0;
	hud_chosen_team = 0;
	hud_last_countdown = 255;
	hud_hit_marker_time = HUD_HIT_MARKER_NEVER;
}
