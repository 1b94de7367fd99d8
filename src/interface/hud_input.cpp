// The in-game screen's input: the chat entry line with completion, the exit
// question, team and weapon menus and the join they send, tool keys and the
// wheel, palette keys, volume keys, the offline camera keys, and the mouse.
// Movement is not handled here: the camera reads the held actions.
#include <GLFW/glfw3.h>
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

#include "core/config.h"
#include "core/cp437.h"
#include "core/log.h"
#include "interface/chat.h"
#include "interface/hud.h"
#include "network/network.h"
#include "platform/window.h"
#include "rendering/displaylist.h"
#include "rendering/texture.h"
#include "simulation/camera.h"
#include "simulation/editor.h"
#include "simulation/gun.h"
#include "simulation/player.h"
#include "simulation/tool.h"
#include "sound/sound.h"
#include "world/map.h"

int hud_exit_prompt = 0;
int hud_select_screen = 0;
unsigned char hud_chosen_team = 0;
unsigned char hud_block_drag = 0;
int hud_block_drag_start[3] = {0, 0, 0};

static Player* own(void) {
	return &players[own_id];
}

static void play_local(Sound* sound) {
	SoundSource* source = sound_create(nullptr, SOUND_LOCAL, sound, 0.0f, 0.0f, 0.0f);
	if(source)
		source->stick_to_player = own_id;
}

// The held tool is being raised again: it cannot be used for a moment.
static void lower_tool(Player* p) {
	p->sprint_time = clock_now();
	p->raise_time = p->sprint_time;
	p->raising = 1;
}

static void open_chat(int type, const char* text) {
	chat_typing = type;
	snprintf(chat[0][0], sizeof(chat[0][0]), "%s", text);
}

static int score_candidate(const char* word, const char* candidate) {
	int score = 0;
	for(int k = 0; word[k] && candidate[k]; k++) {
		if(word[k] == candidate[k])
			score += 2;
		else if(tolower((unsigned char)word[k]) == tolower((unsigned char)candidate[k]) || word[k] == '*')
			score += 1;
		else
			return 0;
	}
	return score;
}

const char* hud_complete(const char* word) {
	static const char* const commands[] = {"/help",   "/medkit", "/squad", "/votekick", "/login", "/airstrike",
	                                       "/streak", "/ratio",  "/intel", "/time",     "/admin", "/ping"};
	static char ids[PLAYER_SLOTS][8];

	const char* best = nullptr;
	int best_score = 0;
	auto consider = [&](const char* candidate) {
		int score = score_candidate(word, candidate);
		if(score > best_score && candidate[0]) {
			best = candidate;
			best_score = score;
		}
	};
	for(int i = 0; i < PLAYER_SLOTS; i++) {
		if(!players[i].is_connected)
			continue;
		consider(players[i].name);
		snprintf(ids[i], sizeof(ids[i]), "#%i", i);
		consider(ids[i]);
	}
	consider(gamestate.team_1.name);
	consider(gamestate.team_2.name);
	for(const char* command : commands)
		consider(command);
	return best;
}

// Keys while the chat entry line is open: the line is edited on releases and
// repeats, so the key that opened it does not type into it.
static void chat_entry_key(int key, int action, int mods) {
	if(action == GLFW_PRESS)
		return;
	char* line = chat[0][0];
	size_t length = strlen(line);

	if(key == ACTION_VIEW_SCORE && action == GLFW_RELEASE && length > 0) {
		char* word = strrchr(line, ' ');
		word = word ? word + 1 : line;
		const char* completion = hud_complete(word);
		if(completion && strlen(completion) + length <= 127)
			snprintf(word, sizeof(chat[0][0]) - (word - line), "%s", completion);
	} else if(key == ACTION_PASTE && mods) {
		const char* clipboard = window_clipboard_text();
		if(clipboard) // UTF-8, kept as code page 437 like typed text
			cp437_from_utf8(clipboard, line + length, sizeof(chat[0][0]) - length);
	} else if(key == ACTION_QUIT || key == ACTION_ENTER) {
		if(key == ACTION_ENTER && length > 0)
			network_send_chat(chat_typing == 2 ? 1 : 0, line);
		chat_typing = 0;
	} else if(key == ACTION_BACKSPACE && length > 0) {
		line[length - 1] = 0;
	}
}

static void change_volume(int key) {
	if(key == ACTION_VOLUME_UP)
		settings.volume = settings.volume > 8 ? 10 : settings.volume + 1;
	else
		settings.volume = settings.volume <= 1 ? 0 : settings.volume - 1;
	sound_set_volume(settings.volume / 10.0f);
	char text[32];
	snprintf(text, sizeof(text), "Volume: %i", settings.volume);
	chat_add(0, NETWORK_SYSTEM_COLOR, text);
}

static uint32_t color_of(const Player* p) {
	return p->color.red | p->color.green << 8 | p->color.blue << 16;
}

static void set_color(Player* p, uint32_t color) {
	p->color.red = color & 0xFF;
	p->color.green = (color >> 8) & 0xFF;
	p->color.blue = (color >> 16) & 0xFF;
}

// Moves through the 8 x 8 palette from the cell of the current colour, with
// wrap-around; a colour that is not in the palette starts at column 3, row 0.
static void move_in_palette(Player* p, int key) {
	int column = 3, row = 0;
	if(palette_find(color_of(p), &column, &row)) {
		if(key == ACTION_CUBE_COLOR_LEFT)
			column = (column + 7) % 8;
		else if(key == ACTION_CUBE_COLOR_RIGHT)
			column = (column + 1) % 8;
		else if(key == ACTION_CUBE_COLOR_UP)
			row = (row + 7) % 8;
		else
			row = (row + 1) % 8;
	}
	set_color(p, palette_color(column, row));
	network_send_color();
}

static void select_tool(Player* p, int tool) {
	if(p->tool == tool)
		return;
	own_previous_tool = p->tool;
	p->tool = (unsigned char)tool;
	play_local(&sound_switch);
	lower_tool(p);
}

// Keys 1 to 3 in the team or weapon menu. Before the player has joined,
// picking a team and then a weapon sends exactly one join.
static void menu_choice(int choice) {
	if(hud_select_screen == 1) {
		static const unsigned char teams[] = {0, 1, TEAM_SPECTATOR};
		unsigned char team = teams[choice];
		if(network_in_game) {
			network_send_change_team(team);
			hud_select_screen = 0;
		} else {
			hud_chosen_team = team;
			if(team == TEAM_SPECTATOR) {
				network_send_join(TEAM_SPECTATOR, 0);
				hud_select_screen = 0;
			} else {
				hud_select_screen = 2;
			}
		}
	} else if(hud_select_screen == 2) {
		if(network_in_game)
			network_send_change_weapon(choice);
		else
			network_send_join(hud_chosen_team, choice);
		hud_select_screen = 0;
	}
}

// A key release outside the chat entry walks the rows below in order, stage by
// stage. The first row of the current stage whose actions hold the key and
// whose guard passes runs its handler and goes on at its next stage (or with
// the following row, for the rows that never end the handling).
enum {
	KEY_COMMANDS,   // exit question, offline keys, last tool, volume, chat
	KEY_COLOURS,    // palette and reload
	KEY_TOOLS,      // tool selection, unless a menu is open
	KEY_MENUS,      // choices in the open team or weapon menu
	KEY_OPEN_MENUS, // opening the team or weapon menu
	KEY_SAMPLE,     // picking the colour under the crosshair
	KEY_DONE,
	KEY_NEXT_ROW, // a row that lets the rest of its stage run
};

typedef struct {
	int stage;
	int first, last;                     // the actions the row reacts to
	bool (*guard)(int key, Player* p);   // null: always
	void (*handler)(int key, Player* p); // null: only chooses the next stage
	int next;
} KeyRow;

static bool offline(int, Player*) {
	return !network_connected;
}
static bool exit_prompt_open(int, Player*) {
	return hud_exit_prompt != 0;
}
static bool menu_open(int, Player*) {
	return hud_select_screen != 0;
}
static bool first_person(int, Player*) {
	return camera_mode == CAMERA_FIRST_PERSON;
}
static bool placing_blocks(int, Player* p) {
	return camera_mode == CAMERA_FIRST_PERSON && p->tool == TOOL_BLOCK;
}
static bool holding_gun(int, Player* p) {
	return camera_mode == CAMERA_FIRST_PERSON && p->tool == TOOL_GUN;
}
static bool holding_that_tool(int key, Player* p) {
	return camera_mode == CAMERA_FIRST_PERSON && p->tool == TOOL_SPADE + key - ACTION_TOOL_1;
}
static bool team_menu_open(int, Player*) {
	return hud_select_screen == 1;
}
static bool weapon_menu_open(int, Player*) {
	return hud_select_screen == 2;
}
static bool holding_block(int, Player* p) {
	return p->tool == TOOL_BLOCK;
}

static void toggle_exit_prompt(int, Player*) {
	hud_exit_prompt = !hud_exit_prompt;
	window_cursor_mode(hud_exit_prompt ? CURSOR_FREE : CURSOR_CAPTURED);
	camera_mouse_reset();
}
static void close_exit_prompt(int, Player*) {
	hud_exit_prompt = 0;
	window_cursor_mode(CURSOR_CAPTURED);
	camera_mouse_reset();
}
static void offline_camera(int key, Player*) {
	camera_mode = (unsigned char)(CAMERA_OVERVIEW + key - ACTION_CAMERA_1);
}
static void offline_respawn(int, Player* p) {
	log_debug("%f,%f,%f,%f,%f", camera_pos_x, camera_pos_y, camera_pos_z, camera_yaw, camera_pitch);
	p->position = {256.0f, 63.0f, 256.0f};
}
static void swap_last_tool(int, Player* p) {
	unsigned char previous = own_previous_tool;
	own_previous_tool = p->tool;
	p->tool = previous;
	lower_tool(p);
}
// A map edited without a server is written beside the file it came from.
static void save_edited_map(int, Player*) {
	if(!editor_active)
		return;
	char name[4200];
	char line[4300];
	if(editor_save(name, sizeof(name)))
		snprintf(line, sizeof(line), "Map saved as %s", name);
	else
		snprintf(line, sizeof(line), "Could not save the map");
	chat_add(0, NETWORK_SYSTEM_COLOR, line);
}
static void volume_key(int key, Player*) {
	change_volume(key);
}
static void chat_command(int, Player*) {
	open_chat(1, "/");
}
static void chat_global(int, Player*) {
	open_chat(1, "");
}
static void yes_key(int, Player*) {
	if(hud_exit_prompt)
		hud_switch(&hud_browser);
	else
		open_chat(2, "");
}
static void palette_key(int key, Player* p) {
	move_in_palette(p, key);
}
static void choose_tool(int key, Player* p) {
	select_tool(p, TOOL_SPADE + key - ACTION_TOOL_1);
}
static void menu_key(int key, Player*) {
	menu_choice(key - ACTION_TOOL_1);
}
static void close_menu(int, Player*) {
	// While connected but not yet in the game the player must choose.
	if(!(network_connected && !network_in_game))
		hud_select_screen = 0;
}
static void open_team_menu(int, Player*) {
	hud_select_screen = 1;
}
static void open_weapon_menu(int, Player*) {
	hud_select_screen = 2;
}
static void sample_colour(int, Player* p) {
	lower_tool(p);
	const RayCell* hit = camera_pick_block(1);
	if(hit) {
		// A damaged block gives a darker colour.
		uint32_t color = map_get(hit->x, hit->y, hit->z);
		float f = (100 - map_block_damage(hit->x, hit->y, hit->z)) / 100.0f * 0.75f + 0.25f;
		set_color(p, (uint32_t)((color & 0xFF) * f) | (uint32_t)(((color >> 8) & 0xFF) * f) << 8 |
		                 (uint32_t)(((color >> 16) & 0xFF) * f) << 16);
	} else {
		// Nothing under the crosshair: the sky.
		set_color(p, (uint32_t)(fog_color[0] * 255) | (uint32_t)(fog_color[1] * 255) << 8 |
		                 (uint32_t)(fog_color[2] * 255) << 16);
	}
	network_send_color();
}

constexpr int ANY_KEY_FIRST = INT_MIN, ANY_KEY_LAST = INT_MAX;

// Where a stage goes when none of its rows took the key.
static const int key_stage_fallthrough[KEY_DONE] = {KEY_COLOURS, KEY_TOOLS,  KEY_OPEN_MENUS,
                                                    KEY_SAMPLE,  KEY_SAMPLE, KEY_DONE};

static const KeyRow key_rows[] = {
    {KEY_COMMANDS, ACTION_QUIT, ACTION_QUIT, nullptr, toggle_exit_prompt, KEY_NEXT_ROW},
    {KEY_COMMANDS, ACTION_CAMERA_1, ACTION_CAMERA_4, offline, offline_camera, KEY_NEXT_ROW},
    {KEY_COMMANDS, ACTION_SNEAK, ACTION_SNEAK, offline, offline_respawn, KEY_NEXT_ROW},
    {KEY_COMMANDS, ACTION_SAVE_MAP, ACTION_SAVE_MAP, offline, save_edited_map, KEY_DONE},
    {KEY_COMMANDS, ACTION_LAST_TOOL, ACTION_LAST_TOOL, nullptr, swap_last_tool, KEY_NEXT_ROW},
    {KEY_COMMANDS, ACTION_VOLUME_UP, ACTION_VOLUME_DOWN, nullptr, volume_key, KEY_NEXT_ROW},
    {KEY_COMMANDS, ACTION_CHAT_COMMAND, ACTION_CHAT_COMMAND, nullptr, chat_command, KEY_TOOLS},
    {KEY_COMMANDS, ACTION_CHAT_GLOBAL, ACTION_CHAT_GLOBAL, nullptr, chat_global, KEY_COLOURS},
    {KEY_COMMANDS, ACTION_NO, ACTION_NO, exit_prompt_open, close_exit_prompt, KEY_COLOURS},
    {KEY_COMMANDS, ACTION_YES, ACTION_YES, nullptr, yes_key, KEY_TOOLS},

    {KEY_COLOURS, ACTION_CUBE_COLOR_UP, ACTION_CUBE_COLOR_RIGHT, placing_blocks, palette_key, KEY_TOOLS},
    {KEY_COLOURS, ACTION_CUBE_COLOR_UP, ACTION_CUBE_COLOR_RIGHT, menu_open, nullptr, KEY_MENUS},
    {KEY_COLOURS, ACTION_CUBE_COLOR_UP, ACTION_CUBE_COLOR_RIGHT, nullptr, nullptr, KEY_OPEN_MENUS},
    {KEY_COLOURS, ACTION_RELOAD, ACTION_RELOAD, holding_gun, [](int, Player*) { gun_reload_start(); }, KEY_TOOLS},
    {KEY_COLOURS, ACTION_RELOAD, ACTION_RELOAD, menu_open, nullptr, KEY_MENUS},
    {KEY_COLOURS, ACTION_RELOAD, ACTION_RELOAD, first_person, nullptr, KEY_DONE},
    {KEY_COLOURS, ACTION_RELOAD, ACTION_RELOAD, nullptr, nullptr, KEY_OPEN_MENUS},

    {KEY_TOOLS, ANY_KEY_FIRST, ANY_KEY_LAST, menu_open, nullptr, KEY_MENUS},
    {KEY_TOOLS, ACTION_TOOL_1, ACTION_TOOL_4, holding_that_tool, nullptr, KEY_DONE},
    {KEY_TOOLS, ACTION_TOOL_1, ACTION_TOOL_4, first_person, choose_tool, KEY_OPEN_MENUS},

    {KEY_MENUS, ACTION_TOOL_1, ACTION_TOOL_3, nullptr, menu_key, KEY_DONE},
    {KEY_MENUS, ACTION_CHANGE_TEAM, ACTION_CHANGE_TEAM, team_menu_open, close_menu, KEY_DONE},
    {KEY_MENUS, ACTION_CHANGE_WEAPON, ACTION_CHANGE_WEAPON, weapon_menu_open, close_menu, KEY_DONE},

    {KEY_OPEN_MENUS, ACTION_CHANGE_TEAM, ACTION_CHANGE_TEAM, nullptr, open_team_menu, KEY_DONE},
    {KEY_OPEN_MENUS, ACTION_CHANGE_WEAPON, ACTION_CHANGE_WEAPON, nullptr, open_weapon_menu, KEY_DONE},

    {KEY_SAMPLE, ACTION_CUBE_COLOR_SAMPLE, ACTION_CUBE_COLOR_SAMPLE, holding_block, sample_colour, KEY_DONE},
};

void hud_play_keyboard(int key, int action, int mods, int raw_key) {
	(void)raw_key;
	if(chat_typing) {
		chat_entry_key(key, action, mods);
		return;
	}
	if(action != GLFW_RELEASE)
		return;
	Player* p = own();

	int stage = KEY_COMMANDS;
	size_t row = 0;
	while(stage != KEY_DONE) {
		int next = key_stage_fallthrough[stage];
		for(; row < sizeof(key_rows) / sizeof(*key_rows); row++) {
			const KeyRow& r = key_rows[row];
			if(r.stage != stage || key < r.first || key > r.last || (r.guard && !r.guard(key, p)))
				continue;
			if(r.handler)
				r.handler(key, p);
			if(r.next == KEY_NEXT_ROW)
				continue;
			next = r.next;
			break;
		}
		stage = next;
		row = 0;
	}
}

void hud_play_mouse_click(int button, int action, int mods) {
	(void)mods;
	if(button == MOUSE_LEFT) {
		mouse_held[0] = action == INPUT_PRESS;
		mouse_pressed[0] |= action == INPUT_PRESS;
	}
	if(button == MOUSE_MIDDLE)
		mouse_held[2] = action == INPUT_PRESS;

	Player* p = own();
	if(button == MOUSE_LEFT && hud_grenade_click(action))
		return;
	if(button == MOUSE_LEFT && action == INPUT_PRESS) {
		p->primary_time = clock_now();
		if(camera_mode == CAMERA_FIRST_PERSON && p->tool == TOOL_GUN && gun_is_reloading())
			gun_reload_cancel();
		if(camera_mode == CAMERA_FIRST_PERSON && p->tool == TOOL_GUN && own_ammo == 0 &&
		   clock_now() - p->block_time >= TOOL_REST_TIME) {
			play_local(&sound_empty);
			chat_notice("RELOAD", 0.4f);
		}
		if(camera_mode == CAMERA_FOLLOW)
			camera_follow_previous();
	}
	if(button == MOUSE_RIGHT && action == INPUT_PRESS) {
		if(p->tool == TOOL_GUN) {
			p->buttons ^= BUTTON_SECONDARY;
			if(p->raising)
				p->buttons &= ~BUTTON_SECONDARY;
		}
		hud_block_drag = 0;
		if(p->tool == TOOL_BLOCK && clock_now() - p->block_time >= TOOL_REST_TIME &&
		   tool_placement_cell(hud_block_drag_start))
			hud_block_drag = 1;
		p->secondary_time = clock_now();
		if(camera_mode == CAMERA_FOLLOW)
			camera_follow_next();
	}
	if(button == MOUSE_RIGHT && action == INPUT_RELEASE) {
		if(hud_block_drag)
			tool_drag_finish(hud_block_drag_start);
		hud_block_drag = 0;
	}
	if(button == MOUSE_RIGHT) {
		mouse_held[1] = action == INPUT_PRESS;
		mouse_pressed[1] |= action == INPUT_PRESS;
	}
	if(button == MOUSE_MIDDLE && action == INPUT_PRESS && camera_mode == CAMERA_FOLLOW)
		camera_follow_nearest();
}

void hud_play_mouse_position(double x, double y) {
	// A pointer passing over the window while another one has the focus
	// turns nothing.
	if(!hud_exit_prompt && window_focused())
		camera_on_mouse_move(x, y);
}

void hud_play_mouse_scroll(double y_offset) {
	if(camera_mode != CAMERA_FIRST_PERSON || y_offset == 0.0)
		return;
	Player* p = own();
	if(!p->raising)
		own_previous_tool = p->tool;

	bool blocks = own_blocks > 0;
	bool ammo = own_ammo + own_ammo_reserve > 0;
	bool grenades = own_grenades > 0;
	int next = p->tool;
	if(y_offset < 0) {
		switch(p->tool) {
			case TOOL_SPADE: next = blocks ? TOOL_BLOCK : ammo ? TOOL_GUN : grenades ? TOOL_GRENADE : TOOL_SPADE; break;
			case TOOL_BLOCK: next = ammo ? TOOL_GUN : grenades ? TOOL_GRENADE : TOOL_SPADE; break;
			case TOOL_GUN: next = grenades ? TOOL_GRENADE : TOOL_SPADE; break;
			default: next = TOOL_SPADE; break;
		}
	} else {
		switch(p->tool) {
			case TOOL_SPADE: next = grenades ? TOOL_GRENADE : TOOL_GUN; break;
			case TOOL_BLOCK: next = TOOL_SPADE; break;
			case TOOL_GUN: next = blocks ? TOOL_BLOCK : TOOL_SPADE; break;
			default: next = ammo ? TOOL_GUN : TOOL_BLOCK; break;
		}
	}
	p->tool = (unsigned char)next;
	play_local(&sound_switch);
	lower_tool(p);
}
